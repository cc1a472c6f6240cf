#pragma once
// The two transfer logs all lines share: access_log, one line in the common web-server form per
// file received or sent, and agent_log, the remote's program name per file.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/ftn/FidoAddress.h"
#include "platform/File.h"

constexpr int CommonLogReceived = 0;
constexpr int CommonLogSent = 1;

class TCommonLog {
public:
    TCommonLog(std::string accessName, std::string agentName);

    void Log(const TFidoAddress& addr, std::string_view path, std::string_view agent, uint32_t size,
             int direction);

private:
    std::mutex lock_;
    std::string accessName_;
    std::string agentName_;
    plat::File access_;
    plat::File agent_;
};

// "%s - - [%s%.2d%.2d] \"%s /%s\" 200 %d": the address, the local time with its zone, PUT for a
// received and GET for a sent file, the path without ":" and with "/" for "\", lower-cased.
std::string AccessLogLine(const TFidoAddress& addr, std::string_view path, uint32_t size, int direction,
                          uint32_t utc, int32_t eastSeconds);

// Start-up: the names from the registry values resolved against the logs directory.
void InitCommonLog();
void DoneCommonLog();
// The one instance; before InitCommonLog one that writes nothing.
TCommonLog& CommonLog();
