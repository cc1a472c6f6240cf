/*
 * Turns a two-number announcement into a byte total and a line for the log, and reads both numbers
 * before it sets either output.
 */
#include "engine/remote/Traffic.h"

#include <algorithm>

#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"

namespace {

bool ReadNumber(std::string_view text, bool hex, uint64_t& value) {
    std::optional<uint64_t> v = UInt64FromText(text, hex ? 16 : 10);
    if (v) value = *v;
    return v.has_value();
}

} // namespace

std::string GroupedDigits(uint64_t v) {
    // Clamped first, since a value above INT64_MAX would turn negative in the signed cast.
    return IntToStrSep(static_cast<int64_t>(std::min<uint64_t>(v, INT64_MAX)));
}

bool ParseTrafficAnnouncement(std::string_view text, bool hex, uint64_t& total, std::string& line) {
    std::string rest(text);
    // The word cut off is the mail size and what stays is the file size: "1A 2F" in hexadecimal
    // gives 26 and 47, a total of 73.
    std::string first = CutToken(rest, ' ');
    uint64_t mail = 0, files = 0;
    if (!ReadNumber(first, hex, mail) || !ReadNumber(TrimBlanks(rest), hex, files)) return false;
    // Saturates: a sum past 64 bits is a remote's nonsense, not a reason to end the session.
    uint64_t sum = mail > UINT64_MAX - files ? UINT64_MAX : mail + files;
    total = sum;
    if (sum == 0) return true;
    line =
        Format("Remote has %sb of mail and %sb of files for us", GroupedDigits(mail), GroupedDigits(files));
    return true;
}
