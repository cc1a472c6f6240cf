/*
 * Turns mode bits into POSIX open flags, opens the path and wraps the descriptor in a TDosStream
 * that owns it. The MkDir forms try the open first, create the parent directories only when the
 * error says something is missing, and then retry once. An ordinary failure comes back as a null
 * stream or a negative handle, with the reason in the platform's last error; an unsupported mode
 * raises the internal error.
 */
#include "core/FileStreams.h"

#include <fcntl.h>

#include <filesystem>
#include <system_error>

#include "core/GlobalFail.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace {

constexpr uint16_t ModeRead = 0x0001;
constexpr uint16_t ModeWrite = 0x0002;
constexpr uint16_t ModeMarker = 0x0004;
constexpr uint16_t ModeCreateNew = 0x0008;
constexpr uint16_t ModeCreateAlways = 0x0010;
constexpr uint16_t ModeExisting = 0x0020;
constexpr uint16_t ModeDeleteOnClose = 0x0800;

// The access and creation part of the file layer's mode bits, until that layer's opener is
// shared: sharing does not exist here and the hint bits change nothing.
int OpenFlagsOfModeBits(const std::string& name, uint16_t mode) {
    if (mode & (ModeMarker | ModeDeleteOnClose)) GlobalFail("_CreateFile: Invalid mode opening %s", name);
    // Either create bit implies writing, so CreateWriteStream, which passes ModeCreateAlways
    // alone, ends up with O_WRONLY | O_CREAT | O_TRUNC.
    bool write = (mode & (ModeWrite | ModeCreateNew | ModeCreateAlways)) != 0;
    bool read = (mode & ModeRead) != 0;
    int flags = read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    // ModeExisting switches off creation and truncation even when a create bit is set.
    if (write && !(mode & ModeExisting)) {
        bool createNew = (mode & ModeCreateNew) != 0;
        bool createAlways = (mode & ModeCreateAlways) != 0;
        // Both create bits together mean truncating a file that must already exist, hence no
        // O_CREAT. With neither bit, a missing file is created and an existing one keeps its
        // contents.
        if (createNew && createAlways)
            flags |= O_TRUNC;
        else if (createNew)
            flags |= O_CREAT | O_EXCL;
        else if (createAlways)
            flags |= O_CREAT | O_TRUNC;
        else
            flags |= O_CREAT;
    }
    return flags;
}

void FailWithErrorCode(const std::error_code& ec) {
    // Replaces the error of the failed open, so the caller learns why the directory could not be
    // made.
    plat::SetLastError(plat::WinErrorFromErrno(ec.value()));
}

// Creates the missing directories of name's parent; true when they were missing and now exist.
bool CreateMissingParent(const std::string& name) {
    std::filesystem::path parent = std::filesystem::path(name).parent_path();
    std::error_code ec;
    if (parent.empty() || std::filesystem::exists(parent, ec)) return false;
    // create_directories also returns false when it made nothing new, so the second test accepts a
    // directory that someone else created in the meantime.
    if (std::filesystem::create_directories(parent, ec) || std::filesystem::is_directory(parent, ec))
        return true;
    FailWithErrorCode(ec);
    return false;
}

bool PathMissing(uint32_t error) {
    return error == plat::ErrorFileNotFound || error == plat::ErrorPathNotFound;
}

} // namespace

TDosStream::~TDosStream() {
    if (OwnsHandle && Handle >= 0) plat::CloseHandle(Handle);
}

size_t TDosStream::Read(void* buf, size_t count) {
    // End of file and a read error both give 0; the caller cannot tell them apart from the count.
    int64_t n = plat::ReadHandle(Handle, buf, count);
    return n < 0 ? 0 : static_cast<size_t>(n);
}

size_t TDosStream::Write(const void* buf, size_t count) {
    // The result is count or 0, not a partial count.
    return plat::WriteHandle(Handle, buf, count) ? count : 0;
}

int64_t TDosStream::Seek(int64_t offset, TSeekOrigin origin) {
    return plat::SeekHandle(Handle, offset, static_cast<int>(origin));
}

bool TDosStream::Truncate() {
    // The cut is made at the current position. If that cannot be found, the file is left alone.
    int64_t pos = GetPos();
    return pos >= 0 && plat::TruncateHandle(Handle, pos);
}

std::unique_ptr<TDosStream> OpenFileStream(const std::string& name, uint16_t mode) {
    // Cleared first, so an error left by an earlier call is not taken for this one's.
    plat::SetLastError(plat::ErrorSuccess);
    plat::Handle h = plat::OpenPath(name, OpenFlagsOfModeBits(name, mode));
    if (h < 0) return nullptr;
    return std::make_unique<TDosStream>(h, true);
}

plat::Handle OpenPathMkDir(const std::string& name, int openFlags) {
    plat::Handle h = plat::OpenPath(name, openFlags);
    if (h < 0 && PathMissing(plat::LastError()) && CreateMissingParent(name))
        h = plat::OpenPath(name, openFlags);
    return h;
}

plat::Handle OpenFileMkDir(const std::string& name, uint16_t mode) {
    return OpenPathMkDir(name, OpenFlagsOfModeBits(name, mode));
}

std::unique_ptr<TDosStream> OpenFileStreamMkDir(const std::string& name, uint16_t mode) {
    plat::Handle h = OpenFileMkDir(name, mode);
    if (h < 0) return nullptr;
    return std::make_unique<TDosStream>(h, true);
}

std::unique_ptr<TDosStream> OpenReadStream(const std::string& name) {
    return OpenFileStream(name, ModeRead);
}

std::unique_ptr<TDosStream> CreateWriteStream(const std::string& name) {
    return OpenFileStream(name, ModeCreateAlways);
}

int64_t FileSeekEnd(plat::Handle h) {
    return plat::SeekHandle(h, 0, 2);
}

