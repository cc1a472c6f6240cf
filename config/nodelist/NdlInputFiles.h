#pragma once
// Which file a configured nodelist entry stands for: a path whose file-name part is a mask
// ("%" one digit, "~" sections raw patterns); of the matching files the newest is taken.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The full name of the newest matching file (the first found wins a tie); nullopt when none.
std::optional<std::string> NewestNodelistFile(std::string_view entry);
// One file per entry that has a match, in the order of the entries.
std::vector<std::string> ChooseNodelistFiles(const std::vector<std::string>& entries);
