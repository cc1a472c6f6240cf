#pragma once
// A receiver on one end of a socket pair with its file callbacks kept in memory and its events
// recorded, for the FTS-0001 tests.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocols/FTS1.h"
#include "tests/core/FailingStream.h"
#include "tests/support/ports/FdPort.h"

// Answers the address and password checks as told and keeps every event with its text.
class TRecordingEvents : public TProtocolEvents {
public:
    std::vector<std::pair<TProtocolEvent, std::string>> Events;
    std::string AddressAnswer;
    std::string PasswordAnswer = "accepted";

    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;
    // The text of the first event of that kind; "-" when there was none.
    std::string TextOf(TProtocolEvent event) const;
};

struct TReceivedFile {
    std::string Data;
    uint32_t FileTime = 0;
    TReceiveDisposition Disposition = TReceiveDisposition::Complete;
};

class TFts1Receiver {
public:
    TFts1Receiver();
    explicit TFts1Receiver(TSocketPairPort line);

    void Start();

    TSocketPairPort Line;
    std::unique_ptr<TFTS1Protocol> Protocol;
    TRecordingEvents Events;
    TMakeStream MakeStream = MemoryStreamOf;
    // In the order they finished.
    std::vector<std::pair<std::string, TReceivedFile>> Files;
};
