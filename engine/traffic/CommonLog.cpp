/*
 * Turns one file transfer into a line for each of two shared logs. Log builds the access line from
 * address, path, size and direction, then appends it and the agent text under one lock.
 * InitCommonLog creates the shared object that CommonLog hands out, and DoneCommonLog destroys it,
 * so references taken earlier must not be used after that.
 */
#include "engine/traffic/CommonLog.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "config/ini/RegSwitches.h"
#include "config/store/CfgStore.h"
#include "core/io/LogFile.h"
#include "core/text/Format.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeUtil.h"
#include "platform/LocalTime.h"

namespace {

std::unique_ptr<TCommonLog> instance;

// An empty name switches that log off, and a log that cannot be opened loses the line without an
// error to the caller.
void WriteTo(const std::string& name, std::string_view line, plat::File& handle) {
    if (name.empty() || !OpenLogFile(name, handle)) return;
    (void)WriteLogLine(line, handle);
}

// "C:\In\A.ZIP" becomes "c/in/a.zip", and "/in/a.zip" becomes "in/a.zip".
std::string LogPath(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (c == ':') continue;
        out += c == '\\' ? '/' : c;
    }
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The request path of the line begins with its own "/".
    while (out.starts_with('/')) out.erase(0, 1);
    return out;
}

} // namespace

std::string AccessLogLine(const TFidoAddress& addr, std::string_view path, uint32_t size, int direction,
                          uint32_t utc, int32_t eastSeconds) {
    const TSystemTime t = UnixToSysTime(static_cast<uint32_t>(static_cast<int64_t>(utc) + eastSeconds));
    // Whole minutes without the sign: 19800 seconds give 330, printed as 0530.
    const int32_t offset = std::abs(eastSeconds) / 60;
    const std::string stamp = Format("%.2d/%s/%d:%.2d:%.2d:%.2d %s", t.Day, MonthName3(t.Month), t.Year,
                                     t.Hour, t.Minute, t.Second, eastSeconds > 0 ? "+" : "-");
    return Format("%s - - [%s%.2d%.2d] \"%s /%s\" 200 %d", FidoAddrStr(addr), stamp, offset / 60, offset % 60,
                  direction == CommonLogReceived ? "PUT" : "GET", LogPath(path), size);
}

TCommonLog::TCommonLog(std::string accessName, std::string agentName)
    : accessName_(std::move(accessName)), agentName_(std::move(agentName)) {}

void TCommonLog::Log(const TFidoAddress& addr, std::string_view path, std::string_view agent, uint32_t size,
                     int direction) {
    const uint32_t now = UnixTimeUtc();
    const std::string line = AccessLogLine(addr, path, size, direction, now, plat::LocalUtcOffset(now));
    // The line is formatted before locking; the lock keeps both handles to one thread at a time
    // and the two logs in the same order.
    std::lock_guard guard(lock_);
    WriteTo(accessName_, line, access_);
    WriteTo(agentName_, agent, agent_);
}

void InitCommonLog() {
    const std::string logs = GetLogsDir();
    auto resolve = [&](std::string_view value, std::string_view def) {
        return ResolvePath(logs, GetRegString(value, def));
    };
    instance = std::make_unique<TCommonLog>(resolve(RegSwitch::AccessLog, RegSwitch::AccessLogDefault),
                                            resolve(RegSwitch::AgentLog, RegSwitch::AgentLogDefault));
}

void DoneCommonLog() {
    instance.reset();
}

TCommonLog& CommonLog() {
    // Both names are empty, so WriteTo returns before opening anything; this also serves callers
    // after DoneCommonLog.
    static TCommonLog silent({}, {});
    return instance ? *instance : silent;
}
