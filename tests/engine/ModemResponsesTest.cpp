/*
 * Tests the steps between the modem's raw text and the line's decisions, mostly by calling the
 * functions directly and not by running the line's whole cycle. Text goes into the response
 * buffer, MatchModemResponse finds which response it is, and GetConnectSpeed takes the rest of a
 * CONNECT line and picks the next state. Other tests cover the sending of commands, the dial
 * command built from a node's flags, and the scanners that watch all input. Atoms that the
 * scanners use must be set before the line is made and refreshed. Times are in ticks of the
 * virtual clock, 20 to a second.
 */
#include "core/text/GlobalFail.h"
#include "engine/line/MlrEvt.h"
#include "tests/engine/ModemFixture.h"

namespace {

using enum TMailerState;

// The order is Init, Answer, Prefix, Suffix, Hangup, Info. The prefix has no end character because
// the number and the suffix "!" follow it in the same command.
const std::vector<std::string> PlainCommands{"ATZ|", "ATA!", "ATDT", "!", "ATH0|", "ATI3|"};
// A column's position is its response number, which the tests use as an index. Blanks separate the
// words of a column, and an underscore stands for a blank in the modem's text: NO_CARRIER matches
// "NO CARRIER".
const std::vector<std::string> DefaultResponses{
    "RING RING_1", "CONNECT", "OK",    "BUSY",   "NO_CARRIER NO_ANSWER",
    "NO_DIALTONE", "ERROR",   "VOICE", "RINGING"};

class ModemResponsesTest : public ModemLineTest {
protected:
    // Makes a new line on a new modem at each call. The refresh is called by hand because the line
    // is not stepped through its init here.
    TMailerThread& Line(std::vector<std::string> responses = DefaultResponses) {
        line_ = MakeModemLine(AddModem(PlainCommands, responses), AlwaysOk);
        RefreshModemAndScanners(*line_);
        return *line_;
    }
    // Puts the text straight into the response buffer, past the port and the scanners.
    void Received(const std::string& text) { Line_().Session().Modem.Responses.Append(text); }
    TMailerThread& Line_() { return *line_; }

    TMailerThread* line_ = nullptr;
};

struct TMatchCase {
    const char* What;
    // Replaces one response column: index and words (-1: the defaults).
    int Column;
    const char* Words;
    const char* Received;
    int Expected;
    // The matched text as the modem wrote it, so "busy" stays in lower case.
    const char* Last;
    // What the buffer still holds after the match; without a match that is the whole text.
    const char* Left;
};

// Plain words at a line start, with their line end; CONNECT before its line end; expressions in
// "~" sections; words that can never match.
TEST_F(ModemResponsesTest, ResponsesMatchAsTheirWordsSay) {
    // The column order beats the order of arrival: RING is column 0 and OK column 2, so RING wins
    // although it came second, and the OK before it is dropped. In the rows with a "~" section the
    // text left over has lost its CR: "\r\nOK\r\n" leaves "\n". In "~/(/ RING" the plain word
    // beside the broken expression still counts.
    const TMatchCase cases[] = {
        {"word with CR", -1, "", "\r\nNO CARRIER\r\n", RespNoCarrier, "NO CARRIER", "\r\n"},
        {"word with LF", -1, "", "NO CARRIER\n", RespNoCarrier, "NO CARRIER", "\n"},
        {"not at a line start", -1, "", "xNO CARRIER\r\n", NoResponse, "", "xNO CARRIER\r\n"},
        {"line end still missing", -1, "", "\r\nBUSY", NoResponse, "", "\r\nBUSY"},
        {"CONNECT before its line end", -1, "", "\r\nCONNECT 33600/ARQ", RespConnect, "CONNECT",
         " 33600/ARQ"},
        {"upper case in the modem's text", -1, "", "\r\nbusy\r\n", RespBusy, "busy", "\r\n"},
        {"a lower-case word never matches", RespBusy, "busy", "\r\nBUSY\r\n", NoResponse, "", "\r\nBUSY\r\n"},
        {"earlier column first", -1, "", "\r\nOK\r\nRING\r\n", RespRing, "RING", "\r\n"},
        {"expression", RespConnect, "~/CONNECT.\\d+/", "\r\nCONNECT 33600/ARQ\r\n", RespConnect,
         "CONNECT 33600", "/ARQ\n"},
        {"an empty expression never matches", RespRing, "~//", "\r\nOK\r\n", RespOk, "OK", "\n"},
        {"an expression that does not compile is skipped", RespRing, "~/(/ RING", "\r\nRING\r\n", RespRing,
         "RING", "\n"},
        {"an empty column", RespOk, "", "\r\nOK\r\n", NoResponse, "", "\r\nOK\r\n"},
    };
    for (const TMatchCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::string> responses = DefaultResponses;
        // Replaces the whole column, so an empty Words leaves that response nothing to match.
        if (c.Column >= 0) responses[static_cast<size_t>(c.Column)] = c.Words;
        TMailerThread& line = Line(responses);
        Received(c.Received);
        // The match comes first, since it sets LastResponse and takes the text out of the buffer.
        EXPECT_EQ(MatchModemResponse(line), c.Expected);
        EXPECT_EQ(line.Session().Modem.LastResponse, c.Last);
        EXPECT_EQ(line.Session().Modem.Responses.Text(), c.Left);
    }
}

struct TConnectCase {
    const char* Received;
    const char* Required;
    const char* Forbidden;
    int32_t MinSpeed;
    TMailerState Next;
    uint32_t Speed;
    const char* Connect;
    const char* Left;
    const char* Logged;
};

// The connect text and speed, the link codes, the minimum speed and fax.
TEST_F(ModemResponsesTest, TheConnectTextDecidesHowTheCallGoesOn) {
    // The fax row shows an order of checks: 9600 is below the minimum of 14400, yet the call goes
    // to msFaxBegin and is not dropped. A bare CONNECT counts as 300.
    const TConnectCase cases[] = {
        {"\r\nCONNECT 31200/ARQ/V34/LAPM/V42BIS\r\n", "ARQ", "V32", 0, msCN_HandshakeStart, 31200,
         "31200/ARQ/V34/LAPM/V42BIS", "", ""},
        {"\r\nCONNECT 31200/ARQ/V34/LAPM/V42BIS\r\n", "ARQ", "LAPM", 0, msInit, 31200,
         "31200/ARQ/V34/LAPM/V42BIS", "", "Unacceptable link codes - disconnecting"},
        {"\r\nCONNECT 31200/V34\r\n", "ARQ", "", 0, msInit, 31200, "31200/V34", "",
         "Unacceptable link codes"},
        {"\r\nCONNECT 2400\r\n", "", "", 9600, msInit, 2400, "2400", "",
         "Connection BPS rate is too low (2400), should be at least 9600 - disconnecting"},
        {"\r\nCONNECT 9600/FAX\r\n", "", "", 14400, msFaxBegin, 9600, "9600/FAX", "", ""},
        {"\r\nCONNECT\r\n", "", "", 0, msCN_HandshakeStart, 300, "", "", ""},
        // Only the CONNECT line's own end goes with it: what the remote sent after it stays.
        {"\r\nCONNECT 33600/ARQ\n**EMSI_INQC816\r", "", "", 0, msCN_HandshakeStart, 33600, "33600/ARQ",
         "**EMSI_INQC816\r", ""},
    };
    for (const TConnectCase& c : cases) {
        SCOPED_TRACE(c.Received);
        atoms_.Strings[AtomLinkRequired] = c.Required;
        atoms_.Strings[AtomLinkForbidden] = c.Forbidden;
        atoms_.Ints[AtomAcceptSpeedMin] = c.MinSpeed;
        TMailerThread& line = Line();
        Received(c.Received);
        // GetConnectSpeed relies on this match, which takes the word CONNECT and leaves the rest
        // of its line, such as " 31200/V34", to be read.
        ASSERT_EQ(MatchModemResponse(line), RespConnect);
        GetConnectSpeed(line);
        EXPECT_EQ(line.NextState(), c.Next);
        EXPECT_EQ(line.Session().ConnectSpeed, c.Speed);
        EXPECT_EQ(line.DisplayString(TDisplayString::ConnectText), c.Connect);
        EXPECT_EQ(line.Session().Modem.Responses.Text(), c.Left);
        if (*c.Logged) {
            EXPECT_TRUE(Holds(LogText(line), c.Logged)) << LogText(line);
        }
        // The first call used up the connect text. A second one without a new match throws and
        // does not make up a speed.
        EXPECT_THROW(GetConnectSpeed(line), EGlobalFailure);
    }
}

// An HST connection is noted; the minimum speed of a call we made is atom 47.
TEST_F(ModemResponsesTest, HstAndTheCallingSidesMinimumSpeed) {
    // The two minimums differ so that the result tells which one was used: 14400 passes 0 but not
    // 19200, and the line ends in msInit.
    atoms_.Ints[AtomAcceptSpeedMin] = 0;
    atoms_.Ints[AtomTransmitSpeedMin] = 19200;
    TMailerThread& line = Line();
    // A poll in the session is what marks the call as our own.
    line.Session().Poll = SomePoll();
    Received("\r\nCONNECT 14400/HST\r\n");
    ASSERT_EQ(MatchModemResponse(line), RespConnect);
    GetConnectSpeed(line);
    EXPECT_TRUE(line.Session().Modem.HstConnection);
    EXPECT_EQ(line.NextState(), msInit);
    // The poll is only the address of an int in the fixture, so it is taken out before anything
    // that ends the line could treat it as a real one.
    line.Session().Poll = nullptr;
}

// Junk streamed while nothing takes the response buffer keeps only its newest part, big enough
// for an EMSI packet; the upper-case copy follows it.
TEST_F(ModemResponsesTest, TheResponseBufferIsBounded) {
    TMailerThread& line = Line();
    // 256 reads of 4096 characters make 1,048,576, sent without a single line end or response in
    // them.
    std::string junk(4096, 'x');
    for (int i = 0; i < 256; ++i) {
        Port->Feed(junk);
        ASSERT_TRUE(ReadIncoming(line));
    }
    Port->Feed("**emsi_inqc816\r");
    ASSERT_TRUE(ReadIncoming(line));
    const TResponseBuffer& buffer = line.Session().Modem.Responses;
    EXPECT_LE(buffer.Size(), TResponseBuffer::Limit);
    EXPECT_GE(buffer.Size(), TResponseBuffer::Keep);
    EXPECT_TRUE(buffer.Text().ends_with("**emsi_inqc816\r"));
    EXPECT_TRUE(buffer.Upper().ends_with("**EMSI_INQC816\r"));
    // Both copies must be cut at the same place, so that a position found in the upper-case one
    // fits the original.
    EXPECT_EQ(buffer.Upper().size(), buffer.Size());
}

// Control characters: "!" CR, "\" the next character, "`" and "~" pauses, "|" the OK wait, which
// a RING does not end and ERROR or silence fails.
TEST_F(ModemResponsesTest, CommandsSendTheirControlCharacters) {
    TMailerThread& line = Line();
    uint32_t start = TickCounter;
    // The backslash makes the first "!" part of the command, so "AT!X" is sent; only the last "!"
    // ends it. None of the characters between X and that "!" may show up in the command.
    EXPECT_TRUE(SendModemCommand(line, "AT\\!X`~^v!"));
    // A command that ends in "!" waits for no answer, so this pause gives the fixture's waiter its
    // chance to record it.
    ModemPause(line, 1);
    EXPECT_EQ(commands_, (std::vector<std::string>{"AT!X"}));
    // 12 ticks are 0.6 seconds, the least that the pauses have to take.
    EXPECT_GE(TickCounter - start, 12u);

    line_ = MakeModemLine(AddModem(PlainCommands), [](const std::string& c) {
        return c == "ATE0" ? "\r\nRING\r\n\r\nOK\r\n" : "\r\nERROR\r\n";
    });
    RefreshModemAndScanners(*line_);
    // commands_ is shared by the lines of a test and still holds the "AT!X" of the first one.
    commands_.clear();
    // ATE0 gets a RING and then OK, and the wait lasts until the OK. ATS0=0 is answered with
    // ERROR, but its "!" does not wait, so the whole call still succeeds.
    EXPECT_TRUE(SendModemCommand(*line_, "ATE0|ATS0=0!"));
    ModemPause(*line_, 1);
    EXPECT_EQ(commands_, (std::vector<std::string>{"ATE0", "ATS0=0"}));
    EXPECT_FALSE(SendModemCommand(*line_, "ATX9|"));
    EXPECT_TRUE(Holds(LogText(*line_), "ERROR"));

    line_ = MakeModemLine(AddModem(PlainCommands), [](const std::string&) { return std::string(); });
    RefreshModemAndScanners(*line_);
    start = TickCounter;
    EXPECT_FALSE(SendModemCommand(*line_, "ATZ|"));
    // 60 ticks are three seconds. The upper bound shows that the silence is waited out once and
    // the command is not tried again.
    EXPECT_GE(TickCounter - start, 60u);
    EXPECT_LT(TickCounter - start, 70u);
}

// The dial-translation rows: the first row whose condition the node's flags meet gives the
// command before dialling, the prefix and the suffix; "." keeps the modem's own.
TEST_F(ModemResponsesTest, DialTranslationRowsShapeTheDialCommand) {
    struct TTranslationCase {
        const char* Flags;
        std::vector<std::string> Sent;
    } cases[] = {
        {"CM,V34,XA", {"ATX4", "ATDP555"}},
        {"CM,V32B,V42B", {"ATDT555W"}},
        {"CM", {"ATDT555"}},
        {"", {"ATDT555"}},
    };
    for (const TTranslationCase& c : cases) {
        SCOPED_TRACE(c.Flags);
        int32_t modem = AddModem(PlainCommands);
        {
            TCfgLock lock;
            auto* rec = static_cast<TModemRec*>(Cfg().Modems->GetById(modem));
            // Blanks separate alternatives and commas join flags that must all be there: V34 alone
            // meets this row without XX and YY, and case does not matter.
            rec->FlagLists->Add("v34 xx,yy");
            // The parts are the command before dialling, the prefix and the suffix. "ATX4" goes
            // out on its own, then ATDP, the number and the modem's own "!" give "ATDP555".
            rec->FlagCmds->Add("ATX4!/ATDP/.");
            rec->FlagLists->Add(" V32B,V42B");
            // The first "." means no command before dialling and the second keeps ATDT, so this
            // row only adds the W: "ATDT555W".
            rec->FlagCmds->Add("././W!");
        }
        // Cleared for each case, as the fixture goes on collecting commands across lines.
        commands_.clear();
        TMailerThread& line = *MakeModemLine(modem, AlwaysOk);
        RefreshModemAndScanners(line);
        DialNode(line, "555", c.Flags);
        ModemPause(line, 1);
        EXPECT_EQ(commands_, c.Sent);
    }
}

// Responses logged through the scanners while the info command runs: a response-format atom
// reformats them; without one the lines go into the log as they came, without the echo.
TEST_F(ModemResponsesTest, InfoResponsesAreLoggedOrReformatted) {
    // This modem repeats the command before its answer, so that the test can see the echo left out
    // of the log.
    auto modem = [](const std::string& c) {
        return c == "ATI3" ? std::string("ATI3\r\nModem 33600 v2\r\n\r\nOK\r\n") : std::string("\r\nOK\r\n");
    };
    TMailerThread* line = MakeModemLine(AddModem(PlainCommands), modem);
    RefreshModemAndScanners(*line);
    // Entering the state directly makes one step enough to run the info command.
    TLineStepper(*line).SetNextState(msModemStatx);
    Step(*line);
    std::string log = LogText(*line);
    EXPECT_TRUE(Holds(log, "Modem 33600 v2")) << log;
    EXPECT_FALSE(Holds(log, "ATI3")) << log;

    // The line break in the expression is not part of what must match: in the modem's text " v2"
    // follows the digits. $1 is "33600" and $0 the whole match, "Modem 33600".
    atoms_.Pairs[AtomResponseLogFormat] = {{"Modem (\\d+)\r\n", "Speed $1\r\nof $0"}};
    line = MakeModemLine(AddModem(PlainCommands), modem);
    RefreshModemAndScanners(*line);
    TLineStepper(*line).SetNextState(msModemStatx);
    Step(*line);
    log = LogText(*line);
    EXPECT_TRUE(Holds(log, "Speed 33600")) << log;
    EXPECT_TRUE(Holds(log, "of Modem 33600")) << log;
    EXPECT_FALSE(Holds(log, "Modem 33600 v2")) << log;
    // Positions count from 1, so each scanner is back at the start once the command is over.
    for (auto& scanner : line->Session().Modem.Scanners.ResponseFormat) EXPECT_EQ(scanner->Position(), 1);
}

// Notes the commands that the line wants to send and writes nothing to the port.
class RecordingModem : public TModemControl {
public:
    void SendModemCommand(TMailerThread&, const std::string& command) override { Actions.push_back(command); }
    std::vector<std::string> Actions;
};

// The watchdogs queue their commands as the input arrives; an expression that matches the empty
// string moves on by one character a read instead of firing; the scan buffer keeps its last
// 4000 characters and the positions follow it.
TEST_F(ModemResponsesTest, ScannersWatchTheInput) {
    RecordingModem modem;
    LineServices().Modem = &modem;
    // The line break in this expression does not count either; it matches "NO CARRIER" in the
    // input below.
    atoms_.Pairs[AtomWatchdogReset] = {{"NO \r\nCARRIER", ""}};
    atoms_.Pairs[AtomWatchdogExtApp] = {{"CALL (\\d+)", "=>ATDT$1"}};
    atoms_.Pairs[AtomInputLogFormat] = {{"x*", "empty match"}, {"(HELLO)", "Got $1"}};
    TMailerThread& line = Line();
    TLineStepper(line).SetNextState(msModemCmdIdle);
    TStreamScanners& scanners = line.Session().Modem.Scanners;
    ASSERT_EQ(scanners.InputFormat.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        Port->Feed("ab");
        ASSERT_TRUE(ReadIncoming(line));
    }
    // "x*" matches the empty string at each of the three reads, which moves the position from 1 to
    // 4.
    EXPECT_EQ(scanners.InputFormat[0]->Position(), 4);
    Port->Feed("HELLO CALL 123 NO CARRIER");
    ASSERT_TRUE(ReadIncoming(line));
    std::string log = LogText(line);
    EXPECT_FALSE(Holds(log, "empty match")) << log;
    EXPECT_TRUE(Holds(log, "Got HELLO")) << log;
    EXPECT_TRUE(Holds(log, "=>ATDT123")) << log;
    // Reading the input only logs and queues the actions; they are carried out by stepping. The
    // bound keeps the loop from running on if msCancel is never reached.
    for (int i = 0; i < 5 && line.NextState() != msCancel; ++i) Step(line);
    // The "=>" is gone from the command that is sent, and the queued command goes out although the
    // reset matched in the same read.
    EXPECT_EQ(modem.Actions, (std::vector<std::string>{"ATDT123"}));
    EXPECT_EQ(line.NextState(), msCancel);
    EXPECT_TRUE(Holds(LogText(line), "Reset WatchDog matched"));

    int32_t before = scanners.InputFormat[1]->Position();
    Port->Feed(std::string(5000, '.'));
    ASSERT_TRUE(ReadIncoming(line));
    EXPECT_EQ(scanners.Buffer.size(), TStreamScanners::ScanBufferKeep);
    // 6 characters came from the three "ab", 25 from the HELLO text and 5000 are dots. With 4000
    // kept, 1031 are cut, more than the old position, so the expected position is held at 1.
    int32_t cut = static_cast<int32_t>(6 + 25 + 5000 - TStreamScanners::ScanBufferKeep);
    EXPECT_EQ(scanners.InputFormat[1]->Position(), std::max(1, before - cut));
    // modem is a local of this test, so the real control goes back before it is destroyed; the
    // fixture's tear-down runs later.
    LineServices().Modem = &ModemControl();
}

} // namespace
