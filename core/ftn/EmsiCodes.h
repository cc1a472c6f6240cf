#pragma once
// The EMSI code tables: compatibility codes, link codes and the names of the extra fields, with
// the conversions between their sets and the comma-separated texts of the EMSI_DAT packet.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/StringColl.h"

// The EMSI field lists of a handshake.
class TEMSIColl : public TStringColl {
protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TEMSIColl>(); }
};

enum class TEmsiCode : uint8_t {
    BND,
    HYD,
    JAN,
    KER,
    DZA,
    ZAP,
    ZMO,
    YMO,
    NCP,
    NRQ,
    ARC,
    XMA,
    HFR,
    FNC,
    Unknown
};
enum class TEmsiLinkCode : uint8_t { N81, PUA, PUP, NPU, HAT, HXT, HRQ, Unknown };
enum class TEmsiExtraField : uint8_t { IDENT, MOH, TRX, TRAF, Unknown };

// Bit n stands for code n.
using TEmsiCodeSet = uint16_t;
using TEmsiLinkCodeSet = uint8_t;

constexpr TEmsiCodeSet EmsiCodeBit(TEmsiCode code) {
    return static_cast<TEmsiCodeSet>(1u << static_cast<unsigned>(code));
}
constexpr TEmsiLinkCodeSet EmsiLinkCodeBit(TEmsiLinkCode code) {
    return static_cast<TEmsiLinkCodeSet>(1u << static_cast<unsigned>(code));
}

std::string_view EmsiCodeName(TEmsiCode code);
std::string_view EmsiLinkCodeName(TEmsiLinkCode code);
std::string_view EmsiExtraFieldName(TEmsiExtraField field);

// The names of the members in index order, joined by ",".
std::string EmsiCodesToStr(TEmsiCodeSet set);
std::string EmsiLinkCodesToStr(TEmsiLinkCodeSet set);

// By the upper-cased name; Unknown when none matches.
TEmsiCode EmsiCodeIndex(std::string_view name);
TEmsiLinkCode EmsiLinkCodeIndex(std::string_view name);
TEmsiExtraField EmsiExtraFieldIndex(std::string_view name);

// The known codes of a ","-separated text; text is left holding the other tokens joined by ","
// (empty when every token was known).
TEmsiCodeSet EmsiCodesFromStr(std::string& text);
TEmsiLinkCodeSet EmsiLinkCodesFromStr(std::string& text);
