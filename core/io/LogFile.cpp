/*
 * Appends lines to a log file through a plat::File that the caller keeps. While the shared atomic
 * option is off, OpenLogFile must come before each WriteLogLine, because the write closes the
 * handle; with it on, the open handle is reused.
 */
#include "core/io/LogFile.h"

#include <atomic>

#include "core/io/FileStreams.h"
#include "core/text/GlobalFail.h"
#include "platform/FileIo.h"

namespace {

std::atomic<bool> keepLogFilesOpen{false};

} // namespace

void SetKeepLogFilesOpen(bool keep) {
    keepLogFilesOpen = keep;
}
bool KeepLogFilesOpen() {
    return keepLogFilesOpen;
}

bool OpenLogFile(const std::string& name, plat::File& handle) {
    if (handle) {
        if (!KeepLogFilesOpen()) GlobalFail("Log %s is already opened, Handle = %d", name, handle.get());
        return true;
    }
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::OpenAlways;
    request.Append = true;
    request.Permissions = 0644;
    handle = OpenRequestMkDir(name, request);
    return handle.valid();
}

bool WriteLogLine(std::string_view line, plat::File& handle) {
    if (!handle) return false;
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line).append("\r\n");
    bool written = plat::WriteHandle(handle.get(), text.data(), text.size());
    // The result of the close is dropped, so the return value speaks for the write alone.
    if (!KeepLogFilesOpen()) (void)handle.Close();
    return written;
}
