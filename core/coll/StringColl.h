#pragma once
// Sorted lists of strings (case-sensitive or not) loaded from and saved to text, and sorted lists
// of key/value pairs.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/coll/SortedColl.h"
#include "core/io/Streams.h"

class TTextReader;

class TStringItem : public TObject {
public:
    explicit TStringItem(std::string_view text) : Text(text) {}
    std::string Text;
};

// Byte-wise comparison; with ignoreCase the ASCII letters are folded to upper case first.
int CompareStrings(std::string_view a, std::string_view b, bool ignoreCase);

class TStringColl : public TSortedCollOf<TStringItem, std::string> {
public:
    // Loading from text appends to the strings already held instead of replacing them.
    bool AppendOnLoad = false;
    bool IgnoreCase = false;

    // Appends a copy (no sorting, no duplicate check).
    void Add(std::string_view s);
    void AddFirst(std::string_view s);
    // Sorted insert of a copy; false when s is present and duplicates are banned.
    bool InsertStr(std::string_view s);
    // With duplicates allowed the same as InsertStr; else inserts only an absent s.
    bool InsertStrUnique(std::string_view s);

    const std::string& StringAt(int64_t index) const;
    void SetStringAt(int64_t index, std::string_view s);
    // By the collection's own comparison (binary search).
    bool Contains(std::string_view s) const;
    // Linear search ignoring case; -1 when absent.
    int64_t IndexOfText(std::string_view s) const;
    bool ContainsText(std::string_view s) const { return IndexOfText(s) != -1; }

    // Every string followed by CR LF.
    std::string GetText() const;
    std::string JoinChar(char c) const { return JoinStr(std::string_view(&c, 1)); }
    std::string JoinStr(std::string_view sep) const;
    // Cuts text at delim until it is empty (a blank delimiter also trims blanks and tabs); each
    // piece goes in by InsertStrUnique when sorted, else by Add.
    void AddTokens(std::string_view text, char delim, bool sorted);

    // Every line as a string; false when the text cannot be read.
    bool LoadFromFile(const std::string& name);
    bool LoadFromStream(TxStream& stream);
    bool LoadFromText(std::string_view text);
    bool LoadFromReader(TTextReader& reader);
    // Every string and CR LF; false at the first short write.
    [[nodiscard]] bool SaveToStream(TxStream& stream) const;

    // Moves every string of other to the end here (no copies, no sorting).
    void AppendFrom(TStringColl& other);
    // Appends copies of every string to other, which keeps what it held.
    void AddCopiesTo(TStringColl& other) const;
    void SetFromArray(std::initializer_list<std::string_view> strings);
    void SetFromArray(std::span<const std::string> strings);

    TItemPtr CopyItem(const TObject* item) const override;
    void WriteItem(TxStream& stream, const TObject* item) const override;
    TItemPtr ReadItem(TxStream& stream) override;
    uint32_t ItemCrc(const TObject* item, uint32_t crc) const override;

protected:
    const std::string& KeyOfItem(const TStringItem& item) const override { return item.Text; }
    int CompareKeys(const std::string& a, const std::string& b) const override {
        return CompareStrings(a, b, IgnoreCase);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TStringColl>(); }
    void CopySettingsTo(TColl& target) const override;
};

// Per-station string lists, stored under a class id of their own.
class TStationDataColl : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TStationDataColl>(); }
};

class TDblString : public TObject {
public:
    TDblString(std::string_view key, std::string_view value) : Key(key), Value(value) {}
    std::string Key;
    std::string Value;
};

// Pairs sorted by Key.
class TDblStringColl : public TSortedCollOf<TDblString, std::string> {
public:
    bool IgnoreCase = false;

    TItemPtr CopyItem(const TObject* item) const override;

protected:
    const std::string& KeyOfItem(const TDblString& item) const override { return item.Key; }
    int CompareKeys(const std::string& a, const std::string& b) const override {
        return CompareStrings(a, b, IgnoreCase);
    }
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TDblStringColl>(); }
    void CopySettingsTo(TColl& target) const override;
};
