#pragma once
// Moving received files into place without ever replacing a file by accident.

#include <string>
#include <string_view>

class TBWZRec;

// Moves from to to. Without replace an existing file of that name, in any case, is kept: with
// the registry switch IncrementArcmail an arcmail bundle's last extension character is raised
// ("0"-"8" and "a"-"y" by one, "9" to "a") until a free name is found, and to changes. With
// replace an existing file is replaced (replaced set), under its own case when it differs. On
// failure the thread's error text says "from -> to" and why.
[[nodiscard]] bool MoveFileSafe(const std::string& from, std::string& to, bool replace, bool& replaced);

// Moves the entry's data file to the inbound chosen for it (InboundForEntry) and gives it the
// entry's time. A name that the list file could have been edited to ("", ".", "..", a slash,
// a backslash or a control character) is refused.
[[nodiscard]] bool MoveToInbound(const TBWZRec& entry, std::string& target, bool& replaced);

// A name that can be joined to a directory as one file of it.
bool IsPlainFileName(std::string_view name);
