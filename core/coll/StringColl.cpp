/*
 * Fills, searches, joins, loads and saves lists of strings. Add, AddFirst and SetStringAt put a
 * string where they are told, whatever the order, while InsertStr goes through the sorted insert.
 * Contains searches by halves and so depends on the list being in CompareStrings order under the
 * present IgnoreCase; IndexOfText walks the list and needs no order. The file, stream and text
 * loaders all end in LoadFromReader, which appends the lines as they come.
 */
#include "core/coll/StringColl.h"

#include <algorithm>

#include "core/io/Crc.h"
#include "core/io/MemStreams.h"
#include "core/io/TextReader.h"
#include "core/text/StrUtil.h"

namespace {

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

const TStringItem* StringItem(const TObject* item) {
    return static_cast<const TStringItem*>(item);
}

} // namespace

int CompareStrings(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase) {
        int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folding to upper case moves letters past the signs between the two cases: '_' (95) sorts
        // before 'b' (98) but after its folded 'B' (66). A list sorted under one setting of
        // ignoreCase may therefore be out of order under the other.
        auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
        auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Equal up to the shorter length, so the shorter string comes first: "ab" before "abc".
    return CompareValues(a.size(), b.size());
}

void TStringColl::Add(std::string_view s) {
    TColl::Add(std::make_unique<TStringItem>(s));
}

void TStringColl::AddFirst(std::string_view s) {
    InsertAt(0, std::make_unique<TStringItem>(s));
}

bool TStringColl::InsertStr(std::string_view s) {
    // A refused item is handed back and freed here as the temporary dies; null means the list took
    // it.
    return Insert(std::make_unique<TStringItem>(s)) == nullptr;
}

bool TStringColl::InsertStrUnique(std::string_view s) {
    // Without duplicates Insert refuses a present s as well.
    return InsertStr(s);
}

const std::string& TStringColl::StringAt(int64_t index) const {
    // The result is a reference, so the empty string given for a null item has to outlive the
    // call.
    static const std::string none;
    const TStringItem* item = At(index);
    return item ? item->Text : none;
}

void TStringColl::SetStringAt(int64_t index, std::string_view s) {
    SetItemAt(index, std::make_unique<TStringItem>(s)).reset();
}

bool TStringColl::Contains(std::string_view s) const {
    // The key travels as an untyped pointer that Compare casts to std::string, so a string_view
    // must be converted first.
    return Find(std::string(s)) != nullptr;
}

int64_t TStringColl::IndexOfText(std::string_view s) const {
    for (int64_t i = 0; i < Count(); ++i)
        if (CompareStrings(StringAt(i), s, true) == 0) return i;
    return -1;
}

std::string TStringColl::GetText() const {
    std::string text;
    ForEach([&](const TObject* item) { text.append(StringItem(item)->Text).append("\r\n"); });
    return text;
}

std::string TStringColl::JoinStr(std::string_view sep) const {
    std::string text;
    for (int64_t i = 0; i < Count(); ++i) {
        // The separator goes only between strings, and empty ones count: "a", "" and "b" joined by
        // "," give "a,,b".
        if (i > 0) text.append(sep);
        text.append(StringAt(i));
    }
    return text;
}

void TStringColl::AddTokens(std::string_view tokens, char delim, bool sorted) {
    std::string_view text = tokens;
    while (!text.empty()) {
        const std::string_view token = CutToken(text, delim);
        if (sorted)
            InsertStrUnique(token);
        else
            Add(token);
    }
}

bool TStringColl::LoadFromFile(const std::string& name) {
    std::unique_ptr<TTextReader> reader = OpenTextReader(name);
    return reader && LoadFromReader(*reader);
}

bool TStringColl::LoadFromStream(TxStream& stream) {
    std::unique_ptr<TTextReader> reader = CreateTextReader(&stream);
    return reader && LoadFromReader(*reader);
}

bool TStringColl::LoadFromText(std::string_view text) {
    TxCustomMemoryStream stream;
    stream.SetPointer(text.data(), static_cast<int64_t>(text.size()));
    return LoadFromStream(stream);
}

bool TStringColl::LoadFromReader(TTextReader& reader) {
    // Reached only with a working reader, so a file that cannot be opened leaves the old strings
    // in place. A failure while reading does not: the lines read up to then stay in the list.
    if (!AppendOnLoad) FreeAll();
    std::string line;
    while (reader.ReadLine(line)) Add(line);
    return !reader.ReadFailed();
}

bool TStringColl::SaveToStream(TxStream& stream) const {
    for (int64_t i = 0; i < Count(); ++i)
        if (!stream.WriteLine(StringAt(i))) return false;
    return true;
}

void TStringColl::AppendFrom(TStringColl& other) {
    // The qualified name is needed because this class's own Add takes text and would hide the one
    // that takes over an item.
    for (TItemPtr& item : other.DeleteAll()) TColl::Add(std::move(item));
}

void TStringColl::AddCopiesTo(TStringColl& other) const {
    for (int64_t i = 0; i < Count(); ++i) other.Add(StringAt(i));
}

void TStringColl::SetFromArray(std::initializer_list<std::string_view> strings) {
    FreeAll();
    for (std::string_view s : strings) Add(s);
}

void TStringColl::SetFromArray(std::span<const std::string> strings) {
    FreeAll();
    for (const std::string& s : strings) Add(s);
}

TItemPtr TStringColl::CopyItem(const TObject* item) const {
    return item ? std::make_unique<TStringItem>(StringItem(item)->Text) : nullptr;
}

void TStringColl::WriteItem(TxStream& stream, const TObject* item) const {
    // A null item is written as an empty string, so ReadItem brings it back as an item with empty
    // text, not as null.
    stream.WriteStr(item ? StringItem(item)->Text : std::string_view());
}

TItemPtr TStringColl::ReadItem(TxStream& stream) {
    return std::make_unique<TStringItem>(stream.ReadStr());
}

uint32_t TStringColl::ItemCrc(const TObject* item, uint32_t crc) const {
    // The running crc is carried on from the item before; null and empty text give the same
    // result.
    return Crc32OfStr(item ? StringItem(item)->Text : std::string_view(), crc);
}

void TStringColl::CopySettingsTo(TColl& target) const {
    TSortedColl::CopySettingsTo(target);
    // The cast requires target to be a TStringColl, as CloneEmpty makes it. IgnoreCase must go
    // along, since the copied order is only valid with it.
    auto& strings = static_cast<TStringColl&>(target);
    strings.AppendOnLoad = AppendOnLoad;
    strings.IgnoreCase = IgnoreCase;
}

TItemPtr TDblStringColl::CopyItem(const TObject* item) const {
    if (!item) return nullptr;
    const auto* pair = static_cast<const TDblString*>(item);
    return std::make_unique<TDblString>(pair->Key, pair->Value);
}

void TDblStringColl::CopySettingsTo(TColl& target) const {
    TSortedColl::CopySettingsTo(target);
    static_cast<TDblStringColl&>(target).IgnoreCase = IgnoreCase;
}
