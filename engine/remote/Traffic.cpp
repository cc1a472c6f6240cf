#include "engine/remote/Traffic.h"

#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"

namespace {

bool ReadNumber(std::string_view text, bool hex, uint32_t& value) {
    if (hex) {
        int32_t v = HexToInt(text);
        if (v < 0) return false;
        value = static_cast<uint32_t>(v);
        return true;
    }
    value = DecToInt(text);
    return value != InvalidDec;
}

} // namespace

bool ParseTrafficAnnouncement(std::string_view text, bool hex, uint32_t& total, std::string& line) {
    std::string rest(text);
    std::string first = CutToken(rest, ' ');
    uint32_t mail = 0, files = 0;
    if (!ReadNumber(first, hex, mail) || !ReadNumber(TrimBlanks(rest), hex, files)) return false;
    uint32_t sum = mail + files;
    total = sum;
    if (sum == 0) return true;
    line = Format("Remote has %sb of mail and %sb of files for us", IntToStrSep(mail), IntToStrSep(files));
    return true;
}
