/*
 * Answers come from gethostname, the /proc/self/exe link and the environment, read afresh at each
 * call.
 */
#include "platform/SystemInfo.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

std::string HostName() {
    // The zeroed last byte is not offered to gethostname, so a name cut short still ends in NUL.
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink adds no NUL and cuts silently, so a result that fills the buffer counts as
    // unreadable.
    if (n <= 0 || size_t(n) >= sizeof buf) return "/proc/self/exe";
    return std::string(buf, size_t(n));
}

std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf) return {};
    std::string path(buf, size_t(n));
    size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DataHomeDir() {
    // An empty XDG_DATA_HOME counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kelvo";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/kelvo";
}

} // namespace plat
