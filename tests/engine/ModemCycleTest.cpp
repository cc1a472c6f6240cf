#include <algorithm>
#include <filesystem>

#include "engine/line/MlrEvt.h"
#include "engine/remote/RemoteIdentity.h"
#include "resources/LngIds.h"
#include "tests/engine/ModemFixture.h"

namespace {

using enum TMailerState;

const std::vector<std::string> Commands{"ATZ|", "ATA!", "ATDT", "!", "ATH0|", ""};

class ModemCycleTest : public ModemLineTest {
protected:
    // Lets the text arrive and steps until the line is in state.
    bool Arrive(TMailerThread& line, const std::string& text, TMailerState state, int bound = 20) {
        static_cast<TMemoryPort*>(line.Port())->Feed(text);
        return StepUntil(line, state, bound);
    }
    int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

// The modem answers the init with OK: the line goes idle having logged it once.
TEST_F(ModemCycleTest, InitOkGoesIdle) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATZ"}));
    std::string log = LogText(*line);
    EXPECT_EQ(Count(log, "Initializing modem"), 1) << log;
    EXPECT_EQ(Count(log, " OK\r\n"), 1) << log;
    EXPECT_EQ(line->Status().StatusId, LngStatusIdle);
}

// Init ERROR: a hang-up, then three more tries, then msError, which closes the port and opens it
// again after two seconds; the next error waits for the re-init time.
TEST_F(ModemCycleTest, InitErrorsEndInMsErrorAndAReopenedPort) {
    TMailerThread* line =
        MakeModemLine(AddModem(Commands), [](const std::string&) { return "\r\nERROR\r\n"; });
    int opened = 0;
    line->PortOpener = [&](TMailerThread&) -> std::unique_ptr<TPort> {
        ++opened;
        return IdleModemPort();
    };
    ASSERT_TRUE(StepUntil(*line, msError, 40));
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATZ", "ATH0", "ATZ", "ATZ", "ATZ", "ATZ"}));
    uint32_t start = TickCounter;
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_EQ(opened, 1);
    EXPECT_GE(TickCounter - start, 40u);
    EXPECT_TRUE(line->ModemErrorSeen);

    ASSERT_TRUE(StepUntil(*line, msError, 40));
    start = TickCounter;
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_EQ(opened, 1);
    EXPECT_GE(TickCounter - start, 120u * 20);
    EXPECT_TRUE(Holds(LogText(*line), "Error initializing modem"));
}

// A modem that gives no OK to the init says why once, before the error line: it keeps silent,
// or it answers in numeric form, which the line does not read.
TEST_F(ModemCycleTest, AnInitWithoutOkSaysWhyOnceBeforeTheError) {
    const struct {
        const char* Reply;
        const char* Logged;
    } cases[] = {
        {"", "Modem does not answer OK to \"ATZ|\""},
        {"0\r", "Modem answers in numeric form (\"0\"): the init string needs verbal result codes (ATV1)"},
    };
    for (const auto& c : cases) {
        const std::string reply = c.Reply;
        TMailerThread* line =
            MakeModemLine(AddModem(Commands), [reply](const std::string&) { return reply; });
        line->PortOpener = [](TMailerThread&) -> std::unique_ptr<TPort> { return IdleModemPort(); };
        ASSERT_TRUE(StepUntil(*line, msError, 80)) << c.Logged;
        ASSERT_TRUE(StepUntil(*line, msInit, 40));
        ASSERT_TRUE(StepUntil(*line, msError, 80));
        ASSERT_TRUE(StepUntil(*line, msInit, 40));
        std::string log = LogText(*line);
        EXPECT_EQ(Count(log, c.Logged), 1) << log;
        EXPECT_LT(log.find(c.Logged), log.find("Error initializing modem")) << log;
        EndLine(line);
    }
}

// A carrier that stays up through three hang-ups is an error.
TEST_F(ModemCycleTest, CarrierStillHighAfterHangUpIsAnError) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    Port->LiveDcd = true;
    ASSERT_TRUE(StepUntil(*line, msError, 60));
    std::string log = LogText(*line);
    EXPECT_EQ(Count(log, "Carrier is still high!"), 3) << log;
    int hangups = static_cast<int>(std::count(commands_.begin(), commands_.end(), "ATH0"));
    EXPECT_EQ(hangups, 4);
}

// With three rings required, two rings and ten seconds of silence re-initialise the modem; the
// third ring within ten seconds answers, and the CONNECT leads to the handshake.
TEST_F(ModemCycleTest, RingsAreCountedBeforeAnswering) {
    atoms_.Ints[AtomRings] = 3;
    TMailerThread* line = MakeModemLine(AddModem(Commands), [](const std::string& command) {
        return command == "ATA" ? std::string() : std::string("\r\nOK\r\n");
    });
    ASSERT_TRUE(StepUntil(*line, msIdle));
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n", msWaitNextRing));
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n", msStartWaitNextRing));
    EXPECT_EQ(line->DisplayString(TDisplayString::StatusText), "Ring 1 / 3");
    uint32_t start = TickCounter;
    ASSERT_TRUE(StepUntil(*line, msRingTimerExpired));
    EXPECT_GE(TickCounter - start, 200u);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    EXPECT_TRUE(Holds(LogText(*line), "Not enough rings to answer"));

    commands_.clear();
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n", msWaitNextRing));
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n", msStartWaitNextRing));
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n", msAnswering));
    ModemPause(*line, 1);
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATA"}));
    ASSERT_TRUE(Arrive(*line, "\r\nCONNECT 33600/ARQ/V34\r\n", msHSh_r1));
    EXPECT_EQ(line->Session().ConnectSpeed, 33600u);
    EXPECT_EQ(line->DisplayString(TDisplayString::ConnectText), "33600/ARQ/V34");
    EXPECT_TRUE(line->Session().Modem.Connected);
}

// A session that logged its remote has the next init send the modem's Info command first; the
// init after that one does not.
TEST_F(ModemCycleTest, TheInfoCommandFollowsASession) {
    std::vector<std::string> commands = Commands;
    commands[CmdInfo] = "ATI4|";
    TMailerThread* line = MakeModemLine(AddModem(commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    LogRemoteInfo(*line);
    commands_.clear();
    TLineStepper(*line).SetNextState(msInit);
    ASSERT_TRUE(StepUntil(*line, msIdle, 40));
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATI4", "ATZ"}));
    commands_.clear();
    TLineStepper(*line).SetNextState(msInit);
    ASSERT_TRUE(StepUntil(*line, msIdle, 40));
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATZ"}));
}

// On an HST connection Hydra is not offered; the other protocols still are.
TEST_F(ModemCycleTest, AnHstConnectionOffersNoHydra) {
    InstallSessionParts();
    for (bool hst : {false, true}) {
        TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
        ASSERT_TRUE(StepUntil(*line, msIdle));
        ASSERT_TRUE(Arrive(*line, hst ? "\r\nCONNECT 16800/HST\r\n" : "\r\nCONNECT 16800/V32\r\n", msHSh_r1));
        const TEmsiCodeSet offered = line->Session().Wz.Offer.Offered;
        EXPECT_EQ((offered & EmsiCodeBit(TEmsiCode::HYD)) != 0, !hst) << hst;
        EXPECT_NE(offered & EmsiCodeBit(TEmsiCode::ZAP), 0) << hst;
        EXPECT_EQ(line->Session().Remote.OfferedCodes, offered) << hst;
        EndLine(line);
    }
}

// A CONNECT while idle is an incoming call; so is a carrier before the CONNECT, whose text then
// gives the speed.
TEST_F(ModemCycleTest, ConnectOrCarrierWhileIdle) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    ASSERT_TRUE(Arrive(*line, "\r\nCONNECT 33600/ARQ\r\n", msHSh_r1));
    EXPECT_TRUE(Holds(LogText(*line), "Carrier detected by CONNECT string"));
    EXPECT_EQ(line->Session().ConnectSpeed, 33600u);

    line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    Port->SetLiveDcd(true);
    ASSERT_TRUE(StepUntil(*line, msCN_ConnectDCD_w));
    EXPECT_TRUE(Holds(LogText(*line), "Carrier detected by DCD"));
    EXPECT_EQ(line->DisplayString(TDisplayString::ConnectText), "CONNECT DCD/???");
    ASSERT_TRUE(Arrive(*line, "\r\nCONNECT 9600/V32\r\n", msHSh_r1));
    EXPECT_EQ(line->Session().ConnectSpeed, 9600u);
    EXPECT_GE(TimerLeftSecs(line->PublicTimer()), line->Timeouts()[3]);
}

// A modem that answers by itself may report the call with its RING: the line, which leaves
// the answer to the modem, takes the call it finds already up instead of hanging it up as a
// carrier left over from before the init.
TEST_F(ModemCycleTest, ACallTheModemAnswersWithItsRingIsTaken) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    commands_.clear();
    Port->SetLiveDcd(true);
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n\r\nCONNECT 33600/ARQ/V34\r\n", msHSh_r1))
        << MailerStateName(line->NextState()) << "\n"
        << LogText(*line);
    EXPECT_TRUE(commands_.empty());
    EXPECT_EQ(line->Session().ConnectSpeed, 33600u);
    EXPECT_FALSE(Holds(LogText(*line), "Carrier is still high!")) << LogText(*line);
}

// The carrier of a modem that answered by itself can be seen before the RING lines it sent
// first are read: those RINGs do not end the call that the CONNECT after them reports.
TEST_F(ModemCycleTest, RingsReadAfterTheCarrierRoseDoNotEndTheCall) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    Port->SetLiveDcd(true);
    ASSERT_TRUE(StepUntil(*line, msCN_ConnectDCD_w));
    ASSERT_TRUE(Arrive(*line, "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 33600/ARQ/V34\r\n", msHSh_r1))
        << MailerStateName(line->NextState()) << "\n"
        << LogText(*line);
    EXPECT_EQ(line->Session().ConnectSpeed, 33600u);
    EXPECT_FALSE(Holds(LogText(*line), "Unexpected modem response")) << LogText(*line);
}

struct TDialCase {
    const char* What;
    const char* Reply;
    const char* Logged;
    std::vector<std::string> Counted;
    TMailerState Reached;
};

// A poll is taken from idle and dialled; what the modem answers decides what the poll counts.
TEST_F(ModemCycleTest, DialResultsCountOnThePoll) {
    UpdateMemVorIni([](TMemVorIni& ini) { ini.PollsFlags.TimeDial = 60; });
    const TDialCase cases[] = {
        {"busy", "\r\nBUSY\r\n", "BUSY", {"busy BUSY"}, msInit},
        {"no carrier", "\r\nNO CARRIER\r\n", "NO CARRIER", {"no connect"}, msInit},
        {"ringing, then time-out", "\r\nRINGING\r\n", "Dialing timed out", {"no connect"}, msInit},
        {"silence", "", "Dialing timed out", {"no connect"}, msInit},
        {"connect", "\r\nCONNECT 33600/ARQ/V34/LAPM/V42BIS\r\n", "Dialing 5551234", {}, msHSh_s1},
    };
    for (const TDialCase& c : cases) {
        SCOPED_TRACE(c.What);
        polls_.Counted.clear();
        std::string reply = c.Reply;
        TMailerThread* line = MakeModemLine(AddModem(Commands), [reply](const std::string& command) {
            return command.starts_with("ATDT") ? reply : std::string("\r\nOK\r\n");
        });
        ASSERT_TRUE(StepUntil(*line, msIdle));
        polls_.Offered = SomePoll();
        line->PostEvent(std::make_unique<TMlrEvtPollsRecalc>());
        ASSERT_TRUE(StepUntil(*line, msDialing));
        ASSERT_TRUE(StepUntil(*line, c.Reached, 40)) << LogText(*line) << MailerStateName(line->NextState());
        EXPECT_EQ(polls_.Counted, c.Counted);
        std::string log = LogText(*line);
        EXPECT_TRUE(Holds(log, c.Logged)) << log;
        EXPECT_TRUE(Holds(log, "Calling 2:5020/1")) << log;
        if (c.Reply == std::string("\r\nRINGING\r\n")) {
            EXPECT_EQ(line->Session().Modem.RingingCount, 1);
        }
        if (c.Reached == msInit) {
            Step(*line);
            EXPECT_EQ(line->Session().Poll, nullptr);
        }
    }
}

// A port that cannot be opened again is tried every ten seconds, the attempts on the status
// line, until it opens.
TEST_F(ModemCycleTest, ALostPortIsTriedAgainEveryTenSeconds) {
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    int tries = 0;
    line->PortOpener = [&](TMailerThread&) -> std::unique_ptr<TPort> {
        return ++tries < 4 ? nullptr : IdleModemPort();
    };
    line->ClosePort();
    TLineStepper(*line).SetNextState(msInit);
    ASSERT_TRUE(StepUntil(*line, msTryOpenSerW));
    uint32_t start = TickCounter;
    ASSERT_TRUE(StepUntil(*line, msInit, 40));
    EXPECT_EQ(tries, 4);
    EXPECT_GE(TickCounter - start, 3u * 200);
    EXPECT_EQ(line->DisplayString(TDisplayString::StatusText), "Waiting for COM1 to release (3)");
    std::string log = LogText(*line);
    EXPECT_EQ(Count(log, "Failed to restore serial port - trying"), 1) << log;
    EXPECT_TRUE(Holds(log, "Serial port restored OK, 3 attempts")) << log;
    ASSERT_TRUE(StepUntil(*line, msIdle));
}

// The end states: an aborted session and a good one write their flag files and count on the
// poll.
TEST_F(ModemCycleTest, SessionEndsWriteTheirFlagFiles) {
    UpdateMemVorIni([](TMemVorIni& ini) {
        ini.SessionOKFlag = true;
        ini.SessionAbortedFlag = true;
    });
    TMailerThread* line = MakeModemLine(AddModem(Commands), AlwaysOk);
    ASSERT_TRUE(StepUntil(*line, msIdle));
    line->Session().Poll = SomePoll();
    TLineStepper(*line).SetNextState(msCarrierLost);
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_TRUE(std::filesystem::exists(Flags("session.fail")));
    EXPECT_FALSE(std::filesystem::exists(Flags("session.ok")));
    ASSERT_TRUE(StepUntil(*line, msIdle));

    line->Session().Poll = SomePoll();
    TLineStepper(*line).SetNextState(msSE_OK);
    ASSERT_TRUE(StepUntil(*line, msInit));
    EXPECT_TRUE(std::filesystem::exists(Flags("session.ok")));
    EXPECT_EQ(polls_.Counted, (std::vector<std::string>{"aborted", "done"}));
    std::string log = LogText(*line);
    EXPECT_TRUE(Holds(log, "Carrier lost")) << log;
    EXPECT_TRUE(Holds(log, "Session aborted")) << log;
    EXPECT_TRUE(Holds(log, "Session completed successfully")) << log;
}

} // namespace
