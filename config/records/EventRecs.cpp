/*
 * Streams events with their atoms and turns an atom's parameter into display text. The atom's type
 * number is the key: GetEventParamTyp maps it to a kind, by which TEvParUV::Params chooses between
 * a fixed text, an element's name and a formatted number. The parameter classes stream the common
 * atom part first, then their own values in the same order both ways. Containers check the class
 * of their atoms on loading.
 */
#include "config/records/EventRecs.h"

#include <array>

#include "config/records/CfgContainer.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

using K = TEventParamKind;

// Index: atom type - 1.
constexpr std::array<TEventParamKind, EventAtomTypeCount> AtomKinds = {
    K::String,     K::String,    K::String,    K::String,        K::String,     K::String, // 1-6
    K::ElementId,  K::ElementId, K::ElementId,                                             // 7-9
    K::String,     K::String,    K::String,    K::String,        K::String,     K::String, // 10-15
    K::String,     K::String,    K::Number,    K::None,          K::Number,     K::None,   // 16-21
    K::None,       K::Number,    K::Number,    K::Number,        K::Number,     K::Number, // 22-27
    K::Number,     K::String,    K::String,    K::None,          K::None,       K::None,   // 28-33
    K::None,       K::None,      K::None,      K::None,          K::None,       K::None,   // 34-39
    K::None,       K::None,      K::None,      K::TwoStrings,    K::TwoStrings, K::None,   // 40-45
    K::None,       K::Number,    K::None,      K::Number,        K::Number,     K::Number, // 46-51
    K::Number,     K::Number,    K::Number,    K::TwoTexts,      K::TwoTexts,   K::String, // 52-57
    K::TwoStrings, K::String,    K::None,      K::StringAndGrid, K::None,       K::String, // 58-63
    K::Number,     K::Number,                                                              // 64-65
};

// The language text that formats the number of a number atom; 0 prints the number itself.
int32_t NumberFormatText(int32_t typ) {
    // The cases cover just the types that AtomKinds marks as Number. A type newly marked there
    // needs a case here too, else it gets -1 and Params fails.
    switch (typ) {
    case 18:
    case 47:
        return LngBpsValue;
    case 23:
    case 26:
    case 51:
    case 52:
        return LngMinutesValue;
    case 24:
    case 27:
        return LngKbValue;
    case 25:
    case 28:
        return LngFilesValue;
    case 49:
    case 50:
        return LngCpsValue;
    case 53:
    case 54:
        return LngPercentOfMaxCps;
    case 64:
    case 65:
        return LngSecondsValue;
    case 20:
        return 0;
    default:
        return -1;
    }
}

// Element atoms are types 7 to 9; Params tests for these two and takes the remaining one as a
// restriction.
constexpr int32_t AtomReplaceStation = 7;
constexpr int32_t AtomReplaceModem = 8;

} // namespace

TEventParamKind GetEventParamTyp(int32_t typ) {
    // Types count from 1, so 0 is refused as well as anything above the table; type 7 reads entry
    // 6.
    if (typ < 1 || typ > EventAtomTypeCount) GlobalFail("GetEventParamTyp i = %d", typ);
    return AtomKinds[static_cast<size_t>(typ - 1)];
}

std::string EventAtomName(const TEventAtom& atom) {
    // The text id adds the type without subtracting 1, unlike the table index. Only the first
    // token is the name.
    std::vector<std::string> parts = SplitLngTokens(LngStr(LngEventAtomTypes + atom.Typ));
    return parts.empty() ? std::string() : parts.front();
}

void TEvParString::Load(TxStream& stream) {
    TEventAtom::Load(stream);
    S = stream.ReadStr();
}

void TEvParString::Store(TxStream& stream) const {
    TEventAtom::Store(stream);
    stream.WriteStr(S);
}

void TEvParUV::Load(TxStream& stream) {
    TEventAtom::Load(stream);
    V = ReadInt32(stream);
}

void TEvParUV::Store(TxStream& stream) const {
    TEventAtom::Store(stream);
    WriteInt32(stream, V);
}

std::string TEvParUV::Params() const {
    switch (GetEventParamTyp(Typ)) {
    case TEventParamKind::None:
        return LngStr(LngDisabled);
    case TEventParamKind::ElementId: {
        // Held until the name is in the result, since the element belongs to the shared
        // configuration.
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        const TElementColl* coll =
            Typ == AtomReplaceStation ? static_cast<const TElementColl*>(cfg.Stations.get())
            : Typ == AtomReplaceModem ? static_cast<const TElementColl*>(cfg.Modems.get())
                                      : static_cast<const TElementColl*>(cfg.Restricts.get());
        // GetById falls back to the current element, so an id of 0 or one no longer present shows
        // that element's name. The text is empty when there is no collection or no current
        // element.
        const TElement* element = coll ? coll->GetById(V) : nullptr;
        return element ? element->Name() : std::string();
    }
    case TEventParamKind::Number: {
        int32_t text = NumberFormatText(Typ);
        if (text > 0) return FormatLng(text, V);
        if (text == 0) return Format("%d", V);
        break;
    }
    default:
        break;
    }
    // Reached by the string kinds, whose values this class does not hold, and by a number type
    // without a format.
    GlobalFail("TEvParUV(%s).Params unknown typ", ClassNameOf(*this));
}

void TEvParDStr::Load(TxStream& stream) {
    TEventAtom::Load(stream);
    S1 = stream.ReadStr();
    S2 = stream.ReadStr();
}

void TEvParDStr::Store(TxStream& stream) const {
    TEventAtom::Store(stream);
    stream.WriteStr(S1);
    stream.WriteStr(S2);
}

void TEvParGrid::Load(TxStream& stream) {
    TEventAtom::Load(stream);
    S = stream.ReadStr();
    uint32_t n = stream.ReadVarint();
    int64_t left = stream.BytesLeft();
    // A count of 1000 columns with 40 bytes left is refused before the loop starts. A negative
    // left skips the test.
    if (left >= 0 && n > left) GlobalFail("TEvParGrid.Load: %d columns in %d bytes", n, left);
    Columns.clear();
    for (uint32_t i = 0; i < n; ++i) {
        Columns.emplace_back();
        // Read in place rather than through ReadObjectAs, to match Store, which calls the column's
        // own Store and not WriteObject.
        Columns.back()->Load(stream);
    }
}

void TEvParGrid::Store(TxStream& stream) const {
    TEventAtom::Store(stream);
    stream.WriteStr(S);
    stream.WriteVarint(static_cast<uint32_t>(Columns.size()));
    for (const TOwned<TStringColl>& column : Columns) column->Store(stream);
}

void TEventContainer::LoadCommon(TxStream& stream) {
    TNamed::Load(stream);
    Cron = stream.ReadStr();
    Duration = stream.ReadInt();
    Atoms.reset(ReadObjectAs<TColl>(stream, ClassNameOf(*this)));
    // The read above only asks for a TColl, so the items' class has to be checked here, before
    // other code treats them as atoms.
    for (int64_t i = 0; i < Atoms->Count(); ++i)
        if (!dynamic_cast<TEventAtom*>(Atoms->ItemAt(i)))
            GlobalFail("%s.Load: %s is no event atom", ClassNameOf(*this), ClassNameOf(*Atoms->ItemAt(i)));
}

void TEventContainer::Load(TxStream& stream) {
    LoadCommon(stream);
    // Bit 0 is Permanent and bit 1 is Utc, so 3 sets both; other bits are ignored and written as
    // zero.
    uint8_t flags = stream.ReadByte();
    Permanent = (flags & 1) != 0;
    Utc = (flags & 2) != 0;
}

void TEventContainer::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteStr(Cron);
    stream.WriteInt(Duration);
    stream.WriteObject(*Atoms);
    stream.WriteByte(static_cast<uint8_t>((Permanent ? 1 : 0) | (Utc ? 2 : 0)));
}

void TEventContainer::SetDefault() {
    GlobalFail("TEventContainer.SetDefault");
}

TItemPtr TEventColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TEventContainer>(TColl::ReadItem(stream), "TEventColl");
}
