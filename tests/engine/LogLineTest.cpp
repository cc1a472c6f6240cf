/*
 * Checks how a level, a text, a thread name and a time become one log line, and where that line
 * goes afterwards. The formatting tests use FormatLogLineAt with a fixed moment, so whole lines
 * can be compared. The LogWindow tests send lines through real containers and read them back
 * twice, from the file on disk and from a fake main window reached through the global
 * MainWinHandle. The last test blocks a log file and then frees it, to follow lines that have to
 * wait. The tap, the polls log and the main window handle are process-wide, so each test that sets
 * one also takes it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/text/Escapes.h"
#include "core/text/TimeUtil.h"
#include "engine/events/ProcessColl.h"
#include "engine/log/CronThreadLogger.h"
#include "engine/log/DaemonThreadLogger.h"
#include "engine/log/LogContainer.h"
#include "engine/log/LogLine.h"
#include "engine/log/StringHolder.h"
#include "tests/support/TempDir.h"

namespace {

// 16-Dec-2026 12:34:56.
uint32_t Moment() {
    // The third value is the day of the week, not the day: 3 is Wednesday, and the 16 after it is
    // the day of the month.
    return SysTimeToUnix(TSystemTime{2026, 12, 3, 16, 12, 34, 56, 0});
}

std::string FileText(const std::string& path) {
    // Binary mode keeps the "\r\n" line ends that the tests look for; text mode on Windows would
    // turn them into "\n". A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A main window that keeps the texts of the lines posted to it.
class TLineWindow : public TWindowSink {
public:
    void Post(TWinMsg msg) override {
        std::lock_guard lock(mutex_);
        // A message with no object, or with one of another type, is still recorded, with an empty
        // text, so the count of posts stays right.
        auto* holder = dynamic_cast<TStringHolder*>(msg.Obj.get());
        posted_.emplace_back(msg.Msg, holder ? holder->Text : std::string());
    }
    void Send(TWinMsg msg, const THandle*) override { Post(std::move(msg)); }
    std::vector<std::pair<uint32_t, std::string>> Posted() {
        std::lock_guard lock(mutex_);
        // Hands out a copy made under the lock, so the caller can walk it while further lines
        // arrive.
        return posted_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::string>> posted_;
};

class LogWindow : public ::testing::Test {
protected:
    // The window is registered before the test body runs, so containers made there already find it
    // through the global handle.
    LogWindow() : Window(std::make_shared<TLineWindow>()) { MainWinHandle = RegisterWindow(Window); }
    // The exchange clears the global handle before the window is unregistered, so a line logged in
    // between finds 0 and not a handle that is going away.
    ~LogWindow() override { UnregisterWindow(MainWinHandle.exchange(0)); }
    std::shared_ptr<TLineWindow> Window;
    TempDir Dir;
};

struct KindCase {
    int Level;
    std::string Line;
};

} // namespace

TEST(FormatLogLine, EveryLevelHasItsMarkerAndPrefix) {
    // Levels 1 and 2 are the ones that show the thread name, 16 to 18 put a fixed prefix before
    // the text, and 19 and -1 share the "_" marker.
    const KindCase cases[] = {
        {0, "! 16-Dec-2026 12:34:56 text"},           {1, "  16-Dec-2026 12:34:56 [PollMgr] text"},
        {2, "  16-Dec-2026 12:34:56 [PollMgr] text"}, {3, "* 16-Dec-2026 12:34:56 text"},
        {4, "  16-Dec-2026 12:34:56 text"},           {5, "^ 16-Dec-2026 12:34:56 text"},
        {6, "- 16-Dec-2026 12:34:56 text"},           {7, "e 16-Dec-2026 12:34:56 text"},
        {8, "= 16-Dec-2026 12:34:56 text"},           {9, ": 16-Dec-2026 12:34:56 text"},
        {10, "& 16-Dec-2026 12:34:56 text"},          {11, "# 16-Dec-2026 12:34:56 text"},
        {12, "% 16-Dec-2026 12:34:56 text"},          {13, "$ 16-Dec-2026 12:34:56 text"},
        {14, "+ 16-Dec-2026 12:34:56 text"},          {15, "? 16-Dec-2026 12:34:56 text"},
        {16, "[ 16-Dec-2026 12:34:56 Hyd: text"},     {17, "] 16-Dec-2026 12:34:56 Mgs: text"},
        {18, "@ 16-Dec-2026 12:34:56 Dbg: text"},     {19, "_ 16-Dec-2026 12:34:56 text"},
        {-1, "_ 16-Dec-2026 12:34:56 text"},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(FormatLogLineAt(c.Level, "text", "PollMgr", Moment()), c.Line) << c.Level;
}

TEST(FormatLogLine, ControlCharactersOfRemoteTextsCannotForgeALine) {
    // Each control character turns into "\x" and two upper-case hex digits, CR LF into \x0D\x0A,
    // so the forged "! 01-Jan-2026" stays in the middle of the one real line. The name has a line
    // feed too, but level 8 does not print it.
    EXPECT_EQ(FormatLogLineAt(8, "Station Evil\r\n! 01-Jan-2026 00:00:00 forged\x7f\t", "Line\n1", Moment()),
              "= 16-Dec-2026 12:34:56 Station Evil\\x0D\\x0A! 01-Jan-2026 00:00:00 forged\\x7F\\x09");
    // Level 1 prints the name, so here the escaping of the name itself shows.
    EXPECT_EQ(FormatLogLineAt(1, "a", "Po\rll", Moment()), "  16-Dec-2026 12:34:56 [Po\\x0Dll] a");
    // Bytes of other code pages stay as they are.
    EXPECT_EQ(EscapeControlChars("\x8f\xe0\xa8"), "\x8f\xe0\xa8");
}

TEST(FormatLogLine, TapReceivesThePrintableParts) {
    std::vector<std::string> seen;
    // The tap gets the text already escaped, and the marker apart from it: level 0 arrives as '!'.
    SetLogLineTap([&](std::string_view name, char marker, uint32_t, std::string_view text) {
        seen.push_back(std::string(name) + "|" + marker + "|" + std::string(text));
    });
    (void)FormatLogLine(0, "bad\nline", "Cron");
    // The tap holds a reference to the local seen, so it has to be removed before the test
    // returns.
    SetLogLineTap({});
    (void)FormatLogLine(0, "not seen", "Cron");
    EXPECT_EQ(seen, std::vector<std::string>{"Cron|!|bad\\x0Aline"});
}

TEST_F(LogWindow, ContainerWritesTheFileAndPostsACopy) {
    // The test does not create the logs folder; the file can only be read back if the container
    // makes it.
    TLogContainer polls(1, Dir / "logs/polls.log", WM_POLLS_LOG_LINE);
    polls.LogStr("+Poll/Cron  2:5020/1  (binkp.example.net)");
    TLogContainer daemon(2, Dir / "logs/ipdaemon.log", WM_DAEMON_LOG_LINE);
    TDaemonThreadLogger logger(daemon);
    logger.Log(4, "Begin");
    EXPECT_THROW(logger.GetProcessColl(), std::exception);

    const std::string pollsText = FileText(Dir / "logs/polls.log");
    EXPECT_TRUE(pollsText.starts_with("  ")) << pollsText;
    EXPECT_NE(pollsText.find(" [PollMgr] +Poll/Cron  2:5020/1  (binkp.example.net)\r\n"), std::string::npos);
    const std::string daemonText = FileText(Dir / "logs/ipdaemon.log");
    EXPECT_NE(daemonText.find(" Begin\r\n"), std::string::npos);
    auto posted = Window->Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, WM_POLLS_LOG_LINE);
    // The posted text is the line in the file without its CR LF. As one line was logged, the two
    // can be compared whole.
    EXPECT_EQ(posted[0].second + "\r\n", pollsText);
    EXPECT_EQ(posted[1].first, WM_DAEMON_LOG_LINE);
}

TEST_F(LogWindow, PollsLogGoesToTheOpenedContainer) {
    OpenPollsLog(Dir / "polls.log");
    PollsLog("Revalidating polls");
    ClosePollsLog();
    // After the close this line must still be accepted, but no longer reach the file.
    PollsLog("to stderr");
    EXPECT_NE(FileText(Dir / "polls.log").find("[PollMgr] Revalidating polls\r\n"), std::string::npos);
    EXPECT_EQ(FileText(Dir / "polls.log").find("to stderr"), std::string::npos);
}

TEST(CronThreadLogger, LinesWaitForTheirFileAndAreWrittenInOrder) {
    TempDir dir;
    const std::string file = dir / "cronapps.log";
    TProcessColl processes;
    TCronThreadLogger logger(processes, file);
    // A directory in the file's place cannot be opened for appending.
    std::filesystem::create_directory(file);
    // Neither line can be written while the directory is in the way, so both are kept and counted.
    logger.Log(4, "first");
    logger.Log(4, "second");
    EXPECT_EQ(WaitingLogLineCount(), 2u);
    // This removes a directory only if it is empty. The next Log call can then open the file, and
    // it writes the two waiting lines before its own.
    std::filesystem::remove(file);
    logger.Log(0, "third");
    EXPECT_EQ(WaitingLogLineCount(), 0u);
    std::vector<std::string> lines;
    std::istringstream text(FileText(file));
    // getline cuts at "\n" and leaves the "\r", which is why the expected line ends below contain
    // one.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("  ") && lines[0].ends_with(" first\r")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" second\r")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("! ") && lines[2].ends_with(" third\r")) << lines[2];
}
