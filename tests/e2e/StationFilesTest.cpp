// Files of the station that are not what they should be: the program neither hangs on them nor
// aborts, says what it found in its log, and still ends as it is told to.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

constexpr auto ExitBound = std::chrono::seconds(60);

// Crash mail for 2:5020/1: the daemon's poll calculation looks the node up in the nodelist.
void QueueCrashMail(const TStation& station) {
    fs::create_directories(station.Home() + "/out");
    std::ofstream(station.Home() + "/out/139c0001.cut", std::ios::binary)
        << std::string(58, '\x02') << std::string(60, 'm') << std::string(2, '\0');
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace

// A nodelist.bin that is a fifo would block the look-up that opens it, and the shutdown behind
// it: it is taken for no nodelist, and both EXIT.NOW and SIGTERM end the program.
TEST(StationFiles, ANodelistThatIsAFifoBlocksNothing) {
    for (bool byFlag : {true, false}) {
        SCOPED_TRACE(byFlag ? "EXIT.NOW" : "SIGTERM");
        TStation station;
        ASSERT_EQ(::mkfifo((station.Home() + "/nodelist.bin").c_str(), 0600), 0);
        station.Configure([](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, FreeTcpPort(), "secret"); });
        QueueCrashMail(station);
        ASSERT_TRUE(station.Start());
        EXPECT_TRUE(station.WaitForLog("polls.log", "nodelist.bin: not a regular file - no nodelist is used"))
            << station.LogText("polls.log");
        if (!byFlag) {
            station.Stop();
            continue;
        }
        fs::create_directories(station.Home() + "/flags");
        std::ofstream(station.Flags("EXIT.NOW")).flush();
        EXPECT_EQ(station.WaitExit(ExitBound), 0) << station.LogText("polls.log");
        EXPECT_FALSE(fs::exists(station.Logs("traps.log"))) << station.LogText("traps.log");
    }
}

struct TBadListCase {
    const char* What;
    std::function<void(const std::string& path)> Make;
    // The file is still what it was after the run.
    std::function<bool(const std::string& path)> Kept;
    bool NeedsAccessRights = false;
};

// A badwazoo.lst that cannot be opened or read at start: a notice and a log line, the program
// runs on and stops cleanly, and the file is left as it is.
TEST(StationFiles, ABadwazooListThatCannotBeReadLeavesTheProgramRunning) {
    constexpr uintmax_t Oversized = (uintmax_t{64} << 20) + 1;
    const TBadListCase cases[] = {
        {"a fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const std::string& p) { return fs::is_fifo(p); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); },
         [](const std::string& p) { return fs::is_directory(p); }},
        {"over 64 MiB",
         [](const std::string& p) {
             std::ofstream(p).flush();
             fs::resize_file(p, Oversized);
         },
         [](const std::string& p) { return fs::file_size(p) == Oversized; }},
        {"unreadable",
         [](const std::string& p) {
             std::ofstream(p) << "x";
             fs::permissions(p, fs::perms::none);
         },
         [](const std::string& p) { return fs::status(p).permissions() == fs::perms::none; }, true},
    };
    for (const TBadListCase& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.NeedsAccessRights && ::geteuid() == 0) continue;
        TStation station;
        const std::string list = station.Home() + "/badwazoo.lst";
        c.Make(list);
        station.Configure([](TCfgContainer&) {});
        ASSERT_TRUE(station.Start());
        EXPECT_TRUE(station.WaitForLog("polls.log", "OpenBWZLog (" + list + ") Error"))
            << station.LogText("polls.log");
        EXPECT_TRUE(station.WaitForLog("polls.log", "partial receives are kept for this run only"));
        EXPECT_TRUE(station.Running());
        station.Stop();
        EXPECT_TRUE(c.Kept(list));
    }
}

// A logs directory that cannot be written (here a file stands where it should be): the program
// says so once on stderr and runs on.
TEST(StationFiles, ALogsDirectoryThatCannotBeWrittenIsSaidOnce) {
    TStation station;
    std::ofstream(station.Home() + "/Logs") << "not a directory";
    station.Configure([](TCfgContainer&) {});
    station.CaptureStderr();
    ASSERT_TRUE(station.Start());
    const std::string said = "The logs directory " + station.Home() + "/Logs cannot be written";
    EXPECT_TRUE(WaitUntil([&] { return Holds(station.StderrText(), said); }, ExitBound))
        << station.StderrText();
    EXPECT_TRUE(station.Running());
    station.Stop();
    EXPECT_EQ(Count(station.StderrText(), said), 1u) << station.StderrText();
}
