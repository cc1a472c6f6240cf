#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/ftn/AdvNode.h"
#include "engine/external/ExtApps.h"
#include "engine/line/MlrEvt.h"
#include "engine/outbound/Outbound.h"
#include "lines/DescriptorPort.h"
#include "resources/LngIds.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/RecordingLogger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

// The polls registry as far as external programs use it: the polled node and its way, and the
// results counted on the poll.
class TFakePolls : public TLinePolls {
public:
    const TAdvNode* PollNode(const TFidoPoll&) override { return &Node; }
    const TAdvNodeData* PollWay(const TFidoPoll&) override { return &Way; }
    bool PollHasExtPoll(const TFidoPoll&) override { return Node.ExtData != nullptr; }
    void PollSessionDone(TFidoPoll&) override { Results.push_back("done"); }
    void PollBusy(TFidoPoll&, const std::string& text) override { Results.push_back("busy " + text); }
    void PollNoConnect(TFidoPoll&) override { Results.push_back("no connect"); }
    void PollSessionAborted(TFidoPoll&) override { Results.push_back("aborted"); }

    TAdvNode Node;
    TAdvNodeData Way;
    std::vector<std::string> Results;
};

class TRecordingModem : public TLineModem {
public:
    void SendModemCommand(TMailerThread&, const std::string& text) override { Sent.push_back(text); }
    std::vector<std::string> Sent;
};

// The descriptors open in a program, from its "ls -l /proc/self/fd", without the one ls reads
// the directory through.
std::set<int> OpenDescriptors(const std::string& listing) {
    std::set<int> fds;
    std::istringstream in(listing);
    std::string row;
    while (std::getline(in, row)) {
        size_t arrow = row.find(" -> ");
        if (arrow == std::string::npos) continue;
        if (row.find("/fd", arrow) != std::string::npos && row.find("/proc/", arrow) != std::string::npos)
            continue;
        size_t start = row.rfind(' ', arrow - 1);
        fds.insert(std::stoi(row.substr(start + 1, arrow - start - 1)));
    }
    return fds;
}

std::map<std::string, std::string> VorlinVariables(const std::string& env) {
    std::map<std::string, std::string> vars;
    std::istringstream in(env);
    std::string row;
    while (std::getline(in, row)) {
        if (row.rfind("VORLIN_", 0) != 0) continue;
        size_t eq = row.find('=');
        vars[row.substr(7, eq - 7)] = row.substr(eq + 1);
    }
    return vars;
}

// Reads from fd until want has arrived or the bound passed.
std::string ReadFor(int fd, size_t want) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void WriteFile(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path) << text;
    if (executable) fs::permissions(path, fs::perms::owner_all);
}

} // namespace

class ExtAppTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        LineServices().Polls = &polls_;
        LineServices().Modem = &modem_;
    }
    void TearDown() override {
        for (TMailerThread* line : lines_) line->Session().Poll = nullptr;
        LineTest::TearDown();
    }
    TMailerThread* Track(TMailerThread* line) {
        lines_.push_back(line);
        return line;
    }
    TFidoPoll* Poll() { return reinterpret_cast<TFidoPoll*>(&pollStorage_); }
    // Steps the states of the program with real waits, as the line thread runs them.
    void RunProgramStates(TMailerThread& line) {
        auto virtualWait = std::move(line.Waiter);
        line.Waiter = nullptr;
        EXPECT_TRUE(StepUntil(line, msInit, 10));
        line.Waiter = std::move(virtualWait);
    }
    std::string Text(const std::string& name) { return TestFileText(dir_ / name); }

    TFakePolls polls_;
    TRecordingModem modem_;
    std::vector<TMailerThread*> lines_;
    alignas(8) char pollStorage_[8] = {};
};

// A door gets the port's descriptor as the one descriptor of ours it holds, with the port's
// workers parked: it writes to the remote and reads the remote's answer itself. The line then
// takes the port back and starts over at msInit, reading the remote again.
TEST_F(ExtAppTest, DoorGetsThePortDescriptorAndTheLineTakesThePortBack) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    plat::UniqueFd peer(pair[1]);
    auto port = std::make_unique<TDescriptorPort>(plat::UniqueFd(pair[0]));
    port->SetSpeed(57600);
    TMailerThread* line = Track(MakeDialupOn(AddLine("Line One", "line1.log"), std::move(port)));
    const int portFd = line->Port()->Handle();
    line->SetDisplayString(TDisplayString::RemoteStation, "Far Station");
    line->SetDisplayString(TDisplayString::ConnectText, "33600/ARQ/V34");
    const std::string d = dir_.Path().string();
    line->Session().ExtApp.Command =
        "/bin/bash -c \"env > " + d + "/env.txt; ls -l /proc/self/fd > " + d +
        "/fds.txt; printf DOOR >&%h; read -r -t 5 -N 4 reply <&%h; printf %s \\\"$reply\\\" > " + d +
        "/reply.txt\"";
    TLineStepper(*line).SetNextState(msExtApp_0);
    Step(*line);
    Step(*line);
    ASSERT_EQ(line->NextState(), msExtApp_2) << TestFileText(Logs("line1.log"));
    Step(*line);
    EXPECT_TRUE(line->Status().ExtAppRunning);
    EXPECT_EQ(line->Status().StatusId, LngStatusExternalApp);

    EXPECT_EQ(ReadFor(peer.get(), 4), "DOOR");
    ASSERT_EQ(::write(peer.get(), "PEER", 4), 4);
    RunProgramStates(*line);
    EXPECT_FALSE(line->Status().ExtAppRunning);
    EXPECT_TRUE(line->KeepRunning);
    EXPECT_EQ(Text("reply.txt"), "PEER");
    EXPECT_EQ(OpenDescriptors(Text("fds.txt")), (std::set<int>{0, 1, 2, portFd})) << Text("fds.txt");
    auto vars = VorlinVariables(Text("env.txt"));
    EXPECT_EQ(vars["HANDLE"], std::to_string(portFd));
    EXPECT_EQ(vars["NAME"], "Line_One");
    EXPECT_EQ(vars["LINE"], "1");
    EXPECT_EQ(vars["DTE"], "57600");
    EXPECT_EQ(vars["CONNECT"], "33600/ARQ/V34");
    EXPECT_EQ(vars["CONTROL"], "MNP");
    EXPECT_EQ(vars["STATION"], "Far Station");
    EXPECT_EQ(vars.size(), ExtAppVariableCount);
    const std::string log = TestFileText(Logs("line1.log"));
    EXPECT_TRUE(Holds(log, "Starting \"/bin/bash -c")) << log;
    EXPECT_TRUE(Holds(log, "Exit code = 0. Times")) << log;

    // The port runs again for the next session.
    ASSERT_EQ(::write(peer.get(), "AGAIN", 5), 5);
    ASSERT_TRUE(WaitUntil([&] { return line->Port()->CharReady(); }));
    uint8_t b = 0;
    ASSERT_TRUE(line->Port()->GetChar(b));
    EXPECT_EQ(b, 'A');
    Step(*line);
    EXPECT_EQ(line->CurrentState(), msInit);
}

// "%Z" gives the port to the program by closing it: the program inherits no descriptor of
// ours, and the line opens its port again afterwards.
TEST_F(ExtAppTest, DoorThatTakesThePortItselfFindsItClosedAndTheLineReopensIt) {
    TMailerThread* line = Track(MakeDialup(AddLine("Line 1", "line1.log")));
    int opened = 0;
    line->PortOpener = [&](TMailerThread&) -> std::unique_ptr<TPort> {
        ++opened;
        return std::make_unique<TMemoryPort>();
    };
    const std::string d = dir_.Path().string();
    line->Session().ExtApp.Command = "/bin/bash -c \"ls -l /proc/self/fd > " + d + "/fds.txt\" %Z";
    TLineStepper(*line).SetNextState(msExtApp_0);
    Step(*line);
    Step(*line);
    EXPECT_EQ(line->Port(), nullptr) << TestFileText(Logs("line1.log"));
    EXPECT_TRUE(line->Session().ExtApp.DoorTakesPort);
    RunProgramStates(*line);
    EXPECT_EQ(opened, 1);
    EXPECT_NE(line->Port(), nullptr);
    EXPECT_EQ(OpenDescriptors(Text("fds.txt")), (std::set<int>{0, 1, 2})) << Text("fds.txt");
}

// A program that cannot be started gives the port back and aborts the session.
TEST_F(ExtAppTest, ProgramThatCannotStartAbortsTheSession) {
    TMailerThread* line = Track(MakeDialup(AddLine("Line 1", "line1.log")));
    line->Session().ExtApp.Command = (dir_ / "missing-door") + " %h";
    TLineStepper(*line).SetNextState(msExtApp_1);
    Step(*line);
    EXPECT_EQ(line->NextState(), msSE_SessionAborted);
    EXPECT_NE(line->Port(), nullptr);
    EXPECT_TRUE(Holds(TestFileText(Logs("line1.log")), "Error starting application"));
}

// The exit code of an external poller decides the poll's result by the lists of its
// definition; a code in no list counts as success, which purges the node's empty flow lists.
TEST_F(ExtAppTest, ExternalPollerExitCodesGiveThePollResult) {
    UpdateMemVorIni([this](TMemVorIni& ini) {
        ini.Outbound = dir_ / "outb";
        ini.DefaultZone = 2;
    });
    fs::create_directories(dir_ / "outb");
    InitOutbound();
    polls_.Node.Addr = TFidoAddress{2, 5020, 1, 0};
    polls_.Node.ExtData = std::make_unique<TAdvNodeExtData>();
    polls_.Node.ExtData->Options = "0 5 6,8 7";
    const int32_t id = AddLine("Line 1", "line1.log");
    struct Case {
        int Code;
        std::string Result;
        bool Purged;
    };
    for (const Case& c : {Case{0, "done", true}, Case{5, "busy BUSY", false}, Case{8, "no connect", false},
                          Case{7, "aborted", false}, Case{9, "done", true}}) {
        SCOPED_TRACE(c.Code);
        WriteFile(dir_ / "outb/139c0001.flo", "");
        polls_.Results.clear();
        polls_.Node.ExtData->Application = "/bin/sh -c \"exit " + std::to_string(c.Code) + "\"";
        TMailerThread* line = Track(MakeDialup(id));
        line->Session().Poll = Poll();
        line->Session().ExtApp.ExternalPoll = true;
        TLineStepper(*line).SetNextState(msExtApp_0);
        RunProgramStates(*line);
        EXPECT_EQ(polls_.Results, std::vector<std::string>{c.Result});
        EXPECT_EQ(!fs::exists(dir_ / "outb/139c0001.flo"), c.Purged);
        const std::string log = TestFileText(Logs("line1.log"));
        EXPECT_TRUE(Holds(log, "External poll")) << log;
        EXPECT_TRUE(Holds(log, "Exit code = " + std::to_string(c.Code) + ".")) << log;
        line->Session().Poll = nullptr;
        EndLine(line);
        lines_.clear();
    }
    DoneOutbound();
}

// A poll of a node that an external-poll definition covers is not dialled: the line's dial goes
// to the node's poller, started with the node's command, whose exit code gives the result.
TEST_F(ExtAppTest, TheDialOfANodeWithAnExternalPollRunsItsPoller) {
    polls_.Node.Addr = TFidoAddress{2, 5020, 1, 0};
    polls_.Node.ExtData = std::make_unique<TAdvNodeExtData>();
    polls_.Node.ExtData->Options = "0 5 6 7";
    polls_.Node.ExtData->Application = "/bin/sh -c \"echo %w > " + (dir_ / "polled") + "; exit 5\"";
    TMailerThread* line = Track(MakeDialup(AddLine("Line 1", "line1.log")));
    line->Session().Poll = Poll();
    TLineStepper(*line).SetNextState(msStartDial);
    RunProgramStates(*line);
    EXPECT_EQ(Text("polled"), "2:5020/1\n");
    EXPECT_EQ(polls_.Results, std::vector<std::string>{"busy BUSY"});
    EXPECT_TRUE(modem_.Sent.empty());
    const std::string log = TestFileText(Logs("line1.log"));
    EXPECT_TRUE(Holds(log, "External poll")) << log;
    EXPECT_TRUE(Holds(log, "Exit code = 5.")) << log;
}

// A program still running when its time is up is killed: after [Main] ExtTimeOut with exit
// code 1, after the time-out of a poll definition with the definition's code (here a no
// connect); the program's shutdown kills it too and ends the wait with false.
TEST_F(ExtAppTest, HungProgramIsKilledAtItsTimeOutWithTheRequestedCode) {
    UpdateMemVorIni([](TMemVorIni& ini) { ini.ExtTimeOut = 150; });
    TAdvNode defined;
    defined.ExtData = std::make_unique<TAdvNodeExtData>();
    defined.ExtData->Options = "0 5 6 7 1 6";
    struct Case {
        const TAdvNode* Node;
        uint32_t Reply; // what the injected wait gives; 0: a real wait
        int32_t WantTimeout;
        bool Result;
        uint32_t Code;
        std::string Logged;
        std::string PollResult;
    };
    for (const Case& c :
         {Case{nullptr, 0, 150, true, 1, "External Poll Timeout", ""},
          Case{&defined, WAIT_TIMEOUT, 60000, true, 6, "External Poll Timeout", "no connect"},
          Case{&defined, WAIT_OBJECT_0 + 1, 60000, false, 1, "Terminated by mailer shutdown", "done"}}) {
        SCOPED_TRACE(c.Logged + std::to_string(c.Code));
        TRecordingLogger logger;
        TProcessInformation process;
        ASSERT_TRUE(RunExternalApp(nullptr, logger, "Daemon", false, nullptr, process, "/bin/sleep 30",
                                   c.Node, nullptr));
        ASSERT_TRUE(ResumeProcess(process));
        int32_t asked = 0;
        TExtAppWaiter waiter;
        if (c.Reply)
            waiter = [&](std::span<const TWaitHandle>, int32_t timeout) {
                asked = timeout;
                return c.Reply;
            };
        EXPECT_EQ(WaitExternal(process, c.Node, logger, waiter), c.Result);
        if (c.Reply) {
            EXPECT_EQ(asked, c.WantTimeout);
        }
        uint32_t code = 0;
        ASSERT_TRUE(WaitUntil(
            [&] { return plat::GetExitCodeProcess(process.Process, code) && code != plat::StillActive; }));
        EXPECT_EQ(code, c.Code);
        EXPECT_TRUE(Holds(logger.Text(), c.Logged)) << logger.Text();
        polls_.Results.clear();
        ExternalProcessEnded(process, logger, c.Node, Poll());
        EXPECT_EQ(polls_.Results,
                  c.PollResult.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.PollResult});
    }
}

// A caller's text that a shell would take apart runs nothing whatever program the command
// starts: a program that takes it as an argument of its own gets it exactly, and a script of a
// shell behind any wrapper gets it with "_" for each character a shell acts on. The program's
// environment always holds it whole.
TEST_F(ExtAppTest, CallersTextRunsNothingBehindAnyWrapper) {
    const std::string d = dir_.Path().string();
    WriteFile(d + "/args.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" \"$VORLIN_SYSOP\" > \"${0%/*}/args.txt\"\n",
              true);
    TAdvNode node;
    node.Sysop = "O'Brien \"Ltd\"; $(touch PWNED) `touch PWNED2` & touch PWNED3\ntouch PWNED4 %h";
    const std::string safe = "O_Brien__Ltd_____touch_PWNED___touch_PWNED2____touch_PWNED3_touch_PWNED4_%h";
    const std::string script = "\"cd " + d + " && ./args.sh %X\"";
    struct Case {
        std::string Command;
        std::string Args;
    };
    const std::string whole = "[" + node.Sysop + "]\n";
    const std::string sanitized = "[" + safe + "]\n";
    for (const Case& c : {
             Case{d + "/args.sh %X", whole},
             Case{"/bin/sh -c " + script, sanitized},
             Case{"/bin/bash -c " + script, sanitized},
             Case{"/usr/bin/env sh -c " + script, sanitized},
             Case{"/usr/bin/nice sh -c " + script, sanitized},
             Case{"/usr/bin/timeout 5 sh -c " + script, sanitized},
             // Inside quotes of the command's own a quoted value would end them.
             Case{"/bin/sh -c \"cd " + d + " && ./args.sh '%X'\"", sanitized},
             Case{"/usr/bin/env bash -c \"cd " + d + " && ./args.sh \\\"x%X\\\"\"", "[x" + safe + "]\n"},
             // Last: without busybox the rest of the table is skipped.
             Case{"/usr/bin/busybox sh -c " + script, sanitized},
         }) {
        SCOPED_TRACE(c.Command);
        if (c.Command.find("busybox") != std::string::npos && !fs::exists("/usr/bin/busybox"))
            GTEST_SKIP() << "busybox is not installed (scripts/deps --test installs it)";
        fs::remove(d + "/args.txt");
        TRecordingLogger logger;
        TProcessInformation process;
        ASSERT_TRUE(
            RunExternalApp(nullptr, logger, "Test", true, nullptr, process, c.Command, &node, nullptr));
        ASSERT_TRUE(ResumeProcess(process));
        ASSERT_TRUE(WaitExternal(process, nullptr, logger));
        EXPECT_EQ(Text("args.txt"), c.Args + whole);
        for (const char* pwned : {"PWNED", "PWNED2", "PWNED3", "PWNED4"})
            EXPECT_FALSE(fs::exists(d + "/" + pwned));
        // Where the text was changed the log says so.
        EXPECT_EQ(Holds(logger.Text(), "%X is not put into the command as it stands"), c.Args != whole)
            << logger.Text();
    }
}

// The watchdog's action by its command's first characters; none while the line runs a program.
TEST_F(ExtAppTest, WatchdogActionsByTheirCommand) {
    TMailerThread* line = Track(MakeDialup(AddLine("Line 1", "line1.log")));
    TLineStepper(*line).SetNextState(msIdle);
    TMlrEvtLogAndExtApp("=>ATH0|", "matched").Run(*line);
    EXPECT_EQ(modem_.Sent, std::vector<std::string>{"ATH0|"});

    TMlrEvtLogAndExtApp("=*>" + (dir_ / "flag"), "matched").Run(*line);
    EXPECT_TRUE(fs::exists(dir_ / "flag"));

    TMlrEvtLogAndExtApp("%DELAY 600", "matched").Run(*line);
    EXPECT_EQ(line->NextState(), msDelay);
    EXPECT_EQ(line->Status().StatusId, LngStatusWatchdogDelay);
    EXPECT_EQ(TimerLeftSecs(line->PublicTimer()), 600u);
    EXPECT_EQ(line->Session().PublicTimerState, msInit);

    TMlrEvtLogAndExtApp("%DELAY soon", "matched").Run(*line);
    EXPECT_EQ(TimerLeftSecs(line->PublicTimer()), 0u);

    TMlrEvtLogAndExtApp("/usr/local/bin/door %h", "ExtApp WatchDog matched: \"x\".").Run(*line);
    EXPECT_EQ(line->NextState(), msExtApp_0);
    EXPECT_EQ(line->Session().ExtApp.Command, "/usr/local/bin/door %h");

    TLineStepper(*line).SetNextState(msExtAppWait);
    TMlrEvtLogAndExtApp("=>ATZ", "matched").Run(*line);
    EXPECT_EQ(modem_.Sent.size(), 1u);
    TLineStepper(*line).SetNextState(msIdle);

    // Received text reaches the modem as text: its control characters are sent, not acted on.
    TMlrEvtLogAndExtApp("=>ATDT$1|", "matched", {"whole", "55|~^v!\\x"}).Run(*line);
    EXPECT_EQ(modem_.Sent.back(), "ATDT55\\|\\~\\^\\v\\!\\\\x|");

    line->FlushLineLog();
    const std::string log = TestFileText(Logs("line1.log"));
    for (const char* text : {"Sent ATH0| to modem", "Setting file-flag", "Delay will expired at ",
                             "Error while trying to delay", "ExtApp WatchDog matched: \"x\"."})
        EXPECT_TRUE(Holds(log, text)) << text << "\n" << log;
}

// The groups of a watchdog's match become arguments of its program one each, as they came, and
// never commands of a shell.
TEST_F(ExtAppTest, WatchdogProgramGetsEachMatchGroupAsOneArgument) {
    const std::string d = dir_.Path().string();
    WriteFile(d + "/args.sh", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > \"${0%/*}/args.txt\"\n", true);
    const std::string hostile = "a b\"; $(touch PWNED) %x";
    TMailerThread* line = Track(MakeDialup(AddLine("Line 1", "line1.log")));
    TLineStepper(*line).SetNextState(msIdle);
    TMlrEvtLogAndExtApp(d + "/args.sh $1 x$2y", "ExtApp WatchDog matched", {"whole", hostile, "'"})
        .Run(*line);
    ASSERT_EQ(line->NextState(), msExtApp_0);
    RunProgramStates(*line);
    EXPECT_EQ(Text("args.txt"), "[" + hostile + "]\n[x_y]\n");
    EXPECT_FALSE(fs::exists(d + "/PWNED"));
}

// Values go in after the command line is split, in one pass; a value from outside goes into a
// longer argument only as command-safe text, local values as they stand.
TEST(ExtAppArguments, ValuesExpandInsideTheirArgument) {
    TAdvNode node;
    node.Name = "A 'b' %h";
    node.Location = "Zürich,CH";
    node.Speed = 9600;
    const TExtAppVariables vars = BuildExtAppVariables(nullptr, "Daemon 1", false, &node, nullptr);
    struct Case {
        std::string Command;
        std::vector<std::string> Args;
        std::vector<std::string> Changed;
    };
    for (const Case& c : {
             Case{"door %x %W%% %L", {"door", "A 'b' %h", "9600%%", "Daemon_1"}, {}},
             Case{"/bin/sh -ec \"door %x\" %x", {"/bin/sh", "-ec", "door A__b__%h", "A 'b' %h"}, {"%x"}},
             Case{"bash --norc --x%x --l=%v", {"bash", "--norc", "--xA__b__%h", "--l=Zürich,CH"}, {"%x"}},
         }) {
        std::vector<std::string> changed;
        EXPECT_EQ(ExtAppArguments(c.Command, vars, nullptr, &changed), c.Args) << c.Command;
        EXPECT_EQ(changed, c.Changed) << c.Command;
    }
}
