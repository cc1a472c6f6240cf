/*
 * Queues a masked line for each packet, then tries to write the whole queue to the log, oldest
 * first. One mutex guards the path and the queue, and is held during the writing, so lines from
 * several threads do not mix.
 */
#include "engine/emsi/EmsiTrace.h"

#include <mutex>
#include <vector>

#include "config/store/CfgStore.h"
#include "core/io/LogFile.h"
#include "core/text/PathUtil.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "engine/emsi/EmsiPacket.h"
#include "platform/File.h"

namespace {

struct TTrace {
    std::mutex Lock;
    std::string Path;
    std::vector<std::string> Waiting;
};

TTrace& Trace() {
    static TTrace trace;
    return trace;
}

} // namespace

void SetEmsiTracePath(std::string path) {
    std::lock_guard lock(Trace().Lock);
    Trace().Path = std::move(path);
}

void TraceEmsiPacket(bool received, std::string_view fields) {
    TTrace& t = Trace();
    std::string line = "= " + UnixTimeStr(UnixTimeLocal()) + (received ? " < " : " > ") + EmsiLogText(fields);
    std::lock_guard lock(t.Lock);
    t.Waiting.push_back(std::move(line));
    std::string path = t.Path.empty() ? MakeFullPath(GetLogsDir(), "r-emsi.log") : t.Path;
    size_t written = 0;
    // Stops at the first failure to keep the order. With three lines waiting and the second
    // failing, one is erased and two stay for the next call.
    for (; written < t.Waiting.size(); ++written) {
        plat::File handle;
        if (!OpenLogFile(path, handle) || !WriteLogLine(t.Waiting[written], handle)) break;
    }
    t.Waiting.erase(t.Waiting.begin(), t.Waiting.begin() + static_cast<std::ptrdiff_t>(written));
}
