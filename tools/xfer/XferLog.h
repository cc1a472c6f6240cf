#pragma once
// The harness's event handler: answers the protocol's checks from the command line and writes the
// protocol's log events, one line each, to the --log file.

#include <optional>
#include <string>

#include "platform/File.h"
#include "protocols/ProtocolEvents.h"
#include "tools/xfer/XferOptions.h"

class TXferLog : public TProtocolEvents {
public:
    explicit TXferLog(const TXferOptions& options);
    TXferLog(const TXferLog&) = delete;
    TXferLog& operator=(const TXferLog&) = delete;

    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;
    // A line of the harness itself; nothing without --log.
    void Line(const std::string& text);

    // An address or password check answered with a refusal.
    bool ChecksFailed = false;

private:
    std::string CheckAddress(const std::string& address);
    std::string CheckPassword(const std::string& password);

    const TXferOptions& options_;
    plat::File handle_;
};
