/*
 * Turns a file's name, size and time into the bytes of a ZFILE subpacket and back again. The
 * writer joins the fields into one string. The reader moves a single index forward through the
 * bytes and checks it against the length before each access, so a subpacket that stops early
 * leaves the later fields at their fallback values.
 */
#include "protocols/ZmodemFileInfo.h"

#include <algorithm>

namespace zm {
namespace {

constexpr int OctalTimeDigits = 12;

} // namespace

std::vector<uint8_t> BuildFileInfo(const TFileInfo& info) {
    std::string name = info.Name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string text = name;
    text.push_back('\0');
    text += std::to_string(info.Size);
    if (info.FileTime != 0) {
        std::string octal;
        for (uint32_t t = info.FileTime; t != 0; t >>= 3)
            octal.insert(octal.begin(), static_cast<char>('0' + (t & 7)));
        text.push_back(' ');
        // A 32-bit time has at most 11 octal digits, so zeros always fill the field to 12: a time
        // of 8 goes out as 000000000010.
        text.append(static_cast<size_t>(OctalTimeDigits) - std::min(octal.size(), size_t{OctalTimeDigits}),
                    '0');
        text += octal;
    }
    text.push_back('\0');
    return std::vector<uint8_t>(text.begin(), text.end());
}

TFileInfo ParseFileInfo(const uint8_t* data, size_t length, uint32_t now) {
    TFileInfo info;
    size_t at = 0;
    while (at < length && at < MaxFileNameBytes && data[at] != 0) ++at;
    info.Name.assign(reinterpret_cast<const char*>(data), at);
    std::replace(info.Name.begin(), info.Name.end(), '/', '\\');
    info.NameTooLong = at < length && data[at] != 0;
    while (at < length && data[at] != 0) ++at;
    if (at < length) ++at;

    uint64_t size = 0;
    bool sizeGood = false;
    while (at < length && data[at] != ' ' && data[at] != 0) {
        uint8_t c = data[at++];
        // The limit lets 429496729 take one more digit, so 4294967299 can still come out; the
        // 64-bit sum holds it and the range check below turns it into 0.
        if (c < '0' || c > '9' || size > UINT32_MAX / 10) {
            sizeGood = false;
            size = 0;
            while (at < length && data[at] != ' ' && data[at] != 0) ++at;
            break;
        }
        size = size * 10 + (c - '0');
        sizeGood = true;
    }
    info.Size = sizeGood && size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
    if (at < length && data[at] == ' ') ++at;

    while (at < length && (data[at] == ' ' || data[at] == '0')) ++at;
    size_t timeStart = at;
    uint64_t time = 0;
    bool timeGood = true;
    while (at < length && data[at] != ' ' && data[at] != 0) {
        uint8_t c = data[at++];
        if (c < '0' || c > '7' || time > UINT32_MAX / 8) {
            timeGood = false;
            break;
        }
        time = time * 8 + (c - '0');
    }
    // A field of zeros alone was skipped whole and counts as empty, so it gives now.
    if (at == timeStart) {
        info.FileTime = now;
    } else {
        info.FileTime = timeGood ? static_cast<uint32_t>(time) : 0;
    }
    return info;
}

} // namespace zm
