#pragma once
// Why a path cannot be used, in the system's words, for the one-line reasons of a refused start.

#include <string>

namespace plat {

// The reason a directory cannot be made at path ("Permission denied", "Not a directory"), found
// from its nearest existing ancestor without creating anything; empty when none is seen.
std::string DirectoryCreateFailure(const std::string& path);
// The current directory; empty when it cannot be read.
std::string CurrentDirectory();

} // namespace plat
