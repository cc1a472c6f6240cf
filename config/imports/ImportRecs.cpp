/*
 * Turns address text into full addresses, with a default for the parts left out.
 * ParseImportAddress cuts the text from the left, zone, net, node, point, and gives nothing at the
 * first part that does not read. InitialImportAddr supplies a default without a node, so ".5"
 * fails until a node has been set in it.
 */
#include "config/imports/ImportRecs.h"

#include "config/store/CfgStore.h"
#include "core/text/xText.h"

namespace {

// Digits only and at most 65535; an empty part is missing.
std::optional<int32_t> ReadPart(std::string_view s) {
    if (s.empty() || s.size() > 5 || !IsAllDigits(s)) return std::nullopt;
    int32_t value = 0;
    // Five digits at most keep this below 100000, so the value cannot overflow before the range
    // check.
    for (char c : s) value = value * 10 + (c - '0');
    if (value > MaxFidoAddrPart) return std::nullopt;
    return value;
}

bool InRange(int32_t part) {
    return part >= 0 && part <= MaxFidoAddrPart;
}

} // namespace

TImportDefaultAddr InitialImportAddr() {
    TImportDefaultAddr def;
    def.Addr.Zone = GetDefaultZone();
    return def;
}

std::optional<TFidoAddress> ParseImportAddress(std::string_view text, const TImportDefaultAddr& def) {
    text = text.substr(0, text.find('@'));
    // With the default 2:5020/113, "5030/7" gives 2:5030/7 and ".5" gives 2:5020/113.5.
    TFidoAddress addr = def.Addr;
    addr.Point = 0;
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
        auto zone = ReadPart(text.substr(0, colon));
        if (!zone) return std::nullopt;
        addr.Zone = *zone;
        text.remove_prefix(colon + 1);
        // A zone asks for the net and the node too.
        if (text.find('/') == std::string_view::npos) return std::nullopt;
    }
    const size_t slash = text.find('/');
    if (slash != std::string_view::npos) {
        auto net = ReadPart(text.substr(0, slash));
        if (!net) return std::nullopt;
        addr.Net = *net;
        text.remove_prefix(slash + 1);
        // A net must bring its own node: "5030/.5" fails rather than take the default's node.
        if (text.empty() || text[0] == '.') return std::nullopt;
    }
    const size_t dot = text.find('.');
    const std::string_view nodeText = text.substr(0, dot);
    if (!nodeText.empty()) {
        auto node = ReadPart(nodeText);
        if (!node) return std::nullopt;
        addr.Node = *node;
    }
    if (dot != std::string_view::npos) {
        // A dot with nothing after it, as in "7.", fails here.
        auto point = ReadPart(text.substr(dot + 1));
        if (!point) return std::nullopt;
        addr.Point = *point;
    } else if (nodeText.empty()) {
        return std::nullopt;
    }
    // A part that only the default could give and that it does not hold yet.
    if (!InRange(addr.Zone) || !InRange(addr.Net) || !InRange(addr.Node)) return std::nullopt;
    return addr;
}
