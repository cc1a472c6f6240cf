/*
 * Drives the remote console through a scripted port: bytes are fed in, the line is stepped by
 * hand, and the output, log and session state are compared. The first tests cover the password
 * that opens the console during the answering handshake, and the later ones start from an open
 * console and type commands. Output has to be taken between commands, because whatever is left in
 * the port would show up in the next reply.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text/Escapes.h"
#include "engine/handshake/ConsoleGate.h"
#include "engine/handshake/RemoteConsole.h"
#include "engine/line/MlrEvt.h"
#include "tests/engine/HandshakeFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

// Ends with the prompt, so a full match also proves that the console is ready for typing.
const std::string Greeting = std::string("\n\rTamrel mailer ") + VersionText +
                             " remote console started...\n\rtype help to get help...\n\r>";

} // namespace

class RemoteConsoleTest : public HandshakeTest {
protected:
    // An answering line with the console open. Time stands still for it: the console's idle
    // time-out would otherwise run out at the first wait.
    TMailerThread* Console() {
        SetConsolePassword("sesame");
        TMailerThread* line = Answerer();
        // Each wait returns at once as timed out, whatever handles and time it was given.
        line->Waiter = [](std::span<const TWaitHandle>, int32_t) -> uint32_t { return WAIT_TIMEOUT; };
        port_->Feed("\x07noise+++sesame\r");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(StepUntil(*line, msHSh_Rmt, 4));
        // One more step, then the greeting is thrown away, so that the first Type returns nothing
        // but its own echo and reply.
        Step(*line);
        (void)port_->TakeOutput();
        return line;
    }
    // What the console answers to the line typed.
    std::string Type(TMailerThread& line, const std::string& text) {
        // The result begins with the echo of the typed text, which is why exact comparisons repeat
        // the command.
        port_->Feed(text);
        Steps(line, 2);
        return port_->TakeOutput();
    }
};

TEST_F(RemoteConsoleTest, PasswordAfterNoiseOpensTheConsoleAndIsNeverLogged) {
    // The configured password has blanks around it and the typed one has none, so this also shows
    // that the setting is trimmed.
    SetConsolePassword("  sesame ");
    TMailerThread* line = Answerer();
    (void)port_->TakeOutput();
    port_->Feed("\x07noise+++sesame\r");
    ASSERT_TRUE(StepUntil(*line, msHSh_Rmt, 4));
    EXPECT_EQ(port_->TakeOutput(), Greeting);
    EXPECT_EQ(CopyLineSnapshot(*line).Status.StatusId, LngStatusRemoteConsole);
    Step(*line);
    const std::string log = LogOf(*line);
    EXPECT_TRUE(Holds(log, "Remote console started")) << log;
    EXPECT_TRUE(Holds(log, "Remote console: password line *** from line Line 1")) << log;
    // Neither the log nor the echo may hold the password; the log shows *** in its place.
    EXPECT_FALSE(Holds(log, "sesame")) << log;
    EXPECT_FALSE(Holds(port_->TakeOutput(), "sesame"));
}

TEST_F(RemoteConsoleTest, DisabledOrBlankPasswordOpensNothing) {
    for (const std::string password : {"Disabled", "", "   "}) {
        SetConsolePassword(password);
        TMailerThread* line = Answerer();
        // Types the word Disabled, an empty line and a blank line, so that a setting taken
        // literally would find its match.
        port_->Feed("Disabled\r\r \r");
        Steps(*line, 8);
        EXPECT_EQ(line->NextState(), msHSh_r2) << "[" << password << "]";
        EXPECT_FALSE(Holds(LogOf(*line), "Remote console")) << LogOf(*line);
    }
}

// Blank lines are not counted as guesses, but a wrong letter case is. The first line sends guess1,
// three blank lines and sesamE, which makes two wrong, so sesame still opens the console. The
// second sends three guesses, and after that even the right password is ignored.
TEST_F(RemoteConsoleTest, ThreeWrongPasswordLinesEndThePasswordCheckOfTheSession) {
    SetConsolePassword("sesame");
    TMailerThread* twoWrong = Answerer();
    port_->Feed("guess1\r");
    Steps(*twoWrong, 4);
    port_->Feed("\r\r   \r");
    Steps(*twoWrong, 4);
    port_->Feed("sesamE\r");
    Steps(*twoWrong, 4);
    port_->Feed("sesame\r");
    EXPECT_TRUE(StepUntil(*twoWrong, msHSh_Rmt, 4));

    TMailerThread* threeWrong = Answerer();
    for (const char* guess : {"guess1\r", "guess2\r", "guess3\r"}) {
        port_->Feed(guess);
        Steps(*threeWrong, 4);
    }
    port_->Feed("sesame\r");
    Steps(*threeWrong, 8);
    EXPECT_EQ(threeWrong->NextState(), msHSh_r2);
    const std::string log = LogOf(*threeWrong);
    EXPECT_TRUE(Holds(log, "wrong password line *** from line Line 2 (3 of 3)")) << log;
    EXPECT_TRUE(Holds(log, "password no longer accepted from line Line 2")) << log;
    EXPECT_FALSE(Holds(log, "guess")) << log;
}

TEST_F(RemoteConsoleTest, LinesOfOneWriteAreCountedOneByOneBeforeThePasswordIsLookedFor) {
    struct TCase {
        std::string Written;
        bool Opens;
    };
    // The third wrong line closes the check even if the password is already in the same buffer. In
    // the second case g1, g2 and g3 use up the count before sesame is reached; in the last, four
    // blank lines cost nothing and g1 is the only wrong one.
    const TCase cases[] = {
        {"g1\rg2\rg3\rg4\rg5\rsesame\r", false},
        {"g1\rg2\rg3\rsesame\r", false},
        {"g1\rg2\rsesame\r", true},
        {"\r \r\r\rg1\rnoise sesame\r", true},
    };
    SetConsolePassword("sesame");
    for (const TCase& c : cases) {
        TMailerThread* line = Answerer();
        port_->Feed(c.Written);
        Steps(*line, 8);
        EXPECT_EQ(Holds(LogOf(*line), "Remote console started"), c.Opens)
            << EscapeControlChars(c.Written) << "\n"
            << LogOf(*line);
    }
}

TEST_F(RemoteConsoleTest, PasswordSearchFindsTheLineAnywhereAndOnlyWithItsCarriageReturn) {
    EXPECT_TRUE(HoldsPasswordLine("sesame\r", "sesame"));
    // Text before the password and after its carriage return does not matter.
    EXPECT_TRUE(HoldsPasswordLine("xx sesame\rmore", "sesame"));
    EXPECT_FALSE(HoldsPasswordLine("sesame", "sesame"));
    EXPECT_FALSE(HoldsPasswordLine("sesame\n", "sesame"));
    EXPECT_FALSE(HoldsPasswordLine("Sesame\r", "sesame"));
    // An empty password matches nothing, not even an empty line.
    EXPECT_FALSE(HoldsPasswordLine("\r", ""));
}

TEST_F(RemoteConsoleTest, EchoesTypingAndTakesBackABackspace) {
    TMailerThread* line = Console();
    EXPECT_EQ(Type(*line, "hx"), "hx");
    // Step back, overwrite with a blank, step back again: this wipes the x from the caller's
    // screen and leaves h in the buffer.
    EXPECT_EQ(Type(*line, "\b"), "\b \b");
    EXPECT_EQ(line->Session().Response.Text(), "h");
    const std::string reply = Type(*line, "elp\r");
    EXPECT_TRUE(Holds(reply, "elp\r\n\r--brief-help---")) << reply;
    EXPECT_TRUE(reply.ends_with("\n\rexit - exit console mode and close connection\n\r\n\r>")) << reply;
    // With nothing typed, the backspace wipes the prompt itself, so the console prints it again.
    EXPECT_EQ(Type(*line, "\b"), "\b \b>");
    EXPECT_EQ(line->Session().Response.Text(), "");
    EXPECT_EQ(Type(*line, "what\r"), "what\runknown command what\r\n\r>");
}

TEST_F(RemoteConsoleTest, EndlessLineWithoutItsCarriageReturnIsDropped) {
    TMailerThread* line = Console();
    const std::string junk(1500, 'x');
    // The whole run is echoed, then the buffer is emptied and a new prompt follows. The help
    // command afterwards shows that no x was left in front of it.
    EXPECT_EQ(Type(*line, junk), junk + "\n\r>");
    EXPECT_EQ(line->Session().Response.Text(), "");
    EXPECT_TRUE(Holds(Type(*line, "help\r"), "--brief-help--"));
}

TEST_F(RemoteConsoleTest, InfoAndPollTableDescribeTheProgram) {
    TMailerThread* line = Console();
    line->SetDisplayString(TDisplayString::RemoteSysop, "Sy Op");
    line->SetDisplayString(TDisplayString::RemoteAddrs, "2:5020/9");
    line->PublishLineSnapshot();
    const std::string info = Type(*line, "info\r");
    EXPECT_TRUE(Holds(info, "\n\rForms     : 1\n\rOpen Lines: 1\n\r--------")) << info;
    EXPECT_TRUE(Holds(info, "\n\r1)Line 1\n\rStatus: Remote console\n\r")) << info;
    EXPECT_TRUE(Holds(info, "SyOp: Sy Op : \n\rAKA 2:5020/9\n\r")) << info;

    // The fields appear in column order: true prints as paused, then 1, 22 and 3, and the last
    // number selects the type, 3 for Manual and 1 for Outb. The command is typed in mixed case.
    services_.Rows = {{"2:5020/1", true, 1, 22, 3, 3}, {"2:5020/1234.5", false, 0, 0, 0, 1}};
    const std::string table = Type(*line, "LstPol\r");
    EXPECT_EQ(table, "LstPol\r\n\rAddress            | Paused |Busy|N.carrier|Fail| Type"
                     "\n\r2:5020/1             paused  1    22        3     Manual"
                     "\n\r2:5020/1234.5                0    0         0     Outb"
                     "\n\rdone\n\r>");
}

TEST_F(RemoteConsoleTest, PollCommandsReachThePollsAndTheNodelist) {
    TMailerThread* line = Console();
    EXPECT_TRUE(Holds(Type(*line, "cpoll 2:5020/1\r"), "\n\rcrash poll created"));
    ASSERT_EQ(services_.Added.size(), 1U);
    EXPECT_EQ(FidoAddrStr(services_.Added[0].Addr), "2:5020/1");
    EXPECT_EQ(services_.Added[0].Kind, PollKindManual);
    // A well-formed address that is not listed and one without a node number get different
    // answers, and neither adds a poll.
    EXPECT_TRUE(Holds(Type(*line, "cpoll 2:9999/1\r"), "\n\runlisted 2:9999/1"));
    EXPECT_TRUE(Holds(Type(*line, "cpoll 2:5020\r"), "\n\rbad address"));
    EXPECT_EQ(services_.Added.size(), 1U);
    // At least three view updates are expected for the three commands, although only one of them
    // created a poll.
    EXPECT_GE(dispatcher_->Sink->Count(WM_UPDATE_VIEWS), 3);
}

TEST_F(RemoteConsoleTest, FlagTakesAPlainNameInsideTheFlagsDirectoryOnly) {
    TMailerThread* line = Console();
    EXPECT_TRUE(Holds(Type(*line, "flag test.flg\r"), "flag created\n\r>"));
    EXPECT_TRUE(fs::exists(Flags("test.flg")));

    // A link under the name is not followed.
    fs::create_symlink(dir_ / "outside", Flags("link.flg"));
    // The link's target does not exist yet, so following the link would create it.
    EXPECT_FALSE(Holds(Type(*line, "flag link.flg\r"), "flag created"));
    EXPECT_FALSE(fs::exists(dir_ / "outside"));

    // Parent and current directory, both kinds of slash, an absolute path and a drive prefix are
    // all refused.
    for (const std::string name : {"../x", "..", ".", "sub/x", "a\\b", "/tmp/x", "c:x"}) {
        EXPECT_FALSE(Holds(Type(*line, "flag " + name + "\r"), "flag created")) << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    EXPECT_FALSE(fs::exists(Flags("sub")));
    EXPECT_TRUE(Holds(LogOf(*line), "flag name refused: ../x")) << LogOf(*line);
}

// The other line waits in the state of an operator at its modem, which a command leaves alone.
TEST_F(RemoteConsoleTest, LineCommandsGoThroughTheLinesQueues) {
    // Created before the console's line, so this is the line that the commands address as number
    // 1.
    TMailerThread* other = LineAt(msModemCmdIdle, {});
    TMailerThread* line = Console();
    EXPECT_TRUE(Holds(Type(*line, "answer 1\r"), "\n\rLine 1 answering\n\r"));
    // The console has already replied; the other line takes up the request only when it is stepped
    // itself.
    Step(*other);
    EXPECT_TRUE(other->Session().AnswerRequested);
    // A number without a line and a word that is no number each get an error reply.
    EXPECT_TRUE(Holds(Type(*line, "answer 9\r"), "error while accessing line number 9"));
    EXPECT_TRUE(Holds(Type(*line, "close 1\r"), "\n\rLine 1 closed\n\r"));
    EXPECT_TRUE(Holds(Type(*line, "init x\r"), "error while initializing line number x"));
    Steps(*other, 4);
    EXPECT_TRUE(other->CloseLine);
    EXPECT_TRUE(Holds(LogOf(*other), "Force close by remote console")) << LogOf(*other);
}

TEST_F(RemoteConsoleTest, TypedLinesReachTheLogWithControlCharactersReplaced) {
    TMailerThread* line = Console();
    (void)Type(*line, "help\x1b[2J\n fake line\r");
    const std::string log = LogOf(*line);
    // Escape and line feed are written out as text, so typed input can neither control a terminal
    // showing the log nor begin a log line of its own.
    EXPECT_TRUE(Holds(log, "help\\x1B[2J\\x0A fake line")) << log;
    EXPECT_FALSE(Holds(log, "\x1b")) << log;
}

TEST_F(RemoteConsoleTest, ExitEndsTheCallAndTheIdleTimeOutIsRenewed) {
    TMailerThread* line = Console();
    (void)Type(*line, "help\r");
    EXPECT_EQ(line->Session().PublicTimerState, msEMSI_Timeout);
    // One second of allowance for the timer having run since the command renewed it.
    EXPECT_GE(TimerLeftSecs(line->PublicTimer()), line->Timeouts()[3] - 1);
    port_->Feed("exit\r");
    EXPECT_TRUE(StepUntil(*line, msCancel, 3));
}
