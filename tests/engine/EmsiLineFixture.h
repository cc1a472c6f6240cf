#pragma once
// A TCP/IP line put straight into the EMSI handshake, as the handshake stage leaves it: the
// station of the daemon, a password list, a poll of the called node when calling, and a clock
// setter that only records.

// The engine's tests reach its private headers.
#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>

#include "config/records/DaemonRecs.h"
#include "config/records/NodeRecs.h"
#include "engine/emsi/EmsiPacket.h"
#include "engine/line/LineServices.h"
#include "engine/remote/ClockSync.h"
#include "tests/engine/LineFixture.h"
#include "tests/support/Holds.h"

// The polls registry of a calling line: one poll of one node.
class TOnePoll : public TLinePolls {
public:
    std::string Address;
    std::string PollAddress(const TFidoPoll&) override { return Address; }
};

class EmsiLineTest : public LineTest {
protected:
    static constexpr const char* OurAddress = "2:5020/2";
    static constexpr const char* RemoteAddress = "2:5020/1";

    void SetUp() override;
    void TearDown() override;

    void AddPassword(const std::string& address, const std::string& password);
    // The line on port, in the first EMSI state of its role. Its waits let virtual time pass, or
    // with a real peer real time, at most a fifth of a second at once.
    TMailerThread* EmsiLine(std::unique_ptr<TPort> port, bool calling, bool realTime = false);
    // Steps until the next state is one where EMSI has ended: the session setup or an abort.
    TMailerState StepToEnd(TMailerThread& line, int bound = 200);
    static std::string Log(TMailerThread& line) { return line.LineLog().WindowCopy().Text; }

    // The remote's EMSI_DAT as it goes on the wire.
    static TEmsiOutData RemoteData(const std::string& password);
    static std::string Packet(const TEmsiOutData& data);

    TOnePoll Polls;
    int pollToken_ = 0;
    std::optional<uint32_t> ClockSetTo;
};
