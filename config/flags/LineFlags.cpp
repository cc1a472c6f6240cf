/*
 * Builds a flag file name from a prefix and a cleaned line name: "a/b" becomes "a_b".
 */
#include "config/flags/LineFlags.h"

std::string LineFlagName(std::string_view prefix, std::string_view lineName) {
    std::string name(lineName);
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    // Searches again after each replacement until no pair is left: "...." becomes "_..", then
    // "__".
    for (size_t pos; (pos = name.find("..")) != std::string::npos;) name.replace(pos, 2, 1, '_');
    return std::string(prefix) + name;
}
