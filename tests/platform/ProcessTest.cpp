/*
 * Starts real child processes through SpawnProcess and checks what the handle calls then report:
 * exit codes, times, suspension, environment, directory and inherited descriptors. A test builds a
 * SpawnRequest with Command or Shell, starts it with Spawn and usually ends in WaitExit, which
 * waits and then reads the code. The handle is passed around as a plain value, so a test that got
 * a child closes it with CloseProcessHandle.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using namespace plat;

namespace {

SpawnedProcess Spawn(SpawnRequest r) {
    SpawnedProcess p;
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
    // The program name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // sought: in "12 (a) b) T 1" the state is two characters after it. A process that is gone
    // gives an empty text and so '?'.
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The wait is bounded, so a child that hangs fails the test instead of stalling it.
uint32_t WaitExit(Handle h) {
    EXPECT_EQ(WaitForHandles({&h, 1}, 20000, false), WaitObject0);
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(h, code));
    return code;
}

} // namespace

TEST(Process, ExitCodeAndTimesAfterTheEnd) {
    SpawnedProcess p = Spawn(Shell("exit 7"));
    EXPECT_EQ(WaitExit(p.Process), 7u);
    ProcessTimes times;
    EXPECT_TRUE(GetProcessTimes(p.Process, times));
    EXPECT_GE(times.Exit, times.Creation);
    EXPECT_TRUE(CloseProcessHandle(p.Process));
}

TEST(Process, TerminateGivesTheRequestedExitCode) {
    SpawnedProcess p = Spawn(Command({"sleep", "30"}));
    uint32_t code = 0;
    EXPECT_TRUE(GetExitCodeProcess(p.Process, code));
    // For a running child the call succeeds as well, so only the value StillActive tells that it
    // has not ended.
    EXPECT_EQ(code, StillActive);
    EXPECT_TRUE(TerminateProcess(p.Process, 42));
    EXPECT_EQ(WaitExit(p.Process), 42u);
    EXPECT_FALSE(TerminateProcess(p.Process, 1));
    CloseProcessHandle(p.Process);
}

TEST(Process, SuspendedChildStaysStoppedUntilResumed) {
    SpawnRequest r = Command({"sleep", "30"});
    r.Suspended = true;
    SpawnedProcess p = Spawn(r);
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(p.Pid) == 'T'; }));
    EXPECT_TRUE(ResumeProcess(p.Process));
    EXPECT_TRUE(WaitUntil([&] { return ProcessState(p.Pid) != 'T'; }));
    EXPECT_TRUE(TerminateProcess(p.Process, 9));
    EXPECT_EQ(WaitExit(p.Process), 9u);
    CloseProcessHandle(p.Process);
}

TEST(Process, EnvironmentAndDirectoryAreTheGivenOnes) {
    TempDir dir;
    std::vector<std::string> env{"KELVO_VALUE=a b", "PATH=/usr/bin:/bin"};
    // The shell exits with 0 only if all three tests hold. Both sides use pwd -P so that a
    // symbolic link in the temporary path makes no difference, and the empty HOME shows that Env
    // replaces our environment instead of adding to it.
    SpawnRequest r = Shell("test \"$KELVO_VALUE\" = 'a b' && test \"$(pwd -P)\" = \"$(cd '" +
                           dir.Path().string() + "' && pwd -P)\" && test -z \"$HOME\"");
    r.Env = &env;
    r.Dir = dir.Path().string();
    SpawnedProcess p = Spawn(r);
    EXPECT_EQ(WaitExit(p.Process), 0u);
    CloseProcessHandle(p.Process);
}

TEST(Process, ChildSeesNoDescriptorOfOursAboveTwo) {
    TempDir dir;
    // Opened without close-on-exec on purpose: the spawn itself must keep it from the child.
    int leaky = ::open((dir / "f").c_str(), O_CREAT | O_RDWR, 0600);
    int kept = ::open((dir / "g").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(leaky, 3);
    ASSERT_GE(kept, 3);
    std::string script =
        "for f in /proc/self/fd/*; do n=${f##*/}; [ \"$n\" -gt 2 ] && [ \"$n\" != " + std::to_string(kept) +
        " ] && [ -e \"$f\" ] && exit 1; done; [ -e /proc/self/fd/" + std::to_string(kept) + " ]";
    SpawnRequest r = Shell(script);
    r.Inherit = {kept};
    SpawnedProcess p = Spawn(r);
    EXPECT_EQ(WaitExit(p.Process), 0u);
    CloseProcessHandle(p.Process);
    ::close(leaky);
    ::close(kept);
}

TEST(Process, MissingProgramFailsWithFileNotFound) {
    SpawnedProcess p;
    EXPECT_FALSE(SpawnProcess(Command({"kelvo-no-such-program"}), p));
    EXPECT_EQ(LastError(), ErrorFileNotFound);
    EXPECT_FALSE(SpawnProcess(Command({"/nonexistent/dir/prog"}), p));
    EXPECT_EQ(LastError(), ErrorFileNotFound);
}
