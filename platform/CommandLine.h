#pragma once
// Splitting a command line into arguments the way a Windows program splits its own: callers
// hand programs one command-line text, and a child here needs an argv. No shell is involved.

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Blanks and tabs separate arguments outside double quotes. The program name (first argument)
// ends at the next blank, or at the closing quote when it begins with one, and keeps its
// backslashes. In later arguments 2n backslashes before a quote give n backslashes and the quote
// opens or closes a quoted run; 2n+1 give n backslashes and a literal quote; "" inside a quoted
// run gives one literal quote; other backslashes stand for themselves.
std::vector<std::string> SplitCommandLine(std::string_view cmdLine);

// The command line that SplitCommandLine turns back into args (for logs and tests).
std::string JoinCommandLine(const std::vector<std::string>& args);

} // namespace plat
