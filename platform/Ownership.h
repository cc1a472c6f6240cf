#pragma once
// Who may write a directory or a file: a control directory or a list of secrets that another
// user can write must not steer the program.

#include <cstdint>
#include <string>

#include "platform/Handles.h"

namespace plat {

enum class DirectorySafety { Missing, NotADirectory, Safe, WritableByOthers, OwnedByOther, Unreadable };

// Safe: a directory (a link to one is followed) owned by us that others cannot write; the group
// may write it (a tosser in a shared group signals by flags). Unreadable leaves the cause as the
// last error.
DirectorySafety CheckDirectorySafety(const std::string& path);

enum class FileTrust { Trusted, OwnedByOther, WritableByOthers, WritableByGroup, Unreadable };

// Whether an open file may hold our secrets: ours, and no one else can write it. WritableByGroup:
// others cannot, but its group can; the group goes to *group, for the caller to judge whether
// that group is ours alone (IsOwnPrivateGroup). Unreadable leaves the cause as the last error.
FileTrust CheckOpenFileTrust(Handle h, uint32_t* group = nullptr);

// Whether the group is the private group of the effective user: its name is the user's name
// and no other user is listed as its member.
bool IsOwnPrivateGroup(uint32_t group);
// The group's name, or its number when it has none.
std::string GroupName(uint32_t group);

// True for a regular file (a link is not followed).
bool IsRegularFile(const std::string& path);

} // namespace plat
