/*
 * Wraps descriptor calls so that their failures land in the thread's last error. ReadHandle and
 * WriteHandle go on through short transfers and interrupted calls until all bytes have moved,
 * while ReadOnce returns what a single read delivers. FileWriteTime works on a path instead of a
 * descriptor.
 */
#include "platform/FileIo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace plat {

int64_t ReadHandle(Handle h, void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(h, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            // Bytes already read are not reported: an error after 4096 good bytes still gives -1,
            // with the file position moved.
            FailWithErrno();
            return -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
}

int64_t ReadOnce(Handle h, void* buf, size_t n) {
    for (;;) {
        ssize_t r = ::read(h, buf, n);
        // Zero is a result too: the end of the file, or an n of 0.
        if (r >= 0) return static_cast<int64_t>(r);
        if (errno != EINTR) {
            FailWithErrno();
            return -1;
        }
    }
}

bool WriteHandle(Handle h, const void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(h, static_cast<const char*>(buf) + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return FailWithErrno();
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

int64_t SeekHandle(Handle h, int64_t offset, int whence) {
    static constexpr int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    // whence indexes the table, so its range is checked first.
    if (whence < 0 || whence > 2) {
        SetLastError(ErrorInvalidParameter);
        return -1;
    }
    off_t r = ::lseek(h, offset, whences[whence]);
    if (r < 0) FailWithErrno();
    return r;
}

int64_t HandleSize(Handle h) {
    struct stat st {};
    if (::fstat(h, &st) != 0) {
        FailWithErrno();
        return -1;
    }
    return st.st_size;
}

bool TruncateHandle(Handle h, int64_t size) {
    return ::ftruncate(h, size) == 0 || FailWithErrno();
}

bool SyncHandle(Handle h) {
    return ::fsync(h) == 0 || FailWithErrno();
}

} // namespace plat

namespace plat {

bool FileWriteTime(const std::string& path, uint64_t& fileTime) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FailWithErrno();
    // The 11644473600 seconds from 1601 to 1970 in 100 ns units; a file written 1.5 s after 1970
    // began gives 116444736015000000.
    constexpr uint64_t unixEpochIn1601 = 116444736000000000ull;
    fileTime =
        unixEpochIn1601 + uint64_t(st.st_mtim.tv_sec) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100;
    return true;
}

} // namespace plat
