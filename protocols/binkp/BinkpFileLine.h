#pragma once
// The file lines of M_FILE, M_GET, M_GOT and M_SKIP: "name size time offset" (the long form) and
// "name size time" (the short form). Names go out with "\HH" escapes; peers answer with either
// "\HH" or "\xHH", so lines are compared by their decoded words, never as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TBinkpFileLine {
    std::string Name;
    uint32_t Size = 0;
    uint32_t Time = 0;
    uint32_t Offset = 0;
};

[[nodiscard]] std::string BinkpLongLine(std::string_view name, uint32_t size, uint32_t time, uint32_t offset);
[[nodiscard]] std::string BinkpShortLine(std::string_view name, uint32_t size, uint32_t time);

// Exactly words blank-separated words (3 or 4), the name decoded and the numbers decimal up to
// 32 bits; nullopt otherwise.
[[nodiscard]] std::optional<TBinkpFileLine> ParseBinkpFileLine(std::string_view line, int words);

// The first three words name the same file as ours: the decoded names equal without regard to
// case, size and time equal. Words after the third are not looked at.
[[nodiscard]] bool SameBinkpFile(std::string_view line, std::string_view name, uint32_t size, uint32_t time);

// A decimal number of up to 32 bits that is the whole word; nullopt otherwise.
[[nodiscard]] std::optional<uint32_t> BinkpDecimal(std::string_view word);

// The blank-separated words of a line, empty ones dropped.
[[nodiscard]] std::vector<std::string_view> BinkpWords(std::string_view line);
