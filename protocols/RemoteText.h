#pragma once
// Text that a peer chose (a station or program name, an error text, an info line) on its way to a
// log: control bytes, DEL and the backslash become "\xHH", so a peer cannot start a line or forge
// one, and every backslash shown starts an escape of ours: a peer's literal "\x0D" reads
// "\x5Cx0D", never like a CR it did not send. Bytes above 0x7F stay when they are well-formed
// UTF-8 other than a C1 control; every other one is escaped, so that the log stays UTF-8 text.

#include <string>
#include <string_view>

[[nodiscard]] std::string EscapeRemoteText(std::string_view text);
