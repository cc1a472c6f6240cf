// The session stage one step at a time on a memory port: the protocol that the agreed choice
// creates and the batch order of the roles, the YooHoo exchange's resends, and the end of the
// session with its binary log record.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/MessageIds.h"
#include "core/text/TimeUtil.h"
#include "engine/session/BinaryLog.h"
#include "engine/traffic/SessionTraffic.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/session/StandInPoll.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

class CalledNode : public TLinePolls {
public:
    std::string PollAddress(const TFidoPoll&) override { return "2:5020/2"; }
};
CalledNode calledNode;

// A protocol that ends each pass at its first step and records what each pass was given.
class TPassRecorder : public TBaseProtocol {
public:
    TPassRecorder(TPort& port, bool biDir, TProtocolId id, std::string& passes)
        : TBaseProtocol(port), biDir_(biDir), passes_(passes) {
        Id = id;
    }
    void Cancel() override {}
    uint32_t WaitTime() override { return WaitUnlimited; }
    void Start(TAcceptFileFn accept, TFinishReceiveFn, TGetNextFileFn getNext, TFinishSendFn) override {
        passes_ += std::string(accept ? "R" : "") + (getNext ? "S" : "") + " ";
    }
    void GetStateText(std::string& text) override { text = "recorder"; }
    void ReportTraf(uint32_t, uint32_t) override {}
    bool IsBiDir() override { return biDir_; }
    bool NextStep() override { return true; }

private:
    bool biDir_;
    std::string& passes_;
};

std::string YooHooFrameOf(const std::string& address, uint16_t caps) {
    return TYooHooPacket::Frame(TYooHooPacket::Build("Remote", "Remote Sysop", address, "", caps));
}

} // namespace

class SessionStatesTest : public LineTest {
protected:
    TMailerThread* Line(bool calling, TMemoryPort** port) {
        auto handOver = std::make_unique<TNewIpLineData>();
        handOver->TcpPort = 24554;
        handOver->ProtCore = 2;
        if (calling) {
            LineServices().Polls = &calledNode;
            handOver->Poll = StandInPoll();
        }
        auto memory = std::make_unique<TMemoryPort>();
        *port = memory.get();
        TMailerThread* line = MakeMailerThread(std::move(memory), 0, std::move(handOver));
        line->Waiter = [](std::span<const TWaitHandle>, int32_t) -> uint32_t {
            TickCounter += 20;
            return WAIT_TIMEOUT;
        };
        EXPECT_TRUE(line->SessionSetup());
        return line;
    }
    std::string LogText() { return TestFileText(Logs("IP_1.LOG")); }
};

// The agreed protocol and the roles give the protocol, the first batch state and the order of
// the passes up to the end of the session.
TEST_F(SessionStatesTest, AgreedProtocolAndRoleChooseTheBatchOrder) {
    struct Case {
        bool calling;
        TChosenProtocol chosen;
        uint8_t sessionType;
        const char* established;
        TMailerState first;
        const char* passes;
    } cases[] = {
        {true, TChosenProtocol::ZedZap, 2, "ZedZap (Zmodem/8K)", msOneWayStartTxBatch1, "S R "},
        {false, TChosenProtocol::ZedZip, 2, "ZedZip (Zmodem/1K)", msOneWayStartRxBatch2, "R S "},
        {false, TChosenProtocol::DirZap, 2, "DirZap (Zmodem/8K/Direct)", msOneWayStartRxBatch2, "R S "},
        {true, TChosenProtocol::Hydra, 2, "Hydra", msBiDirStartBatch1, "RS RS "},
        {false, TChosenProtocol::Unset, 3, "BinkP", msBiDirStartBatch1, "RS "},
        {false, TChosenProtocol::Unset, 1, "FTS-0001", msOneWayStartRxBatch2, "R S "},
    };
    for (const Case& c : cases) {
        TMemoryPort* port = nullptr;
        TMailerThread* line = Line(c.calling, &port);
        line->Session().Wz.Chosen = c.chosen;
        line->Session().SessionType = c.sessionType;
        TLineStepper(*line).SetNextState(msStartWZ);
        Step(*line);
        ASSERT_EQ(line->NextState(), c.first) << c.established;
        ASSERT_TRUE(line->Session().Protocol);
        TBaseProtocol& made = *line->Session().Protocol;
        EXPECT_EQ(made.Originator, c.calling);
        EXPECT_EQ(std::string(made.Name()), c.established);
        // The passes run on a recorder in place of the real protocol.
        std::string passes;
        line->Session().Protocol = std::make_unique<TPassRecorder>(*port, made.IsBiDir(), made.Id, passes);
        EXPECT_TRUE(StepUntil(*line, msFinishWZ)) << c.established;
        EXPECT_EQ(passes, c.passes) << c.established;
        Step(*line);
        EXPECT_EQ(line->NextState(), msSE_OK) << c.established;
        line->FlushLineLog();
        EXPECT_NE(LogText().find(std::string("Establishing ") + c.established + " transfer protocol"),
                  std::string::npos);
        EndLine(line);
        fs::remove(Logs("IP_1.LOG"));
    }
}

TEST_F(SessionStatesTest, WithoutACommonProtocolTheSessionEndsWithoutOne) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = Line(true, &port);
    line->Session().Wz.Chosen = TChosenProtocol::None;
    TLineStepper(*line).SetNextState(msStartWZ);
    Step(*line);
    EXPECT_EQ(line->NextState(), msFinishWZ);
    EXPECT_FALSE(line->Session().Protocol);
    Step(*line);
    // No handshake logged the remote's details and it presented no address.
    EXPECT_EQ(line->NextState(), ms_NoValidAddr);
    line->FlushLineLog();
    EXPECT_NE(LogText().find("No compatible protocols - disconnecting"), std::string::npos) << LogText();
}

// A caller that gets "?" for its hello sends it again; the first ACK waits for the remote's hello,
// whose bad copy is answered with "?" and whose good one is acknowledged and chooses the protocol.
TEST_F(SessionStatesTest, CallerResendsItsHelloAndTakesTheRemotesOne) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = Line(true, &port);
    TLineStepper(*line).SetNextState(msStartYooHoo);
    Step(*line);
    EXPECT_EQ(line->NextState(), msSendYooHoo);
    Step(*line);
    std::string first = port->TakeOutput();
    ASSERT_EQ(first.size(), 131u);
    EXPECT_EQ(first[0], '\x1F');
    port->Feed("x?");
    Step(*line);
    EXPECT_EQ(line->NextState(), msSendYooHoo);
    Step(*line);
    EXPECT_EQ(port->TakeOutput(), first);
    port->Feed("\x06");
    Step(*line);
    EXPECT_EQ(line->NextState(), msWaitYooHooPkt);

    std::string bad = YooHooFrameOf("2:5020/2", 0x000C);
    bad[50] ^= 1;
    port->Feed("\xF1" + bad + "zz");
    Step(*line);
    EXPECT_EQ(port->TakeOutput(), "?");
    port->Feed("\xF1");
    Step(*line);
    EXPECT_EQ(port->TakeOutput(), "\x05");
    port->Feed(YooHooFrameOf("2:5020/2", 0x000C));
    Step(*line);
    EXPECT_EQ(line->NextState(), msParseYooHoo);
    EXPECT_EQ(port->TakeOutput(), "\x06");
    Step(*line);
    EXPECT_EQ(line->NextState(), msStartWZ);
    EXPECT_EQ(line->Session().Wz.Chosen, TChosenProtocol::ZedZap);
    EXPECT_EQ(line->DisplayString(TDisplayString::RemoteStation), "Remote");
    EXPECT_EQ(line->DisplayString(TDisplayString::RemoteSysop), "Remote Sysop");
}

TEST_F(SessionStatesTest, HelloFromAnotherNodeThanTheCalledOneEndsTheSession) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = Line(true, &port);
    line->Session().Wz.Hello.Remote = TYooHooPacket::Build("Other", "Sysop", "2:5020/9", "", 0x0020);
    TLineStepper(*line).SetNextState(msParseYooHoo);
    Step(*line);
    EXPECT_EQ(line->NextState(), msFinishWZ);
    Step(*line);
    EXPECT_EQ(line->NextState(), ms_WrongOutDial);
    line->FlushLineLog();
    EXPECT_NE(LogText().find("Invalid YooHoo packed"), std::string::npos) << LogText();
    // Refused before any transfer: the session never started, its record counts from the connect.
    std::string r = TestFileText(Logs("binary_log"));
    ASSERT_EQ(r.size(), BinaryLogRecordSize);
    uint32_t start = 0, duration = 0;
    for (size_t i = 0; i < 4; ++i) {
        start |= static_cast<uint32_t>(static_cast<uint8_t>(r[8 + i])) << (8 * i);
        duration |= static_cast<uint32_t>(static_cast<uint8_t>(r[12 + i])) << (8 * i);
    }
    EXPECT_EQ(start, line->Session().ConnectTime);
    EXPECT_NE(start, 0u);
    EXPECT_LE(duration, 5u);
}

// The record of an answered, completed, password-protected session has flags 1 + 4 + 8; the
// session's end is posted to the dispatcher.
TEST_F(SessionStatesTest, TheEndOfASessionAppendsItsBinaryLogRecord) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = Line(false, &port);
    TMailerThreadInitData& s = line->Session();
    s.Remote.MainAddrKnown = true;
    s.RemoteMainAddr = SetFidoAddr(2, 5020, 300, 7);
    s.Remote.Protected = true;
    s.SessionStart = UnixTimeUtc() - 5;
    TSessionTraffic& traffic = line->Traffic();
    traffic.FilesReceived = 0x102;
    traffic.FilesSent = 3;
    traffic.BytesReceived = 0x01020304;
    traffic.BytesSent = 99;
    TLineStepper(*line).SetNextState(msWZOK);
    Step(*line);
    Step(*line);
    EXPECT_EQ(line->NextState(), msSE_OK);
    EXPECT_EQ(dispatcher_->Sink->Count(WM_CLEAR_TERMINALS), 1);
    std::string r = TestFileText(Logs("binary_log"));
    ASSERT_EQ(r.size(), BinaryLogRecordSize);
    auto u8 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(r[at])); };
    auto u16 = [&](size_t at) { return u8(at) | u8(at + 1) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(u16(0), 2u);
    EXPECT_EQ(u16(2), 5020u);
    EXPECT_EQ(u16(4), 300u);
    EXPECT_EQ(u16(6), 7u);
    EXPECT_EQ(u32(8), s.SessionStart);
    EXPECT_GE(u32(12), 5u);
    EXPECT_LE(u32(12), 7u);
    EXPECT_EQ(u32(16), 0x01020304u);
    EXPECT_EQ(u32(20), 99u);
    EXPECT_EQ(u8(24), 2u);
    EXPECT_EQ(u8(25), 3u);
    EXPECT_EQ(u16(26), 13u);

    // A second session appends.
    TMailerThread* next = Line(true, &port);
    next->Session().Remote.MainAddrKnown = true;
    TLineStepper(*next).SetNextState(msFinishWZ);
    Step(*next);
    r = TestFileText(Logs("binary_log"));
    ASSERT_EQ(r.size(), 2 * BinaryLogRecordSize);
    EXPECT_EQ(u16(BinaryLogRecordSize + 26), BinLogCalled);
}
