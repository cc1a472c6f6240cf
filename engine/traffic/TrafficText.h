#pragma once
// Small texts of the traffic: the name of a path, an upper-cased extension, the CPS part of a
// log line.

#include <string>
#include <string_view>

// The part after the last separator.
std::string FileNameOf(std::string_view path);
// The extension with its ".", upper-cased; empty when the name has none.
std::string UpperExtension(std::string_view name);
// "%d CPS, " of bytes over the seconds, at least one second, when at least minSecs seconds
// passed and minBytes bytes moved; else empty.
std::string CpsText(uint64_t bytes, uint32_t seconds, int32_t minSecs, int32_t minBytes);
