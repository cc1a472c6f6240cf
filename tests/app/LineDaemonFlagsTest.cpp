// The line and daemon flags (open.<line>, close.<line>, open.ip, close.ip) on stand-ins for the
// lines and the daemon; the program's own lines and daemon are FlagFilesProgram's.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "app/FlagFiles.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// What the flags asked of the lines and the daemon.
struct TStandIns {
    // Ids of the lines that count as running. CloseLine leaves its id here, so a test erases it by
    // hand at the moment the line should have ended.
    std::set<int32_t> running;
    bool daemon = false;
    // Requests in the order they came, including those that changed nothing; the two queries,
    // LineRunning and DaemonRunning, leave no entry.
    std::vector<std::string> done;

    // The callbacks hold a pointer to this object, so it must outlive them and stay where it is.
    TFlagActions Actions() {
        TFlagActions a;
        a.OpenLine = [this](int32_t id) {
            done.push_back("open " + std::to_string(id));
            // True only for a line that was not running yet: opening 2 while running is {2} gives
            // false and leaves the set as it was.
            return running.insert(id).second;
        };
        a.CloseLine = [this](int32_t id) {
            done.push_back("close " + std::to_string(id));
            // True when there is a line to close. It still counts as running afterwards, as a real
            // line needs time to end.
            return running.contains(id);
        };
        a.LineRunning = [this](int32_t id) { return running.contains(id); };
        a.DaemonRunning = [this] { return daemon; };
        a.ToggleDaemon = [this] {
            done.push_back(daemon ? "stop daemon" : "start daemon");
            daemon = !daemon;
        };
        a.ShowClosed = [this](const std::string& text) { done.push_back("title " + text); };
        return a;
    }
};

class LineDaemonFlags : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(flags());
        ::chmod(flags().c_str(), 0700);
        // The flag code keeps state between checks; clearing it before and after each test stops
        // one test from influencing the next.
        ResetFlagFilesState();
        SetFlagsLogger([this](const std::string& line) { log.push_back(line); });
        MainWinHandle = RegisterWindow(sink);
    }
    void TearDown() override {
        ResetFlagFilesState();
        // The logger captures the fixture, so it has to go before the fixture is destroyed.
        SetFlagsLogger(nullptr);
        UnregisterWindow(MainWinHandle.exchange(0));
    }
    std::string flags() const { return dir / "flags"; }
    std::string flag(const std::string& name) const { return flags() + "/" + name; }
    static void Touch(const std::string& path) { std::ofstream(path).flush(); }
    void Check() {
        ProcessFlagFiles({flags(), dir.Path().string(), {}, {{1, "Line 1"}, {2, "Line 2"}}}, stand.Actions());
    }

    TempDir dir;
    TStandIns stand;
    std::vector<std::string> log;
    std::shared_ptr<TRecordingSink> sink = std::make_shared<TRecordingSink>();
};

} // namespace

TEST_F(LineDaemonFlags, OpenIpStartsAStoppedDaemonAndCloseIpStopsARunningOne) {
    struct Case {
        bool open, close, running;
        bool toggled;
    };
    // All eight combinations. When both flags are present open wins: a stopped daemon is started
    // (fifth case) and a running one is left alone (sixth), so it is running afterwards either
    // way.
    const Case cases[] = {
        {true, false, false, true},  {true, false, true, false},   {false, true, true, true},
        {false, true, false, false}, {true, true, false, true},    {true, true, true, false},
        {false, false, true, false}, {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "open " << c.open << " close " << c.close << " running " << c.running);
        stand.daemon = c.running;
        stand.done.clear();
        if (c.open) Touch(flag("open.ip"));
        if (c.close) Touch(flag("close.ip"));
        Check();
        // The inequality acts as an exclusive or: running and toggled gives stopped, stopped and
        // toggled gives running, and without a toggle the state stays.
        EXPECT_EQ(stand.daemon, c.running != c.toggled);
        // The count catches what the final state cannot: a stop followed by a start would end in
        // the same state but leave two entries.
        EXPECT_EQ(stand.done.size(), c.toggled ? 1u : 0u);
        EXPECT_TRUE(fs::is_empty(flags())) << "both flags go whatever they did";
    }
}

TEST_F(LineDaemonFlags, CloseEndsTheLineAndItsOpenFlagWaitsUntilTheLineHasEnded) {
    stand.running = {1};
    Touch(flag("close.Line 1"));
    Touch(flag("open.Line 1"));
    Touch(flag("OPEN.LINE 2")); // another program's case
    Check();
    EXPECT_EQ(stand.done, (std::vector<std::string>{"close 1", "title Line 1 closed", "open 2"}));
    // The three messages come once for the whole check, though it closed one line and opened
    // another.
    EXPECT_EQ(sink->Messages(),
              (std::vector<uint32_t>{WM_REBUILD_TABS, WM_TAB_CHANGE, WM_REBUILD_LINE_MENUS}));
    EXPECT_TRUE(fs::exists(flag("open.Line 1")));

    // Still ending at the next check: the open flag stays.
    stand.done.clear();
    Check();
    EXPECT_TRUE(stand.done.empty());
    EXPECT_TRUE(fs::exists(flag("open.Line 1")));

    stand.running.erase(1);
    Check();
    EXPECT_EQ(stand.done, std::vector<std::string>{"open 1"});
    EXPECT_TRUE(fs::is_empty(flags()));
}

TEST_F(LineDaemonFlags, AFlagForALineThatIsNotRunningChangesNothing) {
    stand.running = {2};
    Touch(flag("close.Line 1"));
    Touch(flag("open.Line 2"));
    Check();
    // open of a running line returns it as it is; close of a stopped one finds nothing.
    EXPECT_EQ(stand.done, (std::vector<std::string>{"close 1", "open 2"}));
    // Both requests were made, but both callbacks returned false, so no title is shown and the
    // window gets no message.
    EXPECT_TRUE(sink->Messages().empty());
    EXPECT_TRUE(fs::is_empty(flags()));
}

// No flag is taken from a directory that others could write, nor one that is no regular file,
// nor one outside the directory that a line's name points to.
TEST_F(LineDaemonFlags, FlagsThatAreNotTakenAndStay) {
    const std::string outside = dir / "outside";
    fs::create_directory(outside);
    Touch(outside + "/target");
    struct Case {
        const char* what;
        // Runs after the flags directory has been made afresh, so each case sets up only what is
        // special to it.
        std::function<void()> make;
        std::vector<std::string> stays;
        std::vector<TFlagLine> lines;
    };
    const Case cases[] = {
        {"a directory others can write",
         [&] {
             ::chmod(flags().c_str(), 0777);
             // The flags themselves are ordinary files here; only the mode of their directory
             // speaks against them.
             Touch(flag("open.ip"));
             Touch(flag("open.Line 1"));
         },
         {flag("open.ip"), flag("open.Line 1")},
         {{1, "Line 1"}}},
        {"a directory in place of the flag",
         [&] {
             fs::create_directory(flag("open.ip"));
             fs::create_directory(flag("close.Line 1"));
         },
         {flag("open.ip"), flag("close.Line 1")},
         {{1, "Line 1"}}},
        {"a link to a regular file",
         [&] {
             fs::create_symlink(outside + "/target", flag("open.ip"));
             fs::create_symlink(outside + "/target", flag("open.Line 1"));
         },
         {flag("open.ip"), flag("open.Line 1"), outside + "/target"},
         {{1, "Line 1"}}},
        {"a line name that climbs out of the directory",
         [&] {
             // Without the name made safe, "close./../../victim" would be that file.
             fs::create_directory(flag("open."));
             // With this directory present, flags/close./../../victim resolves: the first .. leads
             // back to flags, the second to the temporary directory, and there lies the victim
             // created below.
             fs::create_directory(flag("close."));
             Touch(dir / "victim");
         },
         {dir / "victim"},
         {{1, "/../../victim"}, {2, "../victim"}, {3, ".."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts over, because the cases leave flags behind on purpose and the first also leaves
        // the directory open to everybody.
        fs::remove_all(flags());
        fs::create_directory(flags());
        ::chmod(flags().c_str(), 0700);
        stand = TStandIns{};
        stand.running = {1};
        c.make();
        ProcessFlagFiles({flags(), dir.Path().string(), {}, c.lines}, stand.Actions());
        EXPECT_TRUE(stand.done.empty()) << testing::PrintToString(stand.done);
        // symlink_status looks at the link itself, so a removed link is noticed even though its
        // target is still there.
        for (const std::string& path : c.stays) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
}

// Stopping the daemon handles window messages, among them the watcher's next check: that check
// waits for the running one instead of entering it again, and then runs.
TEST_F(LineDaemonFlags, ACheckAskedForDuringTheDaemonsToggleRunsAfterIt) {
    TFlagActions actions = stand.Actions();
    // A copy taken before the member is replaced; calling actions.ToggleDaemon from the new
    // callback would call itself without end.
    const auto toggle = actions.ToggleDaemon;
    const TFlagCheck check{flags(), dir.Path().string(), {}, {}};
    bool nested = false;
    actions.ToggleDaemon = [&] {
        toggle();
        // The postponed check toggles the daemon a second time and ends here; otherwise each
        // toggle would create another close.ip and the checks would not stop.
        if (nested) return;
        nested = true;
        Touch(flag("close.ip"));
        ProcessFlagFiles(check, actions);
        EXPECT_TRUE(fs::exists(flag("close.ip"))) << "not entered again";
    };
    Touch(flag("open.ip"));
    ProcessFlagFiles(check, actions);
    // Both toggles happen within the one outer call: it starts the daemon for open.ip, then makes
    // up for the check it was asked for meanwhile and finds close.ip.
    EXPECT_EQ(stand.done, (std::vector<std::string>{"start daemon", "stop daemon"}));
    EXPECT_TRUE(fs::is_empty(flags()));
}
