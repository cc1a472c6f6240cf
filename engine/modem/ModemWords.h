#pragma once
// Cutting the texts of modem settings into their words.

#include <string>
#include <string_view>
#include <vector>

// The non-empty pieces of text between the separators.
std::vector<std::string> SplitModemWords(std::string_view text, char separator);
