/*
 * Converts addresses between text, four numbers and a stream, and orders them. Parsing runs in two
 * stages: SplitFidoAddrEx checks the shape and cuts the text into four strings, then
 * StrsToFidoAddr checks the numbers. The strings are a stage of their own because a mask part may
 * hold more than digits.
 */
#include "core/ftn/FidoAddress.h"

#include <limits>

#include "core/base/LngTools.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "resources/LngIds.h"

namespace {

constexpr char SectionMark = '\x03';
constexpr char SectionLiteralMark = '\x04';

// Digits are missing here because SplitFidoAddrEx takes them in an earlier branch. Lower-case
// letters are refused.
bool IsSectionChar(char c) {
    return c == SectionMark || c == SectionLiteralMark || (c >= 'A' && c <= 'F');
}

} // namespace

bool SplitFidoAddrEx(std::string_view text, Ta4s& parts, bool wildcards, bool sections) {
    text = text.substr(0, text.find('@'));
    for (std::string& part : parts) part.clear();
    size_t current = 0;
    bool starSeen = false;
    for (char c : text) {
        std::string& part = parts[current];
        if (c >= '0' && c <= '9') {
            // A star must close its part: "50*" passes, "5*0" fails here.
            if (starSeen) return false;
            part += c;
        } else if (c == '*') {
            if (!wildcards || starSeen) return false;
            part += c;
            starSeen = true;
        } else if (IsSectionChar(c)) {
            if (!sections || starSeen) return false;
            part += c;
        } else {
            // current counts the separators met, so a fourth one, one out of order or one behind
            // an empty part fails.
            if (current >= FidoAddrSeparators.size() || c != FidoAddrSeparators[current] || part.empty())
                return false;
            ++current;
            starSeen = false;
        }
    }
    // No separator follows the last part, so its emptiness is tested here. Fewer than two
    // separators means that the node is missing.
    switch (current) {
    case 3:
        return !parts[3].empty();
    case 2:
        if (parts[2].empty()) return false;
        if ((wildcards && text.find('*') != std::string_view::npos) ||
            (sections && text.find_first_of("\x03\x04") != std::string_view::npos))
            parts[3] = "*";
        else
            parts[3] = "0";
        return true;
    default:
        return false;
    }
}

bool SplitFidoAddr(std::string_view text, Ta4s& parts, bool wildcards) {
    return SplitFidoAddrEx(text, parts, wildcards, false);
}

std::optional<TFidoAddress> StrsToFidoAddr(const Ta4s& parts) {
    std::array<int32_t, 4> values{};
    for (size_t i = 0; i < parts.size(); ++i) {
        const uint32_t v = DecToInt(parts[i]);
        // 65535 passes, 65536 does not. The test comes before the cast to a signed type.
        if (v == InvalidDec || v > MaxFidoAddrPart) return std::nullopt;
        values[i] = static_cast<int32_t>(v);
    }
    return SetFidoAddr(values[0], values[1], values[2], values[3]);
}

std::optional<TFidoAddress> ParseFidoAddr(std::string_view text) {
    Ta4s parts;
    if (!SplitFidoAddr(text, parts, false)) return std::nullopt;
    return StrsToFidoAddr(parts);
}

bool IsFidoAddr(std::string_view text) {
    return ParseFidoAddr(text).has_value();
}

std::optional<TFidoAddress> ParseFidoAddrMsg(std::string_view text, std::string* errText) {
    std::optional<TFidoAddress> addr = ParseFidoAddr(text);
    if (!addr && errText) *errText = FormatLng(LngNotFidoAddr, text);
    return addr;
}

std::string FidoAddrStr(const TFidoAddress& addr) {
    if (addr.Point == 0) return Format("%d:%d/%d", addr.Zone, addr.Net, addr.Node);
    return Format("%d:%d/%d.%d", addr.Zone, addr.Net, addr.Node, addr.Point);
}

int CompareFidoAddr(const TFidoAddress& a, const TFidoAddress& b) {
    // Subtracting in 64 bits cannot overflow, and the clamping below keeps the sign. 2:5020/1
    // against 2:5030/9 gives -10.
    const std::array<int64_t, 4> diffs{int64_t{a.Zone} - b.Zone, int64_t{a.Net} - b.Net,
                                       int64_t{a.Node} - b.Node, int64_t{a.Point} - b.Point};
    for (int64_t d : diffs) {
        if (d == 0) continue;
        if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
        return static_cast<int>(d);
    }
    return 0;
}

TFidoAddress SetFidoAddr(int32_t zone, int32_t net, int32_t node, int32_t point) {
    return TFidoAddress{zone, net, node, point};
}

std::unique_ptr<TFidoAddrItem> NewFidoAddr(const TFidoAddress& addr) {
    return std::make_unique<TFidoAddrItem>(addr);
}

void WriteFidoAddr(TxStream& stream, const TFidoAddress& addr) {
    // The four varints of WriteInt in one write.
    uint8_t bytes[4 * MaxVarintSize];
    // Asks for room for the longest encoding; when there is none, the bytes are built locally and
    // go out through WriteExact.
    uint8_t* at = stream.PlaceRoom(sizeof bytes);
    uint8_t* out = at ? at : bytes;
    size_t n = 0;
    for (int32_t part : {addr.Zone, addr.Net, addr.Node, addr.Point})
        n += EncodeVarint(static_cast<uint32_t>(part), out + n);
    if (at)
        stream.Placed(n);
    else
        stream.WriteExact(bytes, n, "WriteFidoAddr");
}

TFidoAddress ReadFidoAddr(TxStream& stream) {
    // Separate statements keep the reads in the order in which WriteFidoAddr wrote the parts.
    TFidoAddress addr;
    addr.Zone = stream.ReadInt();
    addr.Net = stream.ReadInt();
    addr.Node = stream.ReadInt();
    addr.Point = stream.ReadInt();
    return addr;
}
