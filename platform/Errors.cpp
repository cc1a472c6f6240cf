/*
 * Keeps a last error for each thread as a pair, a Windows code and the errno it came from, and
 * turns codes into text. FailWithErrno fills both halves through the table, while SetLastError
 * sets the code and clears the errno. SystemErrorText reads the pair back, so a message is most
 * exact while the code asked about is still the thread's last error.
 */
#include "platform/Errors.h"

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

thread_local uint32_t lastError = 0;
// The errno behind lastError: several errno values share one Windows code, and the text should
// name the real cause ("Is a directory", not "Permission denied").
thread_local int lastErrno = 0;

struct ErrnoCode {
    int err;
    uint32_t code;
};

// Searched from the top in both directions, so the order counts: when a code has no errno at hand
// the first row with it wins, and ErrorAccessDenied (5) reads as EACCES, not EPERM.
constexpr ErrnoCode errnoCodes[] = {
    {0, ErrorSuccess},
    {ENOENT, ErrorFileNotFound},
    {ENOTDIR, ErrorPathNotFound},
    {EMFILE, ErrorTooManyOpenFiles},
    {ENFILE, ErrorTooManyOpenFiles},
    {EACCES, ErrorAccessDenied},
    {EPERM, ErrorAccessDenied},
    {EROFS, ErrorAccessDenied},
    {EISDIR, ErrorAccessDenied},
    {EBADF, ErrorInvalidHandle},
    {ENOMEM, ErrorNotEnoughMemory},
    {EIO, ErrorReadFault},
    {EBUSY, ErrorBusy},
    {ETXTBSY, ErrorSharingViolation},
    {EWOULDBLOCK, ErrorLockViolation},
    {EEXIST, ErrorAlreadyExists},
    {EINVAL, ErrorInvalidParameter},
    {EPIPE, ErrorBrokenPipe},
    {ENOSPC, ErrorDiskFull},
    {EDQUOT, ErrorDiskFull},
    {ENAMETOOLONG, ErrorFilenameExcedRange},
    {ENOTEMPTY, ErrorDirNotEmpty},
    {ENOTSUP, ErrorNotSupported},
    {ECANCELED, ErrorOperationAborted},
    {ETIMEDOUT, ErrorTimeout},
    {ELOOP, ErrorInvalidName},
};

} // namespace

uint32_t WinErrorFromErrno(int err) {
    for (const ErrnoCode& e : errnoCodes)
        if (e.err == err) return e.code;
    // Unknown errno values keep their number above the Windows range, so they stay distinct.
    return 0x20000000u + static_cast<uint32_t>(err);
}

uint32_t LastError() {
    return lastError;
}
void SetLastError(uint32_t code) {
    lastError = code;
    lastErrno = 0;
}

bool FailWithErrno() {
    lastErrno = errno;
    lastError = WinErrorFromErrno(lastErrno);
    return false;
}

std::string SystemErrorText(uint32_t code) {
    int err = -1;
    if (code == lastError && lastErrno != 0) {
        err = lastErrno;
    } else if (code >= 0x20000000u) {
        // Undoes the offset of WinErrorFromErrno: 0x20000047 gives errno 71.
        err = static_cast<int>(code - 0x20000000u);
    } else {
        for (const ErrnoCode& e : errnoCodes)
            if (e.code == code) {
                err = e.err;
                break;
            }
    }
    std::string text;
    // The fixed texts come before strerror and win even when the errno is known: ETXTBSY gives the
    // sharing text.
    if (code == ErrorSuccess)
        text = "The operation completed successfully";
    else if (code == ErrorSharingViolation)
        text = "The file is in use by another process";
    else if (code == ErrorHandleEof)
        text = "Reached the end of the file";
    else if (code == ErrorNoMoreFiles)
        text = "There are no more files";
    else if (code == ErrorNotRegularFile)
        text = "Not a regular file";
    else if (code == ErrorFileTooLarge)
        text = "The file is larger than a stored file may be";
    else if (code == ErrorDirectory)
        text = "The directory name is invalid";
    else if (code == ErrorIoPending)
        text = "Overlapped I/O operation is in progress";
    else if (err >= 0)
        text = std::strerror(err);
    else
        text = "Unknown error " + std::to_string(code);
    // Cut before trimming, so that a blank or full stop left at the end by the cut goes too.
    if (text.size() > 256) text.resize(256);
    // The cast keeps bytes above 127, which are negative in a signed char, from counting as
    // control characters.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace plat
