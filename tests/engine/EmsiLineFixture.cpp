/*
 * Builds a mailer line that starts inside the EMSI handshake and drives it step by step until EMSI
 * ends. SetUp fills the configuration, so passwords and ini changes belong after it and before the
 * line is stepped. EmsiLine puts a port into a line with its own wait function, and StepToEnd then
 * runs it. RemoteData and Packet produce the other side's half of the talk.
 */
#include "tests/engine/EmsiLineFixture.h"

#include "config/ini/StartupSwitches.h"
#include "core/base/Version.h"

void EmsiLineTest::SetUp() {
    LineTest::SetUp();
    TCfgLock lock;
    TStationDataColl& station = *Cfg().IPData->Data;
    for (const char* text : {"Our station", OurAddress, "Our sysop", "Our location", "", "IBN"})
        station.Add(text);
    Cfg().Passwords = std::make_unique<TPasswordColl>();
    SetClockSetter([this](uint32_t utc) {
        ClockSetTo = utc;
        return true;
    });
    UpdateMemVorIni([](TMemVorIni& ini) {
        ini.Synch = TFidoAddress{};
        ini.MaxTimeDiff = 45;
    });
}

void EmsiLineTest::TearDown() {
    // The setter from SetUp captures this fixture, so it has to go before the fixture does.
    SetClockSetter(nullptr);
    LineTest::TearDown();
}

void EmsiLineTest::AddPassword(const std::string& address, const std::string& password) {
    TCfgLock lock;
    auto rec = std::make_unique<TPasswordRec>();
    rec->List->AddAddr(*ParseFidoAddr(address));
    rec->Password = password;
    Cfg().Passwords->Add(std::move(rec));
}

TMailerThread* EmsiLineTest::EmsiLine(std::unique_ptr<TPort> port, bool calling, bool realTime) {
    auto handOver = std::make_unique<TNewIpLineData>();
    handOver->TcpPort = 60179;
    handOver->ProtCore = 2;
    if (calling) {
        Polls.Address = RemoteAddress;
        LineServices().Polls = &Polls;
        // The pointer leads to an int, not a poll: TOnePoll::PollAddress ignores its argument and
        // returns Polls.Address.
        handOver->Poll = reinterpret_cast<TFidoPoll*>(&pollToken_);
    }
    port->SetCarrier(port->DCD());
    TMailerThread* line = MakeMailerThread(std::move(port), 0, std::move(handOver));
    if (realTime) {
        line->Waiter = [](std::span<const TWaitHandle> handles, int32_t timeoutMs) -> uint32_t {
            auto start = std::chrono::steady_clock::now();
            int32_t wait = timeoutMs < 0 || timeoutMs > 200 ? 200 : timeoutMs;
            uint32_t result = WaitEvtCount(static_cast<int>(handles.size()), handles.data(), wait);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            start);
            // A tick is 50 ms and the remainder is dropped: 120 ms adds 2.
            TickCounter += static_cast<uint32_t>(ms.count() / 50);
            return result;
        };
    } else {
        line->Waiter = [this](std::span<const TWaitHandle> handles, int32_t timeoutMs) -> uint32_t {
            if (WaitEvtCount(1, handles.data(), 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
            // An endless wait returns at once and moves no time.
            if (timeoutMs < 0) return WAIT_TIMEOUT;
            virtualMs_ += static_cast<uint32_t>(timeoutMs);
            // The extra tick moves time even on a wait of 0 ms; 1000 ms adds 21.
            TickCounter += static_cast<uint32_t>(timeoutMs) / 50 + 1;
            return WAIT_TIMEOUT;
        };
    }
    // The handshake stage's own time-out is not this test's.
    line->ClearPublicTimer();
    TLineStepper(*line).SetNextState(calling ? TMailerState::msEMSI_c1z : TMailerState::msEMSI_h2);
    return line;
}

TMailerState EmsiLineTest::StepToEnd(TMailerThread& line, int bound) {
    using enum TMailerState;
    // The end state is returned before it is run. If bound runs out, the state reached so far
    // comes back and the caller's comparison fails.
    for (int i = 0; i < bound; ++i) {
        TMailerState next = line.NextState();
        if (next == msStartWZ || next == msSE_SessionAborted || next == ms_NoValidAddr ||
            next == ms_WrongOutDial || next == msCarrierLost)
            return next;
        Step(line);
    }
    return line.NextState();
}

TEmsiOutData EmsiLineTest::RemoteData(const std::string& password) {
    TEmsiOutData d;
    d.Addresses = RemoteAddress;
    d.Password = password;
    d.Codes = EmsiCodeBit(TEmsiCode::ZAP) | EmsiCodeBit(TEmsiCode::ZMO);
    d.Station = "Remote station";
    d.Sysop = "Remote sysop";
    d.Location = "Remote location";
    d.Version = "9.9";
    return d;
}

std::string EmsiLineTest::Packet(const TEmsiOutData& data) {
    // The CRC covers the body without the two leading asterisks.
    std::string body = EmsiDatBody(BuildEmsiFields(data));
    return "**" + body + EmsiDatCrc(body) + EmsiLineEnd;
}
