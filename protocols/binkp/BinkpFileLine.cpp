/*
 * Builds and reads the file lines that identify a file by name, size and time. Reading splits the
 * line into words, then decodes the name and the numbers separately, and one bad word rejects the
 * line.
 */
#include "protocols/binkp/BinkpFileLine.h"

#include <charconv>
#include <vector>

#include "core/text/Escapes.h"
#include "core/text/Format.h"
#include "core/text/StrUtil.h"

std::optional<uint32_t> BinkpDecimal(std::string_view word) {
    uint32_t value = 0;
    if (word.empty()) return std::nullopt;
    // Stops at the first character that is no digit, so "12x" fails the end test; "4294967296"
    // fails through ec.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

namespace {

std::optional<std::string> DecodedName(std::string_view word) {
    std::string name(word);
    if (!UnescapeBackslash(name)) return std::nullopt;
    return name;
}

} // namespace

// The words are views into line, so they are valid only as long as its text is.
std::vector<std::string_view> BinkpWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        // Only the space character separates; a tab stays inside its word.
        size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string BinkpLongLine(std::string_view name, uint32_t size, uint32_t time, uint32_t offset) {
    return Format("%s %d %d %d", EscapeBackslash(name), size, time, offset);
}

std::string BinkpShortLine(std::string_view name, uint32_t size, uint32_t time) {
    return Format("%s %d %d", EscapeBackslash(name), size, time);
}

std::optional<TBinkpFileLine> ParseBinkpFileLine(std::string_view line, int words) {
    auto parts = BinkpWords(line);
    // The exact count guards the indexing below, so words must be at least 3.
    if (parts.size() != static_cast<size_t>(words)) return std::nullopt;
    auto name = DecodedName(parts[0]);
    auto size = BinkpDecimal(parts[1]);
    auto time = BinkpDecimal(parts[2]);
    if (!name || !size || !time) return std::nullopt;
    // A short line leaves Offset at 0.
    TBinkpFileLine parsed{std::move(*name), *size, *time, 0};
    if (words == 4) {
        auto offset = BinkpDecimal(parts[3]);
        if (!offset) return std::nullopt;
        parsed.Offset = *offset;
    }
    return parsed;
}

bool SameBinkpFile(std::string_view line, std::string_view name, uint32_t size, uint32_t time) {
    auto parts = BinkpWords(line);
    // A malformed line gives the same false as a line for another file. For "A.TXT 10 20 512",
    // a.txt with size 10 and time 20 matches, whatever the offset.
    if (parts.size() < 3) return false;
    auto theirs = DecodedName(parts[0]);
    auto theirSize = BinkpDecimal(parts[1]);
    auto theirTime = BinkpDecimal(parts[2]);
    return theirs && theirSize && theirTime && *theirSize == size && *theirTime == time &&
           UpperCase(*theirs) == UpperCase(std::string(name));
}
