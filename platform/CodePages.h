#pragma once
// The code pages of names received from FTN peers. The OEM code page is CP866, the FTN default;
// the "ANSI" side, the names the file system shows, is UTF-8 here.

#include <string>
#include <string_view>

namespace plat {

// The text as received when it cannot be converted.
std::string OemToAnsi(std::string_view text);
// The text decodes as UTF-8 (what peers on Linux and this program send); ASCII does.
bool IsValidUtf8(std::string_view text);

} // namespace plat
