/*
 * Moves a line's gathered text into its log file and into a limited copy for the window. Open
 * settles whether a file is used at all, and Flush then retries a file that would not open.
 */
#include "engine/line/LineLog.h"

#include <atomic>

#include "core/io/LogFile.h"
#include "platform/FileIo.h"

namespace {

std::atomic<int> openFailures{0};

} // namespace

int LineLogOpenFailures() {
    return openFailures;
}

void ResetLineLogOpenFailures() {
    openFailures = 0;
}

bool TLineLog::Open(const std::string& fileName) {
    fileName_ = fileName;
    writesFile_ = !fileName.empty();
    if (!writesFile_) return true;
    if (OpenLogFile(fileName_, file_)) {
        if (!KeepLogFilesOpen()) (void)file_.Close();
        return true;
    }
    // The count is shared by all lines: failures 1 to 11 still return true and leave the file to
    // Flush, while the twelfth turns it off for this line.
    if (++openFailures <= LineLogFailuresTolerated) return true;
    writesFile_ = false;
    return false;
}

void TLineLog::KeepInBacklog() {
    backlog_ += pending_;
    if (backlog_.size() <= LineLogBacklogLimit) return;
    size_t cut = backlog_.size() - LineLogBacklogLimit;
    // With 100 bytes too many and the next line end at offset 120, 121 bytes go. Without a line
    // end the whole backlog goes.
    size_t lineEnd = backlog_.find('\n', cut);
    backlog_.erase(0, lineEnd == std::string::npos ? backlog_.size() : lineEnd + 1);
}

void TLineLog::Flush() {
    if (pending_.empty()) return;
    if (writesFile_) {
        if (OpenLogFile(fileName_, file_)) {
            if (!backlog_.empty()) {
                (void)plat::WriteHandle(file_.get(), backlog_.data(), backlog_.size());
                backlog_.clear();
            }
            (void)plat::WriteHandle(file_.get(), pending_.data(), pending_.size());
            if (!KeepLogFilesOpen()) (void)file_.Close();
        } else {
            KeepInBacklog();
        }
    }
    {
        std::lock_guard lock(windowLock_);
        // Tested before appending, so the copy may exceed the limit until the next flush.
        if (windowText_.size() > WindowLogLimit) {
            windowText_.clear();
            truncated_ = true;
        }
        windowText_ += pending_;
    }
    pending_.clear();
}

void TLineLog::Close() {
    (void)file_.Close();
}

TLineLog::TWindowCopy TLineLog::WindowCopy() const {
    std::lock_guard lock(windowLock_);
    return {windowText_, truncated_};
}
