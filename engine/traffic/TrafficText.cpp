/*
 * Cuts names and extensions out of paths and words the speed of a transfer; both path helpers lean
 * on SplitPath.
 */
#include "engine/traffic/TrafficText.h"

#include <cstdint>

#include "core/text/Format.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"

std::string FileNameOf(std::string_view path) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    return name + ext;
}

std::string UpperExtension(std::string_view name) {
    std::string dir, base, ext;
    SplitPath(name, dir, base, ext);
    return UpperCase(ext);
}

std::string CpsText(uint64_t bytes, uint32_t seconds, int32_t minSecs, int32_t minBytes) {
    // Compared as signed 64-bit values, so a negative minimum sets no limit instead of turning
    // into a huge unsigned one.
    if (static_cast<int64_t>(seconds) < minSecs || static_cast<int64_t>(bytes) < minBytes) return {};
    // A file done within the first second would otherwise divide by zero.
    const uint64_t divisor = seconds == 0 ? 1 : seconds;
    return Format("%d CPS, ", bytes / divisor);
}
