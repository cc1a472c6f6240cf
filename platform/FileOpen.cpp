/*
 * Answers questions about files by path or descriptor, reducing struct stat to the fields of
 * FileStatus, and holds the rule for valid names. The path functions use stat, so a dangling link
 * counts as missing.
 */
#include "platform/FileOpen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"
#include "platform/File.h"

namespace plat {
namespace {

void FillStatus(const struct stat& st, FileStatus& status) {
    status.IsDirectory = S_ISDIR(st.st_mode);
    status.IsRegular = S_ISREG(st.st_mode);
    // Looks at the owner's write bit alone, whoever asks: mode 0444 is read-only, 0644 is not.
    status.ReadOnly = (st.st_mode & S_IWUSR) == 0;
    status.Size = st.st_size;
    status.WriteTime = st.st_mtim.tv_sec;
}

} // namespace

bool IsValidFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Bytes above 127 pass, so UTF-8 names are accepted; the cast keeps them from comparing as
    // negative and below 32.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 0x7F ||
            std::string_view("<>:\"|?*/\\").find(c) != std::string_view::npos)
            return false;
    return true;
}

File OpenFile(const std::string& path, const FileOpenRequest& request) {
    return File::Open(path, request);
}

bool StatPath(const std::string& path, FileStatus& status) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    FillStatus(st, status);
    return true;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StatHandle(Handle h, FileStatus& status) {
    struct stat st {};
    if (::fstat(h, &st) != 0) return FailWithErrno();
    FillStatus(st, status);
    return true;
}

bool SetFileWriteTime(Handle h, int64_t unixSeconds) {
    // UTIME_OMIT stands in the access time's slot; the write time gets whole seconds.
    timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
    return ::futimens(h, times) == 0 || FailWithErrno();
}

} // namespace plat
