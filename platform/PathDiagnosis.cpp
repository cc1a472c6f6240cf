/*
 * Walks from the wanted path up to the nearest ancestor that exists and tests whether an entry
 * could be made there, changing nothing on disk.
 */
#include "platform/PathDiagnosis.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace plat {

std::string DirectoryCreateFailure(const std::string& path) {
    std::string at = path;
    while (!at.empty()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) {
            if (at != path && !S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
            // The path itself exists: a directory is no obstacle, anything else is.
            if (at == path) return S_ISDIR(st.st_mode) ? std::string() : std::strerror(EEXIST);
            if (::access(at.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
            return std::string();
        }
        // Only a missing name sends the search upward; other errors are the answer.
        if (errno != ENOENT) return std::strerror(errno);
        auto slash = at.find_last_of('/');
        if (slash == std::string::npos) break;
        // "/a/b" becomes "/a", then "/": the root's slash is kept so the string does not become
        // empty.
        at.erase(slash == 0 ? 1 : slash);
    }
    return std::string();
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

} // namespace plat
