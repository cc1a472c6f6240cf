/*
 * Judges a path or an open file by one stat call, comparing the owner with the effective user and
 * then testing the write bits. The tests run in a fixed order and the first that fails gives the
 * answer. The group helpers let a caller settle a WritableByGroup result.
 */
#include "platform/Ownership.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace plat {

DirectorySafety CheckDirectorySafety(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        FailWithErrno();
        return errno == ENOENT ? DirectorySafety::Missing : DirectorySafety::Unreadable;
    }
    if (!S_ISDIR(st.st_mode)) return DirectorySafety::NotADirectory;
    if (st.st_uid != ::geteuid()) return DirectorySafety::OwnedByOther;
    if ((st.st_mode & S_IWOTH) != 0) return DirectorySafety::WritableByOthers;
    return DirectorySafety::Safe;
}

// Works on the open descriptor, so the answer concerns the very file being read even if its path
// is renamed or replaced meanwhile.
FileTrust CheckOpenFileTrust(Handle h, uint32_t* group) {
    struct stat st {};
    if (::fstat(h, &st) != 0) {
        FailWithErrno();
        return FileTrust::Unreadable;
    }
    if (st.st_uid != ::geteuid()) return FileTrust::OwnedByOther;
    if ((st.st_mode & S_IWOTH) != 0) return FileTrust::WritableByOthers;
    // Reached only when others cannot write: mode 0660 gives WritableByGroup, 0666 has already
    // given WritableByOthers.
    if ((st.st_mode & S_IWGRP) != 0) {
        if (group) *group = st.st_gid;
        return FileTrust::WritableByGroup;
    }
    return FileTrust::Trusted;
}

bool IsOwnPrivateGroup(uint32_t group) {
    const passwd* user = ::getpwuid(::geteuid());
    if (!user || !user->pw_name) return false;
    // Copied because the record lies in the C library's own storage, which later look-ups may
    // overwrite.
    const std::string userName = user->pw_name;
    const ::group* entry = ::getgrgid(group);
    if (!entry || !entry->gr_name || userName != entry->gr_name) return false;
    // An empty member list passes, and so does one that names only the user.
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (userName != *member) return false;
    return true;
}

std::string GroupName(uint32_t group) {
    const ::group* entry = ::getgrgid(group);
    return entry && entry->gr_name ? std::string(entry->gr_name) : std::to_string(group);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace plat
