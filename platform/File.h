#pragma once
// An open file with one owner: the one opener of files by path (every stream and file routine
// comes here), mapping the design's open request to open(2) once. Closing is the destructor; a
// file opened delete-on-close is unlinked then, when its name still names the file that was
// opened, so that a file made since under the same name is spared.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/FileOpen.h"
#include "platform/UniqueFd.h"

namespace plat {

class File {
public:
    File() = default;
    // Invalid with the last error set on failure; CreateNew on an existing file gives
    // ErrorFileExists. A new file's last name component must pass IsValidFileName.
    static File Open(const std::string& path, const FileOpenRequest& request);
    // Opens, as its new owner, a lock file (delete-on-close, marked by WriteLockOwnerMark) whose
    // owner was killed: no one holds its flock, its name still names it and it holds the mark. A
    // file of another program, or one in use, is left alone and gives ErrorFileExists.
    static File TakeOverLeftLock(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { (void)Close(); }

    [[nodiscard]] Handle get() const { return fd_.get(); }
    [[nodiscard]] bool valid() const { return fd_.valid(); }
    explicit operator bool() const { return valid(); }

    // Closes now (unlinking a delete-on-close file); false with the last error set when the
    // close failed.
    bool Close();
    // Gives up the descriptor without closing or unlinking.
    [[nodiscard]] Handle release();
    // path names this open file, not another one made since under that name.
    [[nodiscard]] bool IsNamedBy(const std::string& path) const;

private:
    // The temporary-file maker opens its file itself, name and descriptor in one step.
    friend File CreateTempFile(const std::string& dir, const std::string& prefix, std::string& name);
    explicit File(UniqueFd fd) : fd_(std::move(fd)) {}
    void TakeFrom(File& other);

    UniqueFd fd_;
    std::string unlinkPath_; // empty unless delete-on-close
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Writes this process's mark (its id and the program's name) into a new lock file, as Unix
// mailers mark their busy flags; false with the last error set when the write failed.
bool WriteLockOwnerMark(const File& file);

// The design's opener: File::Open.
File OpenFile(const std::string& path, const FileOpenRequest& request);

} // namespace plat
