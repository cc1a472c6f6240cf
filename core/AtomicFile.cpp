/*
 * Reads whole files into memory and replaces files by way of a temporary one. A replacement
 * resolves the target, creates the temporary file beside it, then sets the mode, writes, syncs,
 * closes and renames. The ok flag carries the first failure past the remaining steps to the
 * cleanup, so its error text is the one reported.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>

#include <filesystem>
#include <random>

#include "core/Format.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace fs = std::filesystem;

namespace {

constexpr auto OwnerOnlyPerms = fs::perms::owner_read | fs::perms::owner_write;
constexpr int TempNameTries = 16;

// Call it straight after the failing call, before another system call can change the last error.
std::string LastErrorText() {
    return plat::SystemErrorText(plat::LastError());
}

// Renaming onto a symbolic link would replace the link itself, so the file behind it is looked up
// first.
fs::path ResolveTarget(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

// The temporary file shares the target's directory because a rename cannot cross file systems. For
// "a.cfg" the name looks like ".a.cfg.1f3b.tmp". O_EXCL refuses a name already taken, and only
// that error leads to another try; any other is returned at once.
plat::Handle CreateTempBeside(const fs::path& target, fs::path& tempPath) {
    std::random_device random;
    for (int i = 0; i < TempNameTries; ++i) {
        tempPath = target.parent_path() / Format(".%s.%x.tmp", target.filename().string(), random());
        plat::Handle h = plat::OpenPath(tempPath.string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (h >= 0 || plat::LastError() != plat::ErrorFileExists) return h;
    }
    return plat::InvalidHandle;
}

// Syncing the directory makes the rename itself last through a crash, not just the file's
// contents.
void SyncDirectory(const fs::path& dir) {
    plat::Handle h = plat::OpenPath(dir.string(), O_RDONLY | O_DIRECTORY);
    if (h < 0) return; // the rename is done; a directory that cannot be synced loses nothing yet
    (void)plat::SyncHandle(h);
    (void)plat::CloseHandle(h);
}

} // namespace

TFileContents ReadWholeFile(const std::string& path) {
    TFileContents result;
    plat::Handle h = plat::OpenPath(path, O_RDONLY);
    if (h < 0) {
        uint32_t code = plat::LastError();
        // A file that does not exist is no failure: the result keeps its default status Missing
        // and an empty Error.
        if (code == plat::ErrorFileNotFound || code == plat::ErrorPathNotFound) return result;
        result.Status = TFileReadStatus::Failed;
        result.Error = plat::SystemErrorText(code);
        return result;
    }
    int64_t size = plat::HandleSize(h);
    result.Status = TFileReadStatus::Read;
    if (size > 0) {
        result.Bytes.resize(static_cast<size_t>(size));
        int64_t got = plat::ReadHandle(h, result.Bytes.data(), result.Bytes.size());
        if (got < 0) {
            result.Status = TFileReadStatus::Failed;
            result.Error = LastErrorText();
        } else {
            // The read may give fewer bytes than the size promised, so the buffer is cut to what
            // arrived.
            result.Bytes.resize(static_cast<size_t>(got));
        }
    } else if (size < 0) {
        result.Status = TFileReadStatus::Failed;
        result.Error = LastErrorText();
    }
    (void)plat::CloseHandle(h);
    return result;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, TReplaceMode mode,
                           std::string& error) {
    fs::path target = ResolveTarget(path);
    // A bare name such as "a.cfg" has no parent path; "./a.cfg" gives SyncDirectory a directory it
    // can open.
    if (target.parent_path().empty()) target = fs::path(".") / target;
    fs::path tempPath;
    plat::Handle h = CreateTempBeside(target, tempPath);
    if (h < 0) {
        error = LastErrorText();
        return false;
    }
    std::error_code ec;
    bool ok = true;
    if (mode == TReplaceMode::KeepMode) {
        std::error_code missing;
        fs::file_status old = fs::status(target, missing);
        // Uses its own error code so that an absent old file does not count as a failure; the new
        // file then keeps the 0600 it was created with.
        if (!missing && fs::exists(old)) fs::permissions(tempPath, old.permissions(), ec);
    } else {
        fs::permissions(tempPath, OwnerOnlyPerms, ec);
    }
    if (ec) {
        error = ec.message();
        ok = false;
    }
    // The mode is already set before the first byte is written, and the sync comes before the
    // rename so that the final name never refers to data still unwritten.
    if (ok && !(plat::WriteHandle(h, bytes.data(), bytes.size()) && plat::SyncHandle(h))) {
        error = LastErrorText();
        ok = false;
    }
    // The handle is closed even after a failure, but a close error is reported only if nothing
    // failed earlier.
    if (!plat::CloseHandle(h) && ok) {
        (void)plat::FailWithErrno();
        error = LastErrorText();
        ok = false;
    }
    if (ok) {
        fs::rename(tempPath, target, ec);
        if (ec) {
            error = ec.message();
            ok = false;
        }
    }
    if (!ok) {
        fs::remove(tempPath, ec);
        return false;
    }
    SyncDirectory(target.parent_path());
    return true;
}
