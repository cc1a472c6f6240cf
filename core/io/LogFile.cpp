#include "core/io/LogFile.h"

#include <atomic>

#include "core/io/FileStreams.h"
#include "core/base/GlobalFail.h"
#include "platform/FileIo.h"

namespace {

std::atomic<bool> keepLogFilesOpen{false};

bool IsOpen(plat::Handle h) {
    return h >= 0;
}

} // namespace

void SetKeepLogFilesOpen(bool keep) {
    keepLogFilesOpen = keep;
}
bool KeepLogFilesOpen() {
    return keepLogFilesOpen;
}

bool OpenLogFile(const std::string& name, plat::Handle& handle) {
    if (IsOpen(handle)) {
        if (!KeepLogFilesOpen()) GlobalFail("Log %s is already opened, Handle = %d", name, handle);
        return true;
    }
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::OpenAlways;
    request.Append = true;
    request.Permissions = 0644;
    handle = OpenRequestMkDir(name, request).release();
    return IsOpen(handle);
}

bool WriteLogLine(std::string_view line, plat::Handle& handle) {
    if (!IsOpen(handle)) return false;
    std::string text;
    text.reserve(line.size() + 2);
    text.append(line).append("\r\n");
    bool written = plat::WriteHandle(handle, text.data(), text.size());
    if (!KeepLogFilesOpen()) {
        plat::CloseHandle(handle);
        handle = plat::InvalidHandle;
    }
    return written;
}
