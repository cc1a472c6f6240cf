/*
 * Checks that log lines are appended with CR LF and that the file is closed after each write
 * unless logs are kept open. The usual cycle is OpenLogFile, then one WriteLogLine, which leaves
 * the handle invalid again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/io/LogFile.h"
#include "core/text/GlobalFail.h"
#include "platform/Handles.h"
#include "tests/support/TempDir.h"

namespace {

std::string FileText(const std::string& name) {
    // Binary mode keeps the CR LF pairs visible to the comparison.
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(LogFile, LinesAreAppendedWithCrLfAndTheFileClosedAfterEach) {
    TempDir dir;
    const std::string name = dir / "logs/sub/traps.log";
    plat::File h;
    ASSERT_TRUE(OpenLogFile(name, h));
    EXPECT_TRUE(WriteLogLine("! first", h));
    EXPECT_FALSE(h.valid());
    // The temporary stream closes at the end of the statement, so its line is in the file before
    // the log is reopened.
    std::ofstream(name, std::ios::app) << "outside\r\n";
    ASSERT_TRUE(OpenLogFile(name, h));
    EXPECT_TRUE(WriteLogLine("! second", h));
    EXPECT_EQ(FileText(name), "! first\r\noutside\r\n! second\r\n");
    EXPECT_FALSE(WriteLogLine("closed", h));
}

TEST(LogFile, AnOpenHandleIsAnErrorUnlessLogsAreKeptOpen) {
    TempDir dir;
    const std::string name = dir / "a.log";
    plat::File h;
    ASSERT_TRUE(OpenLogFile(name, h));
    EXPECT_THROW(OpenLogFile(name, h), EGlobalFailure);
    SetKeepLogFilesOpen(true);
    EXPECT_TRUE(OpenLogFile(name, h));
    EXPECT_TRUE(WriteLogLine("one", h));
    EXPECT_TRUE(WriteLogLine("two", h));
    EXPECT_TRUE(h.valid());
    // The setting is read at each write: turning it off makes the next write close the handle.
    SetKeepLogFilesOpen(false);
    EXPECT_TRUE(WriteLogLine("three", h));
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(FileText(name), "one\r\ntwo\r\nthree\r\n");
    // A path below an ordinary file cannot be opened; this returns false and does not throw.
    EXPECT_FALSE(OpenLogFile(dir / "a.log/inside", h));
    EXPECT_FALSE(h.valid());
}
