#pragma once
// Who may write a directory: a control directory that another user can write must not steer
// the program.

#include <string>

namespace plat {

enum class DirectorySafety { Missing, NotADirectory, Safe, WritableByOthers, OwnedByOther, Unreadable };

// Safe: a directory (a link to one is followed) owned by us that others cannot write; the group
// may write it (a tosser in a shared group signals by flags). Unreadable leaves the cause as the
// last error.
DirectorySafety CheckDirectorySafety(const std::string& path);
// True for a regular file (a link is not followed).
bool IsRegularFile(const std::string& path);

} // namespace plat
