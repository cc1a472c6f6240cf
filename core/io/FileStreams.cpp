/*
 * Opens files by mode bits and wraps them in a TDosStream that owns the handle. The MkDir forms
 * share OpenRequestMkDir, which creates a missing directory and repeats the open once; the plain
 * forms fail straight away.
 */
#include "core/io/FileStreams.h"

#include "core/io/Files.h"
#include "core/text/GlobalFail.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace {

// The stream refuses what the file routines would turn into a marker file.
void CheckStreamMode(const std::string& name, uint16_t mode) {
    if (mode & (FmMarker | FmDeleteOnClose)) GlobalFail("_CreateFile: Invalid mode opening %s", name);
}

// Creates the missing directories of name's parent; true when they were missing and now exist.
bool CreateMissingParent(const std::string& name) {
    size_t slash = name.rfind('/');
    // Without a slash, or with only the root above, there is no parent to create.
    if (slash == std::string::npos || slash == 0) return false;
    std::string parent = name.substr(0, slash);
    // Only "not found" goes on. If the directory exists, the file itself was missing and a second
    // try would fail the same way.
    if (plat::DirectoryState(parent) != 0) return false;
    return plat::MakeDirectories(parent);
}

bool PathMissing(uint32_t error) {
    return error == plat::ErrorFileNotFound || error == plat::ErrorPathNotFound;
}

} // namespace

// A failure looks like end of file to the caller, so read loops stop in both cases.
size_t TDosStream::Read(void* buf, size_t count) {
    int64_t n = plat::ReadHandle(file_.get(), buf, count);
    return n < 0 ? 0 : static_cast<size_t>(n);
}

// All or nothing: a failed write returns 0 even if part of the data went out.
size_t TDosStream::Write(const void* buf, size_t count) {
    return plat::WriteHandle(file_.get(), buf, count) ? count : 0;
}

int64_t TDosStream::Seek(int64_t offset, TSeekOrigin origin) {
    return plat::SeekHandle(file_.get(), offset, static_cast<int>(origin));
}

bool TDosStream::Truncate() {
    // The cut needs the position as the new length; a negative one means the seek failed, and the
    // file is left alone.
    int64_t pos = GetPos();
    return pos >= 0 && plat::TruncateHandle(file_.get(), pos);
}

std::unique_ptr<TDosStream> OpenFileStream(const std::string& name, uint16_t mode) {
    CheckStreamMode(name, mode);
    // Clears what an earlier call left, so an error seen afterwards is not a stale one.
    plat::SetLastError(plat::ErrorSuccess);
    plat::File file = plat::OpenFile(name, FileOpenRequestOfMode(mode));
    if (!file) return nullptr;
    return std::make_unique<TDosStream>(std::move(file));
}

plat::File OpenRequestMkDir(const std::string& name, const plat::FileOpenRequest& request) {
    plat::File file = plat::OpenFile(name, request);
    // The error is read before CreateMissingParent makes its own system calls, which could replace
    // it.
    if (!file && PathMissing(plat::LastError()) && CreateMissingParent(name))
        file = plat::OpenFile(name, request);
    return file;
}

plat::File OpenFileMkDir(const std::string& name, uint16_t mode) {
    CheckStreamMode(name, mode);
    return OpenRequestMkDir(name, FileOpenRequestOfMode(mode));
}

std::unique_ptr<TDosStream> OpenFileStreamMkDir(const std::string& name, uint16_t mode) {
    plat::File file = OpenFileMkDir(name, mode);
    if (!file) return nullptr;
    return std::make_unique<TDosStream>(std::move(file));
}

std::unique_ptr<TDosStream> OpenReadStream(const std::string& name) {
    return OpenFileStream(name, FmRead);
}

std::unique_ptr<TDosStream> CreateWriteStream(const std::string& name) {
    // FmCreate implies write access, so no FmWrite is needed.
    return OpenFileStream(name, FmCreate);
}

int64_t FileSeekEnd(plat::Handle h) {
    // Origin 2 is the end of the file, so the position returned is also its size.
    return plat::SeekHandle(h, 0, 2);
}
