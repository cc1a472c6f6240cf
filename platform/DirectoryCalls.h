#pragma once
// Directory tests, creation and removal, and the search of a directory by Windows mask rules.
// Names are compared as Windows compares them: ASCII letters without regard to case.

#include <dirent.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// 1 an existing directory, 0 nothing there (no such file or path), -1 something else (last error
// ErrorAlreadyExists) or an error.
int DirectoryState(const std::string& path);
// Failures set the last error; an existing directory counts as made.
bool MakeDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);
// The path made absolute against the working directory and lexically normal (no ".", "..", or
// doubled "/"), without a trailing "/"; resolves no links.
std::string AbsolutePath(std::string_view path);
// Every missing component of path, made with mkdir's mode (0777 less the umask); true when path
// is a directory then.
bool MakeDirectories(const std::string& path);
// The same with mode 0700 given to mkdir for each directory made, so that none is ever open to
// others, not even for a moment: for directories holding secrets or control files.
bool CreatePrivateDirectory(const std::string& path);

// "*" any run, "?" one character, "*.*" every name; without regard to case.
bool MatchesWindowsMask(std::string_view name, std::string_view mask);
bool SameNameNoCase(std::string_view a, std::string_view b);

struct DirEntry {
    std::string Name;
    bool IsDirectory = false;
    // The name is a symbolic link; the other fields describe its target.
    bool IsSymlink = false;
    bool ReadOnly = false;
    int64_t Size = 0;
    int64_t WriteTime = 0;
};

// The entries of one directory, "." and ".." left out. Entries that vanish while listed, and
// links that lead nowhere, are skipped.
class DirSearch {
public:
    DirSearch() = default;
    ~DirSearch();
    DirSearch(const DirSearch&) = delete;
    DirSearch& operator=(const DirSearch&) = delete;

    bool Open(const std::string& dir);
    bool Next(DirEntry& entry);
    void Close();

private:
    DIR* dir_ = nullptr;
};

// The name as it exists in dir: the exact name when present, else the first entry equal to it
// without regard to case.
std::optional<std::string> FindNameNoCase(const std::string& dir, std::string_view name);

// The absolute path with every symbolic link, "." and ".." resolved; nothing (last error set)
// when a part is missing.
std::optional<std::string> RealPath(const std::string& path);
// path is dir or lies below it; both resolved paths.
bool IsPathWithin(std::string_view path, std::string_view dir);

} // namespace plat
