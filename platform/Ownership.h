#pragma once
// Who may write a directory or a file: a control directory or a list of secrets that another
// user can write must not steer the program.

#include <string>

#include "platform/Handles.h"

namespace plat {

enum class DirectorySafety { Missing, NotADirectory, Safe, WritableByOthers, OwnedByOther, Unreadable };

// Safe: a directory (a link to one is followed) owned by us that others cannot write; the group
// may write it (a tosser in a shared group signals by flags). Unreadable leaves the cause as the
// last error.
DirectorySafety CheckDirectorySafety(const std::string& path);

enum class FileTrust { Trusted, OwnedByOther, WritableByOthers, Unreadable };

// Whether an open file may hold our secrets: ours, and others cannot write it. Unreadable leaves
// the cause as the last error.
FileTrust CheckOpenFileTrust(Handle h);

// True for a regular file (a link is not followed).
bool IsRegularFile(const std::string& path);

} // namespace plat
