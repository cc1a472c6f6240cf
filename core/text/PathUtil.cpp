/*
 * Joins and takes apart path texts as plain strings, without asking the file system or resolving
 * "." and "..". Both slashes are understood as separators, while a join inserts "/".
 */
#include "core/text/PathUtil.h"

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string MakeFullPath(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && !IsPathSeparator(path.back())) path += '/';
    path += name;
    return path;
}

bool HasDriveLetter(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string ResolvePath(std::string_view base, std::string_view path) {
    if ((!path.empty() && IsPathSeparator(path[0])) || HasDriveLetter(path)) return std::string(path);
    return MakeFullPath(base, path);
}

std::string StripBackslash(std::string_view dir) {
    // The size test keeps a lone "/" from becoming an empty text.
    if (dir.size() > 1 && IsPathSeparator(dir.back())) dir.remove_suffix(1);
    return std::string(dir);
}

void SplitPath(std::string_view path, std::string& dir, std::string& name, std::string& ext) {
    size_t sep = path.find_last_of("/\\");
    size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a directory: "a.b/c" has no extension,
    // "a/b.tar.gz" gives "b.tar" and ".gz", and ".rc" gives an empty name.
    size_t nameEnd = dot != std::string_view::npos && dot >= nameStart ? dot : path.size();
    dir = std::string(path.substr(0, nameStart));
    name = std::string(path.substr(nameStart, nameEnd - nameStart));
    ext = std::string(path.substr(nameEnd));
}

std::string ForwardSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}
