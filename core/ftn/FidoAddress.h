#pragma once
// FTN addresses: zone, net, node and point, their text form and their split into parts that
// address masks share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/TObject.h"
#include "core/io/Streams.h"

// Parsed parts lie in 0..65535; callers may set others (-1 for none). Point 0: no point.
struct TFidoAddress {
    int32_t Zone = 0;
    int32_t Net = 0;
    int32_t Node = 0;
    int32_t Point = 0;

    friend bool operator==(const TFidoAddress&, const TFidoAddress&) = default;
};

// For the hash maps that index nodes and passwords by address.
struct TFidoAddrHash {
    size_t operator()(const TFidoAddress& a) const {
        uint64_t key = static_cast<uint32_t>(a.Zone);
        for (int32_t part : {a.Net, a.Node, a.Point})
            key = key * 0x100000001B3ULL ^ static_cast<uint32_t>(part);
        return static_cast<size_t>(key);
    }
};

// The heap copy that the address collections own.
class TFidoAddrItem : public TObject {
public:
    explicit TFidoAddrItem(const TFidoAddress& addr) : Addr(addr) {}
    TFidoAddress Addr;
};

// Zone, net, node and point of an address or mask as text.
using Ta4s = std::array<std::string, 4>;

// The character that must follow address parts 1 to 3.
constexpr std::string_view FidoAddrSeparators = ":/.";

constexpr int32_t MaxFidoAddrPart = 65535;

// Splits the text before an at sign (a domain behind it is ignored). Wildcards admits "*" at
// the end of a part; Sections admits the marks of EncodeTildeSections and their hex digits.
// An omitted point becomes "*" for a mask with "*" or a section, else "0".
[[nodiscard]] bool SplitFidoAddrEx(std::string_view text, Ta4s& parts, bool wildcards, bool sections);
[[nodiscard]] bool SplitFidoAddr(std::string_view text, Ta4s& parts, bool wildcards);
// Every part decimal and at most 65535.
std::optional<TFidoAddress> StrsToFidoAddr(const Ta4s& parts);

std::optional<TFidoAddress> ParseFidoAddr(std::string_view text);
bool IsFidoAddr(std::string_view text);
// On failure errText (when given) gets message 335 naming the text.
std::optional<TFidoAddress> ParseFidoAddrMsg(std::string_view text, std::string* errText);

// "z:n/f", with ".p" only for a point.
std::string FidoAddrStr(const TFidoAddress& addr);
// The signed difference of the first unequal part (zone, net, node, point); 0 when equal.
int CompareFidoAddr(const TFidoAddress& a, const TFidoAddress& b);
TFidoAddress SetFidoAddr(int32_t zone, int32_t net, int32_t node, int32_t point);
std::unique_ptr<TFidoAddrItem> NewFidoAddr(const TFidoAddress& addr);

// The four parts as varints: zone, net, node, point.
void WriteFidoAddr(TxStream& stream, const TFidoAddress& addr);
TFidoAddress ReadFidoAddr(TxStream& stream);
