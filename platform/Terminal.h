#pragma once
// Reading a secret from the terminal without showing it.

#include <string>

namespace plat {

// Reads one line from standard input with the echo off when it is a terminal; false at its end.
bool ReadSecretLine(std::string& line);

} // namespace plat
