#pragma once
// The Windows error codes that the program compares and prints, produced from errno.

#include <cstdint>
#include <string>

namespace plat {

constexpr uint32_t ErrorSuccess = 0;
constexpr uint32_t ErrorFileNotFound = 2;
constexpr uint32_t ErrorPathNotFound = 3;
constexpr uint32_t ErrorTooManyOpenFiles = 4;
constexpr uint32_t ErrorAccessDenied = 5;
constexpr uint32_t ErrorInvalidHandle = 6;
constexpr uint32_t ErrorNotEnoughMemory = 8;
constexpr uint32_t ErrorNotReady = 21;
constexpr uint32_t ErrorWriteFault = 29;
constexpr uint32_t ErrorReadFault = 30;
constexpr uint32_t ErrorSharingViolation = 32;
constexpr uint32_t ErrorLockViolation = 33;
constexpr uint32_t ErrorHandleEof = 38;
constexpr uint32_t ErrorNotSupported = 50;
constexpr uint32_t ErrorFileExists = 80;
constexpr uint32_t ErrorInvalidParameter = 87;
constexpr uint32_t ErrorBrokenPipe = 109;
constexpr uint32_t ErrorDiskFull = 112;
constexpr uint32_t ErrorInvalidName = 123;
constexpr uint32_t ErrorDirNotEmpty = 145;
constexpr uint32_t ErrorBusy = 170;
constexpr uint32_t ErrorAlreadyExists = 183;
constexpr uint32_t ErrorFilenameExcedRange = 206;
constexpr uint32_t ErrorDirectory = 267;
constexpr uint32_t ErrorOperationAborted = 995;
constexpr uint32_t ErrorIoPending = 997;
constexpr uint32_t ErrorNoMoreFiles = 18;
// A stored file that is no regular file (a FIFO, a device, a directory) or is too large to read.
constexpr uint32_t ErrorNotRegularFile = 222;
constexpr uint32_t ErrorFileTooLarge = 223;
constexpr uint32_t ErrorTimeout = 1460;

uint32_t WinErrorFromErrno(int err);

// The calling thread's last error, as GetLastError gave it: set explicitly, or taken from errno
// by the routine that failed.
uint32_t LastError();
void SetLastError(uint32_t code);
// Records errno of a failed call as the thread's last error and returns false, for one-line use.
bool FailWithErrno();

// The system's message for a code, without trailing blanks, control characters and full stops.
std::string SystemErrorText(uint32_t code);

} // namespace plat
