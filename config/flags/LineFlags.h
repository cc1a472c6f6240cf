#pragma once
// Names of the per-line files in the flags directory (active.<line>, close.<line>, open.<line>).

#include <string>
#include <string_view>

// prefix + the line name, with "/" and ".." taken out of the name so that a line's flag never
// names a file outside the flags directory.
std::string LineFlagName(std::string_view prefix, std::string_view lineName);
