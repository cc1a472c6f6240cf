#pragma once
// Directory creation, tests and removal, and case-insensitive name lookup for directories that
// other FTN tools share with us (outbound, inbound, flags, nodelist).

#include <optional>
#include <string>
#include <string_view>

// Creates dir with every missing parent; "/" is always present. True when the directory exists in
// the end; otherwise the thread's error text is set.
bool CreateDirPath(std::string_view dir);
// 1 an existing directory, 0 not found, -1 something else or an error.
int DirectoryState(std::string_view path);
// Removes dir and then each parent while removal succeeds and the directory is not stopDir
// (compared without regard to case); the number removed.
int RemoveEmptyDirs(std::string_view dir, std::string_view stopDir);

// The path of name in dir as it exists there: the exact name when present, else an entry equal
// to it without regard to case; nothing when neither exists. An existing file keeps its case.
std::optional<std::string> FindFileNoCase(std::string_view dir, std::string_view name);

// path made absolute against the current directory, "." and ".." resolved as text, no trailing
// "/".
std::string ExpandPath(std::string_view path);
