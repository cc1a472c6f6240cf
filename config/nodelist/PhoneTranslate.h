#pragma once
// The phone-number translation of the nodelist settings: the first prefix row that a number
// begins with is replaced by its row's replacement.

#include <string>
#include <string_view>

// The number without "+" and "-", translated by the first matching row. For dialling the
// replacement is put in (without its signs); for display the replaced prefix becomes "...-"
// when the replacement is not empty, and disappears when it is.
std::string TranslatePhone(std::string_view phone, bool forDialing);
