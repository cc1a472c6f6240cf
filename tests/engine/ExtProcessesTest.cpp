/*
 * Starts real programs and shell commands through the process functions and checks their
 * arguments, descriptors, exit codes and log lines. AttToExec takes the prefixes off a command and
 * either does an action of its own, such as creating a file-flag, or starts a process, which is
 * then recorded in the owner's process list. A record stays there until a reap finds the process
 * ended and logs its exit, so the tests wait for the end first and reap afterwards. An owner that
 * leaves hands its running processes to the list of the whole program, which has a reap of its
 * own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/Processes.h"
#include "core/text/GlobalFail.h"
#include "core/threads/Thread.h"
#include "engine/events/ExtProcesses.h"
#include "platform/CommandLine.h"
#include "tests/engine/RecordingLogger.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

// A file that cannot be opened reads as an empty string, so a command that wrote nothing shows up
// as a failed comparison.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExtProcesses : public ::testing::Test {
protected:
    // Kills what a test left running, such as a "sleep 30", before the records are freed. Records
    // without a process, as the limit test adds them, are skipped.
    ~ExtProcesses() override {
        TProcessColl& own = Logger.GetProcessColl();
        for (int64_t i = 0; i < own.Count(); ++i)
            if (own.Nfo(i)->Info.Process) plat::TerminateProcess(own.Nfo(i)->Info.Process, 1);
        own.FreeAll();
        ClearErrorMsg();
    }

    // Runs the command and waits until it has ended and its exit is logged.
    void RunToEnd(const std::string& command) {
        // A failed ASSERT in this helper returns from the helper only; the calling test goes on to
        // its own checks.
        ASSERT_TRUE(AttToExec(command, Logger)) << Logger.Text();
        ASSERT_EQ(Logger.GetProcessColl().Count(), 1) << Logger.Text();
        // The reference holds only until the reap below, which removes the record.
        TProcessNfo& p = *Logger.GetProcessColl().Nfo(0);
        ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(p.Info.Process)}}, 20000, false),
                  plat::WaitObject0);
        ReapLoggerProcesses(Logger);
        EXPECT_EQ(Logger.GetProcessColl().Count(), 0);
    }

    TempDir Dir;
    TRecordingLogger Logger;
};

struct PrefixCase {
    std::string Command;
    std::string Rest;
    uint32_t Priority;
    int Show;
    bool Detached;
    bool FileFlag;
};

} // namespace

TEST(ParseCommandPrefixes, TakesTheShowTheFileFlagAndThePriority) {
    const PrefixCase cases[] = {
        {"prog.exe", "prog.exe", 32, 1, false, false},
        {"!+prog.exe a", "prog.exe a", 128, 2, false, false},
        {"?<run.bat", "run.bat", 64, 0, false, false},
        {"*x", "x", 256, 1, false, false},
        {"??x", "x", 32, 1, true, false},
        {"?"
         "?<x",
         "x", 64, 1, true, false},
        {"!?x", "?x", 32, 2, false, false},
        {">flags/out.now", "flags/out.now", 32, 1, false, true},
        {"+<x", "<x", 128, 1, false, false},
        {"?", "", 32, 0, false, false},
    };
    for (const PrefixCase& c : cases) {
        // The parser cuts the prefixes off the string it is given, so it gets a copy and the case
        // keeps the original for the messages.
        std::string command = c.Command;
        TCommandPrefixes p;
        ASSERT_TRUE(ParseCommandPrefixes(command, p)) << c.Command;
        EXPECT_EQ(command, c.Rest) << c.Command;
        EXPECT_EQ(p.PriorityClass, c.Priority) << c.Command;
        EXPECT_EQ(p.Show, c.Show) << c.Command;
        EXPECT_EQ(p.Detached, c.Detached) << c.Command;
        EXPECT_EQ(p.FileFlag, c.FileFlag) << c.Command;
    }
    std::string empty;
    TCommandPrefixes p;
    // An empty command is refused, whereas "?" alone is accepted above and leaves an empty rest.
    EXPECT_FALSE(ParseCommandPrefixes(empty, p));
}

TEST_F(ExtProcesses, FileFlagIsCreatedAndNothingRuns) {
    const std::string flag = Dir / "kelvo.flag";
    // True means the command was carried out, not that a process exists: the list stays empty.
    EXPECT_TRUE(AttToExec(">" + flag, Logger));
    EXPECT_TRUE(std::filesystem::exists(flag));
    EXPECT_EQ(Logger.GetProcessColl().Count(), 0);
    EXPECT_THAT(Logger.Text(), HasSubstr("4 Setting file-flag " + flag));
    EXPECT_FALSE(AttToExec("", Logger));
    EXPECT_THAT(Logger.Text(), HasSubstr("0 AttToExec() failed"));
    EXPECT_FALSE(AttToExec("%PLAY " + (Dir / "none.wav"), Logger));
    EXPECT_THAT(Logger.Text(), HasSubstr("4 Sound file not exist"));
}

TEST_F(ExtProcesses, ProgramArgumentsWithBlanksQuotesAndShellWordsArriveUnchanged) {
    const std::string out = Dir / "args";
    const std::string victim = Dir / "victim";
    std::ofstream(victim) << "x";
    const std::vector<std::string> args{"a b", "say \"hi\"", "; rm -rf " + victim,
                                        "$(touch " + victim + "2)"};
    // The "sh" after the script becomes $0, so the arguments under test start at $1 and "$@"
    // prints exactly these four, one to a line.
    std::vector<std::string> argv{"/bin/sh", "-c", "printf '%s\\n' \"$@\" > '" + out + "'", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunToEnd("!+" + plat::JoinCommandLine(argv));
    EXPECT_EQ(FileText(out), "a b\nsay \"hi\"\n; rm -rf " + victim + "\n$(touch " + victim + "2)\n");
    EXPECT_TRUE(std::filesystem::exists(victim));
    // This file would exist if a shell had run the $(touch ...) argument instead of passing it on.
    EXPECT_FALSE(std::filesystem::exists(victim + "2"));
    EXPECT_THAT(Logger.Text(),
                ContainsRegex("4 Executing program \"/bin/sh .*\" Normal/High \\(PID=[0-9A-F]+\\)"));
}

TEST_F(ExtProcesses, ValuesQuotedForTheShellStayOneWord) {
    const std::string out = Dir / "word";
    const std::string victim = Dir / "victim";
    std::ofstream(victim) << "x";
    // Each part would show a quoting error: the apostrophe could end the quoted word, the
    // semicolon start the rm, and the backticks and $HOME be replaced by their results.
    const std::string value = "it's; rm -rf " + victim + " `true` \"$HOME\"";
    RunToEnd("?<printf '[%s]' " + ShellQuote(value) + " > " + ShellQuote(out));
    EXPECT_EQ(FileText(out), "[" + value + "]");
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_THAT(Logger.Text(),
                ContainsRegex("4 Executing command \"printf .*\" Hidden/Low \\(PID=[0-9A-F]+\\)"));
}

TEST_F(ExtProcesses, ChildKeepsNoDescriptorOfOurs) {
    // Opened without close-on-exec on purpose: the start itself must keep it from the child.
    int leaky = ::open((Dir / "open").c_str(), O_CREAT | O_RDWR, 0600);
    // Descriptors 0 to 2 are expected in the child, so the test proves something only with a
    // higher one.
    ASSERT_GE(leaky, 3);
    const std::string out = Dir / "fds";
    // The descriptor must still be open while the command starts, so it is closed only after this.
    RunToEnd("ls /proc/self/fd > " + ShellQuote(out));
    ::close(leaky);
    // ls sees 0, 1, 2 and the directory it reads.
    std::istringstream fds(FileText(out));
    int count = 0;
    for (std::string fd; fds >> fd;) ++count;
    // With the extra descriptor inherited, ls would list five entries.
    EXPECT_LE(count, 4) << FileText(out);
}

TEST_F(ExtProcesses, ExitLineCarriesTheCodeAndTheTimes) {
    // "exit" is a shell builtin, so the code 3 also shows that a shell ran the command.
    RunToEnd("exit 3");
    EXPECT_THAT(Logger.Text(), ContainsRegex("4 \"exit 3\" \\(PID=[0-9A-F]+\\) exit code = 3\\. Times "
                                             "\\(run/user/kernel\\) = [0-9,]+/[0-9,]+/[0-9,]+ msec\\."));
}

TEST_F(ExtProcesses, KilledProgramReportsTheRequestedCode) {
    ASSERT_TRUE(AttToExec("sleep 30", Logger));
    TProcessNfo& p = *Logger.GetProcessColl().Nfo(0);
    // A reap while the program runs must keep its record; p is used again below and would dangle
    // otherwise.
    ReapLoggerProcesses(Logger);
    EXPECT_EQ(Logger.GetProcessColl().Count(), 1);
    // Left alone, sleep would end with 0, so a 42 in the log can only come from this call.
    ASSERT_TRUE(plat::TerminateProcess(p.Info.Process, 42));
    ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(p.Info.Process)}}, 20000, false), plat::WaitObject0);
    ReapLoggerProcesses(Logger);
    EXPECT_EQ(Logger.GetProcessColl().Count(), 0);
    EXPECT_THAT(Logger.Text(), ContainsRegex("\"sleep 30\" \\(PID=[0-9A-F]+\\) exit code = 42\\."));
}

TEST_F(ExtProcesses, DetachedProgramRunsInASessionOfItsOwn) {
    ASSERT_TRUE(AttToExec("??sleep 30", Logger));
    TProcessNfo& p = *Logger.GetProcessColl().Nfo(0);
    EXPECT_THAT(Logger.Text(), HasSubstr("\" Detached/Normal (PID="));
    // A process whose session id equals its own pid leads that session. The check is repeated
    // because the child may not have got that far when AttToExec returns.
    EXPECT_TRUE(
        WaitUntil([&] { return ::getsid(static_cast<pid_t>(p.Info.ProcessId)) == p.Info.Process.Pid(); }));
}

TEST_F(ExtProcesses, AnOwnerRunsAtMostThirtyTwoPrograms) {
    // Records without a process fill the list up to the limit, so no programs need to be started.
    for (int i = 0; i < MaxOwnerProcesses; ++i) Logger.GetProcessColl().Add(std::make_unique<TProcessNfo>());
    RunProcess("true", Logger, NormalPriorityClass, ShowMinNoActive, false);
    EXPECT_EQ(Logger.GetProcessColl().Count(), MaxOwnerProcesses);
    EXPECT_THAT(Logger.Text(), HasSubstr("0 Too many processes are running - cannot execute \"true\""));
    // The list is still full, yet this priority value raises the exception instead of ending in
    // the message about too many processes.
    EXPECT_THROW(RunProcess("true", Logger, 0x4000, ShowMinNoActive, false), EGlobalFailure);
}

TEST_F(ExtProcesses, ProgramThatCannotStartLogsTheSystemError) {
    // RunProcess is called directly, so no prefixes are parsed. The failed start leaves a log line
    // and no record.
    RunProcess((Dir / "missing.exe") + " x", Logger, NormalPriorityClass, ShowMinNoActive, false);
    EXPECT_EQ(Logger.GetProcessColl().Count(), 0);
    EXPECT_THAT(Logger.Text(), ContainsRegex("0 SYS00002 .*missing.exe"));
}

TEST_F(ExtProcesses, LeavingOwnerHandsRunningProgramsToTheProgramList) {
    ASSERT_TRUE(AttToExec("sleep 30", Logger));
    // Taken now because LeaveProcesses empties the owner's list; the pid is how the record is
    // found again.
    const uint32_t pid = Logger.GetProcessColl().Nfo(0)->Info.ProcessId;
    // The list belongs to the whole program and may hold entries already, so the test compares
    // with this count and not with zero.
    const int64_t before = ProgramProcesses().Count();
    LeaveProcesses(Logger);
    EXPECT_EQ(Logger.GetProcessColl().Count(), 0);
    EXPECT_THAT(Logger.Text(),
                ContainsRegex("4 Process \"sleep 30\" \\(PID=[0-9A-F]+\\) is leaving in background"));
    TProcessColl& all = ProgramProcesses();
    // Held to the end of the test, because the index loops and the pointer p rely on the shared
    // list staying as it is between calls.
    auto lock = all.Locked();
    auto listed = [&] {
        for (int64_t i = 0; i < all.Count(); ++i)
            if (all.Nfo(i)->Info.ProcessId == pid) return all.Nfo(i);
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return static_cast<TProcessNfo*>(nullptr);
    };
    ASSERT_EQ(all.Count(), before + 1);
    TProcessNfo* p = listed();
    ASSERT_TRUE(p);
    ReapProcesses();
    ASSERT_EQ(listed(), p);
    // The fixture's destructor kills only what is in the logger's own list, so the process handed
    // over has to be ended here.
    plat::TerminateProcess(p->Info.Process, 1);
    ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(p->Info.Process)}}, 20000, false), plat::WaitObject0);
    ReapProcesses();
    // Searched by pid again, since p may no longer be used once the reap has removed the record.
    EXPECT_EQ(listed(), nullptr);
}
