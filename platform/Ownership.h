#pragma once
// Who may write a directory: a control directory that another user can write must not steer
// the program.

#include <string>

namespace plat {

enum class DirectorySafety { Missing, NotADirectory, Safe, Unsafe };

// Safe: a directory owned by us that neither the group nor others can write.
DirectorySafety CheckDirectorySafety(const std::string& path);
// True for a regular file (a link is not followed).
bool IsRegularFile(const std::string& path);

} // namespace plat
