/*
 * Creates, tests and removes directories and finds files without regard to case. Paths pass
 * through ExpandPath first where parents are walked, so cutting at the last "/" leads up to the
 * root.
 */
#include "core/io/Dirs.h"

#include "core/base/ErrorMsg.h"
#include "core/text/PathUtil.h"
#include "platform/DirectoryCalls.h"

namespace {

bool SamePathNoCase(std::string_view a, std::string_view b) {
    return plat::SameNameNoCase(StripBackslash(a), StripBackslash(b));
}

} // namespace

std::string ExpandPath(std::string_view path) {
    return plat::AbsolutePath(path);
}

int DirectoryState(std::string_view path) {
    return plat::DirectoryState(ExpandPath(path));
}

bool CreateDirPath(std::string_view dir) {
    std::string path = ExpandPath(dir);
    if (path == "/") return true;
    int state = plat::DirectoryState(path);
    if (state == 1) return true;
    if (state == -1) {
        SetSysErrorMsg(std::string(path));
        return false;
    }
    size_t slash = path.rfind('/');
    // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" before
    // "/a/b/c". A slash at 0 means the parent is the root, which needs no creation.
    if (slash != std::string::npos && slash > 0 && !CreateDirPath(path.substr(0, slash))) return false;
    if (plat::MakeDirectory(path)) return true;
    SetSysErrorMsg(std::string(path));
    return false;
}

int RemoveEmptyDirs(std::string_view dir, std::string_view stopDir) {
    int removed = 0;
    std::string path = ExpandPath(dir);
    std::string stop = ExpandPath(stopDir);
    // A directory that still has entries cannot be removed, which ends the climb even if stopDir
    // is not among the parents.
    while (path != "/" && !SamePathNoCase(path, stop) && plat::RemoveDirectory(path)) {
        ++removed;
        size_t slash = path.rfind('/');
        // For "/a" the slash is at 0 and the substring would be empty, so the root is named
        // outright.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return removed;
}

std::optional<std::string> FindFileNoCase(std::string_view dir, std::string_view name) {
    std::optional<std::string> found = plat::FindNameNoCase(std::string(dir), name);
    if (!found) return std::nullopt;
    return MakeFullPath(dir, *found);
}
