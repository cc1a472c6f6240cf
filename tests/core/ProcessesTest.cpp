/*
 * Starts real programs and checks what reaches them and what comes back. Each successful test
 * waits for the process handle, then reads the exit code and finally releases the handles, in that
 * order. Failed starts leave their text with GetErrorMsg.
 */
#include <gtest/gtest.h>

#include "core/io/Processes.h"
#include "core/threads/Thread.h"

TEST(ExecProcess, CommandLineReachesTheProgramUnchangedByAnyShell) {
    TProcessInformation info;
    // The two words after the script become $0 and $1 of the shell, which compares them with the
    // literal texts. Exit code 0 therefore means that neither ; nor $(x) was interpreted on the
    // way.
    ASSERT_TRUE(ExecProcess("/bin/sh -c \"test \\\"$0\\\" = 'a;b' && test \\\"$1\\\" = '$(x)'\" a;b $(x)",
                            info, nullptr, ShowHidden, 0, {}, {}));
    EXPECT_NE(info.ProcessId, 0u);
    ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(info.Process)}}, 20000, false), plat::WaitObject0);
    uint32_t code = 1;
    EXPECT_TRUE(plat::GetExitCodeProcess(info.Process, code));
    EXPECT_EQ(code, 0u);
    CloseProcessInfo(info);
    EXPECT_FALSE(info.Process);
}

TEST(ExecProcess, FailuresLeaveTheThreadErrorText) {
    TProcessInformation info;
    EXPECT_FALSE(ExecProcess("", info, nullptr, ShowHidden, 0, {}, {}));
    EXPECT_EQ(GetErrorMsg(), "SYS00000 Exec string is empty");
    EXPECT_FALSE(ExecSuspended("kelvo-no-such-program --flag", info, ShowMinNoActive));
    // Only the start is compared, as the rest of the message in parentheses is left open.
    EXPECT_EQ(GetErrorMsg().rfind("SYS00002 'kelvo-no-such-program' (", 0), 0u) << GetErrorMsg();
}

TEST(ExecProcess, SuspendedStartRunsOnAfterResume) {
    TProcessInformation info;
    ASSERT_TRUE(ExecSuspended("/bin/sh -c \"exit 5\"", info, ShowMinNoActive));
    // The process does not run until it is resumed, so waiting first would end in the timeout.
    EXPECT_TRUE(ResumeProcess(info));
    ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(info.Process)}}, 20000, false), plat::WaitObject0);
    uint32_t code = 0;
    EXPECT_TRUE(plat::GetExitCodeProcess(info.Process, code));
    EXPECT_EQ(code, 5u);
    CloseProcessInfo(info);
}

TEST(ExecProcess, ShellQuotedValueReachesTheShellCommandAsOneWord) {
    const std::string value = "a'b; rm -rf / `x` $(y) \"z\"";
    TProcessInformation info;
    // The value passes through ShellQuote twice, once as printf's argument and once as the
    // expected word, and they match only if each arrives whole.
    ASSERT_TRUE(ExecProcessArgs(
        ShellCommandArgs("test \"$(printf '%s' " + ShellQuote(value) + ")\" = " + ShellQuote(value)), info,
        nullptr, ShowHidden, 0, {}, {}));
    ASSERT_EQ(plat::WaitForHandles({{plat::WaitHandle(info.Process)}}, 20000, false), plat::WaitObject0);
    uint32_t code = 1;
    EXPECT_TRUE(plat::GetExitCodeProcess(info.Process, code));
    EXPECT_EQ(code, 0u);
    // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
    // added and the quoting reopened.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
}
