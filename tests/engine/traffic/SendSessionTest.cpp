/*
 * Runs a whole calling session against a real binkd and checks both ends: what is left of the
 * outbound and its files here, and what arrived in binkd's inbound. The host log, access log and
 * agent log are then compared with the same transfer. The common logs are opened before the
 * session and closed after it, and the test is skipped where binkd is not installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/traffic/CommonLog.h"
#include "tests/engine/traffic/TrafficFixture.h"

namespace {

namespace fs = std::filesystem;

class SendSessionTest : public TrafficTest {
protected:
    void SetUp() override {
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
        TrafficTest::SetUp();
        InitCommonLog();
    }
    // Runs after a skipped SetUp as well, so DoneCommonLog is also reached without InitCommonLog
    // before it.
    void TearDown() override { DoneCommonLog(); }
};

// A calling session sends binkd a crash packet and a crash flow list's files with each after-send
// action, and leaves the outbound as the actions say.
TEST_F(SendSessionTest, SendsTheOutboundAndCarriesOutTheAfterSendActions) {
    TBinkdNode node(Home("binkd"), "secret");
    WriteTestFile(OutRoot() + "/139c0001.cut", TestBytes(300, 1));
    WriteTestFile(Home("files/kill.zip"), "kill");
    WriteTestFile(Home("files/trunc.txt"), "truncate me");
    WriteTestFile(Home("files/keep.zip"), "keep");
    // The first character of a line chooses what happens after sending: ^ deletes the file, # cuts
    // it to zero bytes, and a line without either leaves it alone.
    WriteTestFile(OutRoot() + "/139c0001.clo", "^" + Home("files/kill.zip") + "\r\n#" +
                                                   Home("files/trunc.txt") + "\r\n" + Home("files/keep.zip") +
                                                   "\r\n");
    CallBinkd(node);
    // The session end cleans the flow lists up, as the line does once the protocol is gone.
    Out().PurgeFlowLists(host_.Main, Traffic().DeleteRequestAtEnd);

    EXPECT_FALSE(fs::exists(OutRoot() + "/139c0001.cut"));
    EXPECT_FALSE(fs::exists(OutRoot() + "/139c0001.clo"));
    EXPECT_FALSE(fs::exists(Home("files/kill.zip")));
    EXPECT_EQ(fs::file_size(Home("files/trunc.txt")), 0u);
    EXPECT_EQ(TestFileText(Home("files/keep.zip")), "keep");
    EXPECT_FALSE(Traffic().FilesLeft);
    // One packet and three listed files.
    EXPECT_EQ(Traffic().FilesSent, 4u);

    auto received = DirectoryFiles(node.Inbound);
    // Stops the test on a wrong count, because the checks below index into the list. They rely on
    // name order: the packet's digits and capitals sort before small letters, then come keep.zip,
    // kill.zip and trunc.txt.
    ASSERT_EQ(received.size(), 4u) << node.Log();
    // The packet does not travel as 139c0001.cut but under a new name of eight hexadecimal digits,
    // so only its form can be checked.
    EXPECT_TRUE(std::regex_match(received[0].first, std::regex("[0-9A-F]{8}\\.PKT"))) << received[0].first;
    EXPECT_EQ(received[0].second, TestBytes(300, 1));
    EXPECT_EQ(received[1].first, "keep.zip");
    EXPECT_EQ(received[3].second, "truncate me");

    const std::string log = host_.Text();
    // The mail is the 300 byte packet, and the files add up to 4 + 11 + 4 = 19 bytes.
    EXPECT_TRUE(host_.Logged("4 We have 300b of mail and 19b of files for them")) << log;
    EXPECT_TRUE(
        std::regex_search(log, std::regex("Sending '.*139c0001\\.cut' -> '[0-9A-F]{8}\\.PKT' \\(300b\\)")))
        << log;
    EXPECT_TRUE(host_.Logged("Sent deleted 'kill.zip'")) << log;
    EXPECT_TRUE(host_.Logged("Sent truncated 'trunc.txt'")) << log;
    EXPECT_TRUE(host_.Logged("Sent 'keep.zip'")) << log;

    const std::string access = TestFileText(Home("logs/access_log"));
    // Time and zone depend on the machine and the moment, so they are matched by form, while the
    // size of 4 bytes is exact.
    EXPECT_TRUE(std::regex_search(
        access, std::regex("2:5020/1 - - \\[\\d\\d/\\w{3}/\\d{4}:\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\\] "
                           "\"GET /.*/files/keep\\.zip\" 200 4\r\n")))
        << access;
    EXPECT_NE(TestFileText(Home("logs/agent_log")).find("binkd/1.1"), std::string::npos)
        << TestFileText(Home("logs/agent_log"));
}

} // namespace
