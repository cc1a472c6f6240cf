#pragma once
// Text that a peer chose (a station or program name, an error text, an info line) on its way to a
// log: control bytes and DEL become "\xHH", so a peer cannot start a line or forge one.

#include <string>
#include <string_view>

[[nodiscard]] std::string EscapeRemoteText(std::string_view text);
