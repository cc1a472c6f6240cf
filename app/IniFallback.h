#pragma once
// An ini file named by -I: that is not there: the program's directory's mailer.ini is used
// instead, and the user is told so.

#include <string>

// Says which file was asked for and which is used, as a notice (start-up holds it until the
// window can show it; without a display it goes to standard error). Nothing when requested is
// empty or the file in use.
void ReportIniFallback(const std::string& requested);
