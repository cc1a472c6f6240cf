/*
 * Recognises IP flags by matching upper-cased text against a fixed name table, first by CRC and
 * then by the text itself. The functions that take a whole flag list walk it from the front and
 * stop at the "U" flag, so an IP name among the user flags has no effect.
 */
#include "core/ftn/IpFlags.h"

#include <array>

#include "core/io/Crc.h"
#include "core/text/StrUtil.h"

namespace {

constexpr std::array<std::string_view, 13> IpFlagNames = {
    "BINKD", "BINKP", "BND", "BNP", "IBN", "IFC", "IP", "ITN", "IVM", "TCP", "TEL", "TELNET", "VMP"};

// Feeds the length byte before the characters: "IP" runs 2, 'I', 'P' through the CRC. This has to
// agree with Crc32OfStr under the same start value, or the lookup would miss the names.
constexpr uint32_t FlagCrc(std::string_view s) {
    uint32_t crc = UpdateCrc32(static_cast<uint8_t>(s.size()), 0xFFFFFFFF);
    for (char c : s) crc = UpdateCrc32(static_cast<uint8_t>(c), crc);
    return crc;
}

// Same order as IpFlagNames, because the lookup uses one index for both arrays.
constexpr std::array<uint32_t, 13> IpFlagCrcs = [] {
    std::array<uint32_t, 13> crcs{};
    for (size_t i = 0; i < IpFlagNames.size(); ++i) crcs[i] = FlagCrc(IpFlagNames[i]);
    return crcs;
}();

// Nodes carry many flags and the engine tests all of them, so the CRC is compared first.
bool IsIpFlagUpper(std::string_view upper) {
    const uint32_t crc = Crc32OfStr(upper, 0xFFFFFFFF);
    for (size_t i = 0; i < IpFlagCrcs.size(); ++i)
        if (IpFlagCrcs[i] == crc && IpFlagNames[i] == upper) return true;
    return false;
}

} // namespace

bool IsUserFlagsMark(std::string_view flag) {
    return flag.size() == 1 && (flag[0] == 'U' || flag[0] == 'u');
}

bool IsIpFlag(std::string_view flag) {
    return IsIpFlagUpper(UpperCase(flag));
}

bool HasIpFlag(std::string_view flagsText) {
    std::string rest = UpperCase(flagsText);
    while (!rest.empty()) {
        const std::string flag = CutToken(rest, ',');
        if (flag == "U") return false;
        if (IsIpFlagUpper(flag)) return true;
    }
    return false;
}

void RemoveIpFlags(TStringColl& flags) {
    // The index stays put after a removal, since the next flag has moved into that place.
    for (int64_t i = 0; i < flags.Count();) {
        const std::string& flag = flags.StringAt(i);
        if (IsUserFlagsMark(flag)) return;
        if (IsIpFlag(flag))
            flags.FreeAt(i);
        else
            ++i;
    }
}
