#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/LineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"

namespace fs = std::filesystem;

// Lines reach the file at each flush; while the file cannot be opened they wait in the
// backlog and come first, in order, once it opens again.
TEST_F(LineTest, LinesWaitInTheBacklogWhileTheFileCannotBeOpened) {
    TLineLog log;
    const std::string name = Logs("line.log");
    ASSERT_TRUE(log.Open(name));
    log.Append("one\r\n");
    log.Flush();
    EXPECT_EQ(TestFileText(name), "one\r\n");
    fs::rename(name, Logs("moved"));
    fs::create_directory(name);
    log.Append("two\r\n");
    log.Flush();
    log.Append("three\r\n");
    log.Flush();
    EXPECT_EQ(log.Backlog(), "two\r\nthree\r\n");
    fs::remove(name);
    fs::rename(Logs("moved"), name);
    log.Append("four\r\n");
    log.Flush();
    EXPECT_EQ(TestFileText(name), "one\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_TRUE(log.Backlog().empty());
    EXPECT_EQ(log.WindowCopy().Text, "one\r\ntwo\r\nthree\r\nfour\r\n");

    // Without a name the log goes to the window only and keeps no backlog.
    TLineLog windowOnly;
    ASSERT_TRUE(windowOnly.Open({}));
    windowOnly.Append("x\r\n");
    windowOnly.Flush();
    EXPECT_TRUE(windowOnly.Backlog().empty());
    EXPECT_EQ(windowOnly.WindowCopy().Text, "x\r\n");
}

// Eleven failed opens at line start are only counted; the twelfth line logs the system error
// and "File logging disabled" and writes no file.
TEST_F(LineTest, TheTwelfthFailedOpenDisablesTheLineLog) {
    fs::create_directory(Logs("busy.log"));
    for (int i = 1; i <= 12; ++i) {
        TMailerThread* line = MakeDialup(AddLine("L" + std::to_string(i), "busy.log"));
        bool truncated = false;
        std::string window = (line->FlushLineLog(), LineWindowLog(*line, truncated));
        EXPECT_EQ(line->LineLog().WritesFile(), i < 12) << i;
        EXPECT_EQ(Holds(window, "File logging disabled"), i == 12) << window;
        EndLine(line);
    }
    EXPECT_EQ(LineLogOpenFailures(), 12);
}

// The window copy is cleared and marked truncated once it grew past its limit, before the
// next lines are appended.
TEST_F(LineTest, TheWindowCopyIsCutPastItsLimit) {
    TLineLog log;
    ASSERT_TRUE(log.Open({}));
    const std::string line(100, 'a');
    while (log.WindowCopy().Text.size() <= WindowLogLimit) {
        EXPECT_FALSE(log.WindowCopy().Truncated);
        log.Append(line);
        log.Flush();
    }
    log.Append("next");
    log.Flush();
    EXPECT_EQ(log.WindowCopy().Text, "next");
    EXPECT_TRUE(log.WindowCopy().Truncated);
}

// log-once writes a text once per session; a new session may write it again.
TEST_F(LineTest, LogOnceWritesATextOncePerSession) {
    TMailerThread* line = MakeDialup(AddLine("L", ""));
    line->LogOnce(4, "Remote busy");
    line->LogOnce(4, "Remote busy");
    line->RenewSession();
    line->LogOnce(4, "Remote busy");
    line->FlushLineLog();
    bool truncated = false;
    std::string window = LineWindowLog(*line, truncated);
    size_t first = window.find("Remote busy");
    size_t second = window.find("Remote busy", first + 1);
    EXPECT_NE(second, std::string::npos);
    EXPECT_EQ(window.find("Remote busy", second + 1), std::string::npos);
}
