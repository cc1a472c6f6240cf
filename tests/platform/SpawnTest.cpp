/*
 * Runs real children through SpawnProcess with a Process object that holds the child, and checks
 * exit codes, times, suspension, environment, descriptors and moving. Command and Shell build the
 * request, Spawn returns the Process, and WaitExit waits on its WaitHandle before it reads the
 * code. The object converts to false once it holds no child, as after Close or after being moved
 * from.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using namespace plat;

namespace {

Process Spawn(SpawnRequest r) {
    Process p;
    EXPECT_TRUE(SpawnProcess(r, p)) << LastError();
    return p;
}

SpawnRequest Command(std::vector<std::string> argv) {
    SpawnRequest r;
    r.Argv = std::move(argv);
    return r;
}

SpawnRequest Shell(const std::string& script) {
    return Command({"/bin/sh", "-c", script});
}

// The state letter of /proc/<pid>/stat: "T" while stopped.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Counting fields from the start would fail on a program name with spaces, so the state is
    // taken two characters after the last ')'. If the process is gone the text is empty and the
    // result is '?'.
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Takes a reference so that the caller keeps the child and can still ask for its times or try to
// end it afterwards.
uint32_t WaitExit(Process& h) {
    EXPECT_EQ(WaitForHandles({{WaitHandle(h)}}, 20000, false), WaitObject0);
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, code));
    return code;
}

} // namespace

TEST(Process, ExitCodeAndTimesAfterTheEnd) {
    Process p = Spawn(Shell("exit 7"));
    EXPECT_EQ(WaitExit(p), 7u);
    ProcessTimes times;
    EXPECT_TRUE(GetProcessTimes(p, times));
    EXPECT_GE(times.Exit, times.Creation);
    EXPECT_TRUE(p.Close());
    EXPECT_FALSE(p);
}

TEST(Process, TerminateGivesTheRequestedExitCode) {
    Process p = Spawn(Command({"sleep", "30"}));
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p, code));
    EXPECT_EQ(code, StillActive);
    EXPECT_TRUE(TerminateProcess(p, 42));
    EXPECT_EQ(WaitExit(p), 42u);
    // A child that has already ended cannot be given another exit code: the call reports failure.
    EXPECT_FALSE(TerminateProcess(p, 1));
}

TEST(Process, SuspendedChildStaysStoppedUntilResumed) {
    SpawnRequest r = Command({"sleep", "30"});
    r.Suspended = true;
    Process p = Spawn(r);
    // Polled, because the kernel stops and continues the child in its own time.
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(p.Pid()) == 'T'; }));
    EXPECT_TRUE(ResumeProcess(p));
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(p.Pid()) != 'T'; }));
    EXPECT_TRUE(TerminateProcess(p, 9));
    EXPECT_EQ(WaitExit(p), 9u);
}

TEST(Process, EnvironmentAndDirectoryAreTheGivenOnes) {
    TempDir dir;
    std::vector<std::string> env{"KELVO_VALUE=a b", "PATH=/usr/bin:/bin"};
    // Exit code 0 needs all three tests to hold. An empty HOME proves that nothing of our own
    // environment was added to Env.
    SpawnRequest r = Shell("test \"$KELVO_VALUE\" = 'a b' && test \"$(pwd -P)\" = \"$(cd '" +
                           dir.Path().string() + "' && pwd -P)\" && test -z \"$HOME\"");
    r.Env = &env;
    r.Dir = dir.Path().string();
    Process p = Spawn(r);
    EXPECT_EQ(WaitExit(p), 0u);
}

TEST(Process, ChildSeesNoDescriptorOfOursAboveTwo) {
    TempDir dir;
    // Opened without close-on-exec on purpose: the spawn itself must keep it from the child.
    int leaky = ::open((dir / "f").c_str(), O_CREAT | O_RDWR, 0600);
    int kept = ::open((dir / "g").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(leaky, 3);
    ASSERT_GE(kept, 3);
    // Any number above 2 other than the inherited one ends the script with 1, unless it no longer
    // exists, as with the descriptor used for the listing itself. The final test then requires the
    // inherited one to be open.
    std::string script =
        "for f in /proc/self/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && [ \"$n\" != " + std::to_string(kept) +
        " ] && [ -e \"$f\" ] && exit 1; done; [ -e /proc/self/fd/" + std::to_string(kept) + " ]";
    SpawnRequest r = Shell(script);
    r.Inherit = {kept};
    Process p = Spawn(r);
    EXPECT_EQ(WaitExit(p), 0u);
    ::close(leaky);
    ::close(kept);
}

TEST(Process, MissingProgramFailsWithFileNotFound) {
    Process p;
    // A bare name goes through the search path and the next one names its place directly; both
    // must give the same error.
    EXPECT_FALSE(SpawnProcess(Command({"kelvo-no-such-program"}), p));
    EXPECT_EQ(LastError(), ErrorFileNotFound);
    EXPECT_FALSE(SpawnProcess(Command({"/nonexistent/dir/prog"}), p));
    EXPECT_EQ(LastError(), ErrorFileNotFound);
}

TEST(Process, MovingHandsTheChildOnWithItsState) {
    Process first = Spawn(Shell("exit 3"));
    const pid_t pid = first.Pid();
    Process second = std::move(first);
    EXPECT_FALSE(first);
    uint32_t code = 0;
    // The object moved from must fail with ErrorInvalidHandle and not answer for the child that
    // second now holds.
    EXPECT_FALSE(GetExitCodeProcess(first, code));
    EXPECT_EQ(LastError(), ErrorInvalidHandle);
    EXPECT_EQ(second.Pid(), pid);
    EXPECT_EQ(WaitExit(second), 3u);
    ProcessTimes times;
    EXPECT_TRUE(GetProcessTimes(second, times));
}
