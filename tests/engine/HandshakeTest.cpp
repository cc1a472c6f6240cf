/*
 * Drives both sides of the handshake step by step and checks which protocol they settle on. A test
 * makes a line as caller or answerer, feeds bytes to its port, steps it on virtual time and
 * compares its output, log and next state. Other tests cover starting a door, the login script and
 * the link layer over a real socket.
 */
#include <gtest/gtest.h>

#include "core/io/Crc.h"
#include "core/text/NumUtil.h"
#include "lines/NiagaraPort.h"
#include "tests/engine/HandshakeFixture.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"

using enum TMailerState;

namespace {

const std::string Request = "**EMSI_REQA77E\r";
const std::string Inquiry = "**EMSI_INQC816\r";
const std::string Yoohoo = "\xF1";
const std::string Enq = "\x05";
const std::string Tsync = "\xAE";

// A short EMSI sequence with its CRC.
std::string Sequence(const std::string& name) {
    // The CRC covers "EMSI_" and the name; the two asterisks stay outside it.
    const std::string body = "EMSI_" + name;
    return "**" + body + HexStr4(Crc16Block(body.data(), body.size())) + "\r";
}

} // namespace

TEST_F(HandshakeTest, AnswererSendsItsRequestTwiceThenTheBanner) {
    Answerer();
    EXPECT_EQ(port_->TakeOutput(), Request + Request + "Test station\r\n");
    EXPECT_EQ(services_.StationLoads, 1);

    // Each Answerer call puts a new port in port_, so this output is the second line's alone. The
    // link layer offer stands between the requests and the banner.
    Answerer({.Emsi = true, .YooHoo = true, .Fts1 = true, .Binkp = true});
    EXPECT_EQ(port_->TakeOutput(), Request + Request + "-PZT8AF6-\r" + "Test station\r\n");

    Answerer({.Emsi = false, .YooHoo = true, .Fts1 = true, .Binkp = false});
    EXPECT_EQ(port_->TakeOutput(), "Test station\r\n");
}

TEST_F(HandshakeTest, EveryCarriageReturnOfASilentCallerRepeatsTheRequest) {
    TMailerThread* line = Answerer();
    (void)port_->TakeOutput();
    // The second round shows that the line is really back in its waiting state. One CR brings two
    // requests but no second banner.
    for (int round = 0; round < 2; ++round) {
        port_->Feed("\r");
        Steps(*line, 4);
        EXPECT_EQ(port_->TakeOutput(), Request + Request) << round;
        EXPECT_EQ(line->NextState(), msHSh_r2);
    }
}

// What a caller offers and where the answering side goes with it.
struct TAnswerCase {
    const char* Name;
    std::string Input;
    bool Emsi;
    bool Binkp;
    // The state the line must reach, or, where the input should start nothing, the waiting state
    // it must still be in.
    TMailerState Next;
};

// YOOHOO must come four times when EMSI is allowed but three times when it is not. The TSYNC bytes
// are counted across other input: "x" and a CR between them do not reset the count. A data packet
// with a bad CRC leads to the same state as an inquiry.
TEST_F(HandshakeTest, AnsweringSideRecognisesEachCaller) {
    const std::vector<TAnswerCase> cases = {
        {"inquiry", "\r\r" + Inquiry, true, false, msEMSI_h2},
        {"bad packet", "**EMSI_DAT0004abcdFFFF\r", true, false, msEMSI_h2},
        {"three TSYNC", Tsync + Tsync + Tsync, true, false, msStartFTS1},
        {"TSYNC apart", Tsync + "x" + Tsync + "\r" + Tsync, false, false, msStartFTS1},
        {"four YOOHOO with EMSI", Yoohoo + Yoohoo + Yoohoo + Yoohoo, true, false, msStartYooHoo},
        {"three YOOHOO without EMSI", Yoohoo + Yoohoo + Yoohoo, false, false, msStartYooHoo},
        {"link layer", "-TZP16B2-", true, true, msHSh_TCP},
    };
    for (const TAnswerCase& c : cases) {
        TMailerThread* line = Answerer({.Emsi = c.Emsi, .YooHoo = true, .Fts1 = true, .Binkp = c.Binkp});
        port_->Feed(c.Input);
        EXPECT_TRUE(StepUntil(*line, c.Next, 12)) << c.Name << ": " << MailerStateName(line->NextState());
    }
    // Lines are listed in the order of the cases, so the first is the one that got the inquiry.
    EXPECT_TRUE(Holds(LogOf(*lines_[0]), "EMSI data receive"));
}

TEST_F(HandshakeTest, TooFewWakeUpBytesOrAnUnofferedOneStartNothing) {
    const std::vector<TAnswerCase> cases = {
        {"three YOOHOO with EMSI", Yoohoo + Yoohoo + Yoohoo, true, false, msHSh_r2},
        {"two TSYNC", Tsync + Tsync, true, false, msHSh_r2},
        {"link layer not offered", "-TZP16B2-", true, false, msHSh_r2},
        {"acknowledge", Sequence("ACK"), true, false, msHSh_r2},
    };
    for (const TAnswerCase& c : cases) {
        TMailerThread* line = Answerer({.Emsi = c.Emsi, .YooHoo = true, .Fts1 = true, .Binkp = c.Binkp});
        port_->Feed(c.Input);
        // A fixed number of steps, as there is no new state to wait for: the line has to stay
        // where it is.
        Steps(*line, 8);
        EXPECT_EQ(line->NextState(), c.Next) << c.Name << ": " << MailerStateName(line->NextState());
    }
    EXPECT_TRUE(Holds(LogOf(*lines_[3]), "Unexpected EMSI sequence: ACK")) << LogOf(*lines_[3]);
    // After any sequence an EMSI answerer no longer takes YooHoo or FTS-0001.
    EXPECT_FALSE(lines_[3]->Session().Fts1Allowed);
    EXPECT_FALSE(lines_[3]->Session().YooHooAllowed);
}

// DrsA and DrsB are parallel: an entry's text is in the first, its command at the same index in
// the second. A trailing backslash in the text stands for the escape character, so "bbs" without
// one starts nothing. The text may lie anywhere in the input, and the command loses its outer
// blanks while %p stays as written.
TEST_F(HandshakeTest, DoorTextStartsItsDoorWithTheTrimmedCommand) {
    {
        TCfgLock lock;
        Cfg().DrsA = std::make_unique<TDrsCollA>();
        Cfg().DrsB = std::make_unique<TDrsCollB>();
        // An empty text would be found in any input, so this entry, placed first, shows that it is
        // skipped.
        Cfg().DrsA->Add("");
        Cfg().DrsB->Add("empty entry never matches");
        Cfg().DrsA->Add("bbs\\");
        Cfg().DrsB->Add("  door-bbs %p  ");
    }
    // A door may also come from an event atom, with the text in S1 and the command in S2.
    auto atom = std::make_unique<TEvParDStr>();
    atom->Typ = AtomDoor;
    atom->S1 = "games";
    atom->S2 = "door-games";
    atoms_.push_back(std::move(atom));

    TMailerThread* bbs = Answerer();
    port_->Feed("noise bbs\x1b more");
    ASSERT_TRUE(StepUntil(*bbs, msExtApp_0, 4));
    EXPECT_EQ(bbs->Session().ExtApp.Command, "door-bbs %p");

    TMailerThread* games = Answerer();
    port_->Feed("games");
    ASSERT_TRUE(StepUntil(*games, msExtApp_0, 4));
    EXPECT_EQ(games->Session().ExtApp.Command, "door-games");

    TMailerThread* none = Answerer();
    port_->Feed("bbs without its escape");
    Steps(*none, 4);
    EXPECT_EQ(none->NextState(), msHSh_r2);
}

TEST_F(HandshakeTest, LinkLayerGoesOverASocketOfATcpIpLine) {
    TSocketPairPort pair = MakeSocketPairPort();
    // The line takes over the port, so the plain pointer is kept to watch its queue.
    TFdPort* socket = pair.Port.get();
    TMailerThread* line = MakeIpOn(std::move(pair.Port), 2);
    // This line was not made by LineAt, so it has to be listed by hand for tear-down.
    lines_.push_back(line);
    TMailerThreadInitData& s = line->Session();
    s.EmsiAllowed = true;
    s.BinkpAllowed = true;
    TLineStepper(*line).SetNextState(msHSh_r1);
    Step(*line);
    const std::string request = "-TZP16B2-";
    ASSERT_TRUE(SendAllBytes(pair.Peer.get(), request));
    // The port's input thread hands the bytes over in its own time; every step before that would
    // spend a wait of virtual time, and a slow machine would see the handshake time out.
    ASSERT_TRUE(WaitUntil([&] { return socket->QueuedBytes() >= static_cast<int32_t>(request.size()); }));
    ASSERT_TRUE(WaitUntil([&] {
        Step(*line);
        return line->NextState() == msHSh_TCP;
    }));
    // The step from msHSh_TCP puts the link layer in: the line's port is now a TNiagaraPort and
    // its protocol core is BinkP.
    Step(*line);
    EXPECT_EQ(line->NextState(), msStartWZ);
    EXPECT_TRUE(s.LinkLayerInserted);
    EXPECT_EQ(line->ProtCore(), ProtCoreBinkP);
    EXPECT_NE(dynamic_cast<TNiagaraPort*>(line->Port()), nullptr);
}

// The first of the five CRs goes out before msHSh_sw and is taken off the port there, so the later
// output begins with the other four.
TEST_F(HandshakeTest, CallerWakesTheAnswererThenAsksForEmsiAndYooHoo) {
    TMailerThread* line = Caller();
    ASSERT_TRUE(StepUntil(*line, msHSh_sw, 3));
    EXPECT_EQ(port_->TakeOutput(), "\r");
    // Five CRs a second apart, then two inquiries and two YOOHOO bytes.
    ASSERT_TRUE(StepUntil(*line, msHSh_s3, 40));
    ASSERT_TRUE(StepUntil(*line, msHSh_sYh, 20));
    Step(*line);
    EXPECT_EQ(port_->TakeOutput(), "\r\r\r\r" + Inquiry + Inquiry + Yoohoo + Yoohoo);
    EXPECT_GE(VirtualMs(), 5000U);

    // Without EMSI the caller opens with a YOOHOO byte in place of the CR.
    TMailerThread* yoohooOnly = Caller({.Emsi = false, .YooHoo = true, .Fts1 = true, .Binkp = false});
    ASSERT_TRUE(StepUntil(*yoohooOnly, msHSh_sw, 3));
    EXPECT_EQ(port_->TakeOutput(), Yoohoo);
}

struct TCallCase {
    const char* Name;
    std::string Input;
    bool Emsi;
    bool Binkp;
    TMailerState Next;
};

TEST_F(HandshakeTest, CallingSideRecognisesEachAnswerer) {
    const std::vector<TCallCase> cases = {
        {"request", "banner text\r\n" + Request, true, false, msEMSI_c1z},
        {"three ENQ with EMSI", Enq + Enq + Enq, true, false, msStartYooHoo},
        {"two ENQ without EMSI", Enq + Enq, false, false, msStartYooHoo},
        {"link layer", "-PZT8AF6-\r", true, true, msHSh_TCP},
    };
    for (const TCallCase& c : cases) {
        TMailerThread* line = Caller({.Emsi = c.Emsi, .YooHoo = true, .Fts1 = true, .Binkp = c.Binkp});
        // The line has to be waiting in msHSh_sw before the answerer's bytes are fed.
        ASSERT_TRUE(StepUntil(*line, msHSh_sw, 3));
        port_->Feed(c.Input);
        EXPECT_TRUE(StepUntil(*line, c.Next, 8)) << c.Name << ": " << MailerStateName(line->NextState());
    }
    // With EMSI allowed three ENQ are needed, so two are counted but start nothing. FTS-0001,
    // allowed at the start, is off by then.
    TMailerThread* twoEnq = Caller();
    ASSERT_TRUE(StepUntil(*twoEnq, msHSh_sw, 3));
    port_->Feed(Enq + Enq);
    Steps(*twoEnq, 4);
    EXPECT_EQ(twoEnq->Session().Handshake.YooHooCount, 2U);
    EXPECT_NE(twoEnq->NextState(), msStartYooHoo);
    EXPECT_FALSE(twoEnq->Session().Fts1Allowed);

    // The sequence has a valid CRC but is not one a caller expects: it is logged and the line
    // moves to msHSh_swz.
    TMailerThread* unexpected = Caller();
    ASSERT_TRUE(StepUntil(*unexpected, msHSh_sw, 3));
    port_->Feed(Sequence("NAK"));
    EXPECT_TRUE(StepUntil(*unexpected, msHSh_swz, 4)) << MailerStateName(unexpected->NextState());
    EXPECT_TRUE(Holds(LogOf(*unexpected), "Unexpected EMSI sequence: NAK"));
}

// The script is chosen by the polled address, 2:5020/1, which "1:*" does not cover and the second
// list names. PlayScanner is not set, so expect texts are only recorded and the test itself moves
// the line to the matched state. A time-out command repeats its step; a step without one falls
// back to the step before.
TEST_F(HandshakeTest, LoginScriptRunsItsStepsAndFallsBackAStepOnATimeOut) {
    atoms_.push_back(LoginScript("1:*", {{"other", "other", "1", ""}}));
    atoms_.push_back(
        LoginScript("2:5020/1 2:5020/2", {{"user", "login:", "5", "again"}, {"secret", "menu", "3", ""}}));
    TMailerThread* line = Caller();
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_3, 4));
    EXPECT_EQ(modem_.Commands, std::vector<std::string>{"user"});

    // No match in time: the step's time-out command, and the wait again.
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_4, 4));
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_3, 4));
    EXPECT_EQ(modem_.Commands, (std::vector<std::string>{"user", "again"}));
    EXPECT_EQ(services_.Expects, (std::vector<std::string>{"login:", "login:"}));

    // Where the expect scanner matches.
    TLineStepper(*line).SetNextState(msHSh_Login_2_matched);
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_3, 4));
    // The scanner is dropped once, at the match, and not on the earlier time-out.
    EXPECT_EQ(services_.Drops, 1);
    EXPECT_EQ(modem_.Commands.back(), "secret");

    // The second step has no time-out command: back to the first.
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_4, 4));
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_3, 4));
    EXPECT_EQ(modem_.Commands.back(), "user");
    EXPECT_EQ(services_.Expects.back(), "login:");

    // Two matches, one for each step, end the script. The port is emptied after the first, because
    // the modem also writes its commands there; what remains is the CR of a normal call.
    TLineStepper(*line).SetNextState(msHSh_Login_2_matched);
    ASSERT_TRUE(StepUntil(*line, msHSh_Login_3, 4));
    (void)port_->TakeOutput();
    TLineStepper(*line).SetNextState(msHSh_Login_2_matched);
    ASSERT_TRUE(StepUntil(*line, msHSh_sw, 4));
    EXPECT_EQ(port_->TakeOutput(), "\r");

    // modem_ serves all lines, so an unchanged count proves that no script ran for an address that
    // neither list covers.
    const size_t sent = modem_.Commands.size();
    polls_.Address = "2:5020/3";
    TMailerThread* unlisted = Caller();
    ASSERT_TRUE(StepUntil(*unlisted, msHSh_sw, 3));
    EXPECT_EQ(modem_.Commands.size(), sent);
}
