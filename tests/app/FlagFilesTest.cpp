/*
 * Covers flag files: files in a watched directory by which other programs ask the mailer to exit,
 * compile, import, restart or run a command. The first fixture calls the check directly and
 * records log lines and window messages; the second puts the real message dispatcher behind it, to
 * show that a flag ends in its handler. The remaining tests start the whole program or clear the
 * state files of a previous run. The check keeps state between calls, so both fixtures reset it
 * before and after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/FlagFiles.h"
#include "app/MsgDispatcher.h"
#include "config/flags/LineFlags.h"
#include "config/ini/MemVorIni.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/text/xText.h"
#include "core/threads/FatalRestart.h"
#include "core/threads/Thread.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// Runs the check inside the test process on a private directory. A recording sink stands as the
// main window, so a test sees which messages were sent without their being carried out.
class FlagFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(flags());
        ::chmod(flags().c_str(), 0700);
        // The check remembers, for one, that it has reported a refused directory; left over from
        // another test, that would suppress a log line expected here.
        ResetFlagFilesState();
        SetFlagsLogger([this](const std::string& line) { log.push_back(line); });
        MainWinHandle = RegisterWindow(sink);
        ExitRequested = false;
    }
    void TearDown() override {
        ResetFlagFilesState();
        SetFlagsLogger(nullptr);
        // The exchange clears the global handle before the window is unregistered, so the handle
        // never names a window that is gone.
        UnregisterWindow(MainWinHandle.exchange(0));
        ExitRequested = false;
    }
    std::string flags() const { return dir / "flags"; }
    std::string flag(const std::string& name) const { return flags() + "/" + name; }
    void Touch(const std::string& path) const { std::ofstream(path).flush(); }
    // Without an argument there are no user flags, and the pass deals with control flags alone.
    TFlagCheck Check(std::vector<TUserFlag> userFlags = {}) const {
        return {flags(), dir.Path().string(), userFlags, {}};
    }

    TempDir dir;
    std::vector<std::string> log;
    std::shared_ptr<TRecordingSink> sink = std::make_shared<TRecordingSink>();
};

} // namespace

TEST_F(FlagFiles, ControlFlagsAreDeletedLoggedAndActedOnInOrder) {
    // The compile and import flags are taken only when their message is marked as wired. The exit
    // flag needs no such mark.
    SetControlFlagWired(WM_COMPILE_NODELIST, true);
    SetControlFlagWired(WM_IMPORT_IP_OVERRIDES, true);
    // The exit flag is created second but expected first: the order of handling is fixed and
    // follows neither creation nor the directory listing.
    Touch(flag("NODELIST.OK"));
    Touch(flag("exit.now")); // another program's lower case
    Touch(flag("IPOVR.OK"));
    ProcessControlFlags(Check());
    EXPECT_TRUE(ExitRequested);
    EXPECT_EQ(sink->Messages(),
              (std::vector<uint32_t>{WM_CLOSE, WM_COMPILE_NODELIST, WM_IMPORT_IP_OVERRIDES}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Detected " + flag("exit.now") + " - exiting",
                       "Detected " + flag("NODELIST.OK") + " - forced nodelist compilation",
                       "Detected " + flag("IPOVR.OK") + " - forced TCP/IP nodes list import"}));
    EXPECT_TRUE(fs::is_empty(flags()));
}

TEST_F(FlagFiles, AControlFlagWithoutItsServiceStaysAndIsNotLogged) {
    SetControlFlagWired(WM_IMPORT_IP_OVERRIDES, true);
    for (const char* name : {"NODELIST.OK", "PASSWORD.OK", "DUPOVR.OK", "IPOVR.OK"}) Touch(flag(name));
    ProcessControlFlags(Check());
    // Only the wired import is sent. The other three files must stay on disk, because deleting
    // them would lose a request that nothing had served.
    EXPECT_EQ(sink->Messages(), std::vector<uint32_t>{WM_IMPORT_IP_OVERRIDES});
    EXPECT_EQ(
        log, std::vector<std::string>{"Detected " + flag("IPOVR.OK") + " - forced TCP/IP nodes list import"});
    for (const char* name : {"NODELIST.OK", "PASSWORD.OK", "DUPOVR.OK"})
        EXPECT_TRUE(fs::exists(flag(name))) << name;
    EXPECT_FALSE(fs::exists(flag("IPOVR.OK")));
}

TEST_F(FlagFiles, ALinkToOurOwnDirectoryIsFollowed) {
    // The renamed directory keeps its owner and its 0700 mode, so the target of the link passes
    // the same checks as a plain directory.
    fs::rename(flags(), dir / "real");
    fs::create_directory_symlink(dir / "real", flags());
    Touch(flag("EXIT.NOW"));
    ProcessControlFlags(Check());
    EXPECT_TRUE(ExitRequested);
    EXPECT_TRUE(log.size() == 1 && log[0].find("exiting") != std::string::npos)
        << testing::PrintToString(log);
}

// Write access for the group is allowed; it is the write bit for others, as in the 0777 case
// further down, that leads to a refusal.
TEST_F(FlagFiles, AGroupWritableDirectoryIsAccepted) {
    ::chmod(flags().c_str(), 0770);
    Touch(flag("EXIT.NOW"));
    ProcessControlFlags(Check());
    EXPECT_TRUE(ExitRequested);
}

TEST_F(FlagFiles, ADirectoryOfAnotherOwnerIsRefusedForThatReason) {
    // Root hands the directory to nobody; anybody else finds "/" owned by root, mode 0755.
    std::string other = "/";
    if (::geteuid() == 0) {
        other = flags();
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    }
    // Built by hand rather than with Check(), since the directory may be "/" instead of the
    // fixture's own.
    ProcessControlFlags({other, dir.Path().string(), {}, {}});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("is owned by another user"), std::string::npos) << log[0];
}

TEST_F(FlagFiles, AnUncheckableDirectoryIsLoggedNotCreated) {
    fs::remove(flags());
    // Following a link to itself fails with ELOOP, whose system text appears in the expected
    // message.
    fs::create_directory_symlink(flags(), flags()); // a loop: neither missing nor a directory
    ProcessControlFlags(Check());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("cannot be checked (Too many levels of symbolic links)"), std::string::npos)
        << log[0];
    // The link is still there, so the check did not put a directory in its place.
    EXPECT_TRUE(fs::is_symlink(flags()));
}

TEST_F(FlagFiles, AnUnsafeFlagsDirectoryIsRefusedAndReportedOnce) {
    ::chmod(flags().c_str(), 0777);
    Touch(flag("EXIT.NOW"));
    ProcessControlFlags(Check());
    // The second pass is refused as well but adds no line, so a periodic check does not fill the
    // log with the same complaint.
    ProcessControlFlags(Check());
    EXPECT_FALSE(ExitRequested);
    EXPECT_TRUE(fs::exists(flag("EXIT.NOW")));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("can be written by other users"), std::string::npos);
}

TEST_F(FlagFiles, AFileInPlaceOfTheDirectoryIsReported) {
    fs::remove(flags());
    Touch(flags());
    ProcessControlFlags(Check());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Please remove file " + flags() + " from the " + dir.Path().string() + " directory");
}

TEST_F(FlagFiles, MissingDirectoryIsCreatedPrivate) {
    fs::remove(flags());
    ProcessControlFlags(Check());
    struct stat st {};
    ASSERT_EQ(::stat(flags().c_str(), &st), 0);
    // The exact mode matters: a directory made with default permissions under the common umask 022
    // would come out as 0755.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FlagFiles, CommandOptionsAndBuiltIns) {
    // Leading option characters are stripped up to and including "?". What follows belongs to the
    // command, so "?*x" leaves "*x".
    EXPECT_EQ(StripFlagCommandOptions("##*<>+?run me"), "run me");
    EXPECT_EQ(StripFlagCommandOptions("?*x"), "*x");
    // Built-ins match in any case, but the closing percent sign is required.
    EXPECT_TRUE(IsFlagCommand("%exitnow%"));
    EXPECT_TRUE(IsFlagCommand("%NewCfg%"));
    EXPECT_TRUE(IsFlagCommand("%RESTART7000%"));
    EXPECT_FALSE(IsFlagCommand("%EXITNOW"));
    // An unclosed restart is logged and dropped, and one without a number does nothing either: no
    // exit is requested after both calls.
    ProcessFlagCommand("%RESTART1000", "F");
    EXPECT_EQ(log.back(), "Format of %RESTART1000 is invalid (not closed by \"%\")");
    ProcessFlagCommand("%RESTARTabc%", "F");
    EXPECT_FALSE(ExitRequested);
}

// The new copy must find the configuration as this run leaves it; and when no copy can be
// started, ending this one would leave the station without a mailer.
TEST_F(FlagFiles, RestartSavesTheConfigurationFirstAndRunsOnWhenNoCopyStarts) {
    TCfgDirs dirs;
    dirs.Home = dir.Path().string();
    dirs.Config = dir / "cfg";
    ASSERT_TRUE(InitConfigDirs(dirs));
    ASSERT_TRUE(LoadConfig());
    std::string configFile = dir / "cfg/config.bin";
    // The failing start comes first, then the successful one. The file and the exit request are
    // cleared each time, so neither pass can succeed on what the other left.
    for (bool started : {false, true}) {
        fs::remove(configFile);
        ExitRequested = false;
        bool savedBefore = false;
        std::string word;
        // Replaces the real start of a process. The lambda holds references to locals of this
        // test, so it must be removed again before the test returns.
        SetNewCopyStarter([&](const std::string& delayWord) {
            // Looked up at the moment the copy would start, which proves the order: saving comes
            // before starting.
            savedBefore = fs::exists(configFile);
            word = delayWord;
            if (!started) SetErrorMsg("SYS00002 no such program");
            return started;
        });
        ProcessFlagCommand("%RESTART7000%", "F");
        EXPECT_TRUE(savedBefore) << started;
        // The number goes on as a start delay word, in the form that StartDelayMs reads as 7000
        // milliseconds.
        EXPECT_EQ(word, "delay7000");
        // An exit is requested only if the copy has started.
        EXPECT_EQ(ExitRequested.load(), started);
        if (!started) {
            EXPECT_EQ(log.back(), "Restart failed, running on: SYS00002 no such program");
        }
    }
    SetNewCopyStarter(nullptr);
    DoneConfig();
}

TEST_F(FlagFiles, UserFlagKindsDecideWhenTheCommandRuns) {
    // A plain name runs its command when the flag exists and deletes the flag; "?" does the same
    // but keeps it. "&" and "*" run when the flag is absent: "&" then creates it, so the command
    // runs once, while "*" leaves it absent. For example, "&amp" without a file runs and leaves
    // the file "amp", and with the file it does nothing.
    struct Row {
        std::string name;
        bool flagBefore;
        bool runs;
        bool flagAfter;
    } rows[] = {
        {"plain", true, true, false}, {"plain", false, false, false}, {"&amp", false, true, true},
        {"&amp", true, false, true},  {"*star", false, true, false},  {"*star", true, false, true},
        {"?ask", true, true, true},   {"?ask", false, false, false},
    };
    int i = 0;
    for (const Row& r : rows) {
        // The kind prefix is not part of the file name: "*star" watches the file "star".
        std::string bare =
            r.name[0] == '&' || r.name[0] == '*' || r.name[0] == '?' ? r.name.substr(1) : r.name;
        // Each row has its own marker, so a command that finishes late cannot count for the next
        // row.
        std::string marker = dir / ("ran" + std::to_string(i++));
        if (r.flagBefore) Touch(flag(bare));
        ProcessControlFlags(Check({{r.name, "#?/usr/bin/touch " + marker}}));
        // The command runs in a process of its own, so its marker appears some time after the
        // call. An expected run gets up to 5 seconds; for the others, 300 ms without a marker
        // counts as not run.
        EXPECT_EQ(
            WaitUntil([&] { return fs::exists(marker); }, std::chrono::milliseconds(r.runs ? 5000 : 300)),
            r.runs)
            << r.name << " before=" << r.flagBefore;
        EXPECT_EQ(fs::exists(flag(bare)), r.flagAfter) << r.name << " before=" << r.flagBefore;
        // Rows reuse flag names, and one left behind would change the starting state of the next
        // row.
        fs::remove(flag(bare));
    }
}

TEST_F(FlagFiles, BuiltInsAreMatchedOnTheRawCommand) {
    Touch(flag("stop.me"));
    // With an option prefix the command is a program (which does not exist), not the built-in.
    ProcessControlFlags(Check({{"stop.me", "#%EXITNOW%"}}));
    EXPECT_FALSE(ExitRequested);
    EXPECT_FALSE(log.empty());
    // The first line is compared, not the last, as the failed start of the program may log more
    // after it.
    EXPECT_EQ(log.front(), "Detected " + flag("stop.me") + " - forced executing #%EXITNOW%");
}

TEST_F(FlagFiles, BuiltInExitOnAUserFlag) {
    Touch(flag("stop.me"));
    // The same command as in the test before but without the option prefix, so here it is the
    // built-in and requests the exit.
    ProcessControlFlags(Check({{"stop.me", "%EXITNOW%"}}));
    EXPECT_TRUE(ExitRequested);
    EXPECT_FALSE(fs::exists(flag("stop.me")));
    EXPECT_EQ(log.back(), "Detected " + flag("stop.me") + " - exit is defined for this flag");
}

namespace {

// The dispatcher of the program, with its handlers, behind the flag check.
class ControlFlagMessages : public ::testing::Test {
protected:
    // One application serves the whole process and is not deleted. Qt keeps references to argc and
    // argv, hence the statics, and the platform must be set before the application is constructed.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "control-flags-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        fs::create_directory(flags());
        ::chmod(flags().c_str(), 0700);
        std::ofstream(dir / "mailer.ini") << "[Main]\r\nDefaultZone=2\r\n";
        // The ini comes before the configuration, and both before the node lookup and the
        // dispatcher, whose handlers work on them.
        InitMemVorIni(dir / "mailer.ini");
        SetCfg(std::make_unique<TCfgContainer>());
        AfterLoad(Cfg());
        // A list with a single zone line, found through the mask added below, is enough for the
        // compile handler to produce a file.
        std::ofstream(dir / "NODELIST.042") << "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n";
        Cfg().NodelistData->Files->Add(dir / "NODELIST.%%%");
        // Any earlier lookup is shut down before the file name changes, so that the new one starts
        // on this test's nodelist.bin.
        DoneNdlUtil();
        SetNodelistFile(dir / "nodelist.bin");
        InitNdlUtil();
        ResetFlagFilesState();
        SetFlagsLogger([this](const std::string& line) { log.push_back(line); });
        ExitRequested = false;
        CreateMsgDispatcher();
        // Records messages that were handled, not merely sent; the test below depends on that
        // difference.
        MsgDispatcher()->SetHandledObserver([this](TWinMsg& msg) { handled.push_back(msg.Msg); });
    }
    void TearDown() override {
        // The dispatcher goes first, so no handler can run once the node lookup, configuration and
        // ini are released.
        FreeMsgDispatcher();
        SetFlagsLogger(nullptr);
        ResetFlagFilesState();
        ExitRequested = false;
        DoneNdlUtil();
        SetNodelistFile("");
        SetCfg(nullptr);
        (void)DoneMemVorIni();
    }
    std::string flags() const { return dir / "flags"; }

    TempDir dir;
    std::vector<std::string> log;
    std::vector<uint32_t> handled;
};

} // namespace

// Every control flag that another program may write is taken, logged and handed to the handler
// of its message, one flag at a time.
TEST_F(ControlFlagMessages, EveryControlFlagReachesItsHandler) {
    struct Row {
        const char* flag;
        const char* logText;
        uint32_t message;
    };
    const Row rows[] = {
        {"EXIT.NOW", "Detected %s - exiting", WM_CLOSE},
        {"NODELIST.OK", "Detected %s - forced nodelist compilation", WM_COMPILE_NODELIST},
        {"PASSWORD.OK", "Detected %s - forced password list import", WM_IMPORT_PASSWORDS},
        {"DUPOVR.OK", "Detected %s - forced dial-up nodes list import", WM_IMPORT_DIALUP_OVERRIDES},
        {"IPOVR.OK", "Detected %s - forced TCP/IP nodes list import", WM_IMPORT_IP_OVERRIDES},
    };
    for (const Row& row : rows) {
        // The first row sets the exit request, and every row adds to both lists; clearing them
        // lets each row compare whole lists.
        ExitRequested = false;
        log.clear();
        handled.clear();
        const std::string flag = flags() + "/" + row.flag;
        std::ofstream(flag).flush();
        ProcessControlFlags({flags(), dir.Path().string(), {}, {}});
        // The message waits in the event queue until this call delivers it; without it the handled
        // list would stay empty.
        QCoreApplication::processEvents();
        EXPECT_FALSE(fs::exists(flag)) << row.flag;
        EXPECT_EQ(log, std::vector<std::string>{Format(row.logText, flag)}) << row.flag;
        EXPECT_EQ(handled, std::vector<uint32_t>{row.message}) << row.flag;
    }
    // The compilation really ran.
    EXPECT_TRUE(fs::exists(dir / "nodelist.bin"));
}

TEST(FlagFilesProgram, ExitNowEndsTheProgramThroughItsShutdown) {
    TempDir dir;
    std::string flags = dir / "flags";
    std::string ini = dir / "mailer.ini";
    // A home of the test's own: without one the home is the program's directory.
    std::ofstream(ini) << "[Main]\r\nFlagsCheckPeriod=1\r\n[Paths]\r\nHomeDir=" << dir.Path().string()
                       << "\r\nLogs=" << (dir / "logs") << "\r\nFlags=" << flags << "\r\n";
    ChildProcess program({KELVO_EXE, "-I:" + ini}, {{"KELVO_RUNTIME_DIR", dir / "run"},
                                                    {"KELVO_REGISTRY", dir / "registry.ini"},
                                                    {"QT_QPA_PLATFORM", "offscreen"}});
    // The program makes this directory itself, so its appearance shows that the start has got far
    // enough to drop a flag in.
    ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(flags); }));
    std::ofstream(flags + "/EXIT.NOW").flush();
    // Status 0 means that the program ended by itself in order, not by a signal.
    EXPECT_EQ(program.WaitExit(), 0);
    EXPECT_FALSE(fs::exists(flags + "/EXIT.NOW"));
    // The shutdown wrote mailer.ini back.
    EXPECT_NE(TestFileText(ini).find("[Interface]"), std::string::npos);
}

TEST(FlagFilesStartup, ClearActiveFlagsRemovesTheStateFilesOfEveryLine) {
    TempDir dir;
    std::string flags = dir / "flags";
    fs::create_directory(flags);
    std::string ini = dir / "mailer.ini";
    std::ofstream(ini) << "[Paths]\r\nFlags=" << flags << "\r\n";
    InitMemVorIni(ini);
    SetCfg(std::make_unique<TCfgContainer>());
    AfterLoad(Cfg());
    ASSERT_GT(Cfg().Lines->Count(), 0);
    // The line name comes from the configuration, which holds at least one line after AfterLoad
    // even though the container started out new.
    std::string line = LineFlagName("active.", Cfg().Lines->At<TLineRec>(0)->FName);
    // Three state files in mixed case and one unrelated file: exactly one entry may be left, so
    // neither a missed spelling nor too wide a match gets through.
    for (const std::string& name :
         {line, std::string("ACTIVE.IP"), std::string("current.ip"), std::string("keep.me")})
        std::ofstream(flags + "/" + name).flush();
    ClearActiveFlags();
    EXPECT_EQ(std::distance(fs::directory_iterator(flags), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(flags + "/keep.me"));
    SetCfg(nullptr);
    (void)DoneMemVorIni();
}

// A first run makes the flags directory before the window watches it: a flag is seen at once,
// not at the next periodic check (31 seconds by default; made by the first check, the directory
// went unwatched until then). The directory is private, as the flag check makes it.
TEST(FlagFilesProgram, OnAFirstRunTheFlagsDirectoryIsWatchedFromTheStart) {
    TempDir dir;
    // Neither home nor flags exists yet, so the program has to create both levels.
    std::string flags = dir / "home/flags";
    std::string ini = dir / "mailer.ini";
    std::ofstream(ini) << "[Paths]\r\nHomeDir=" << (dir / "home") << "\r\nLogs=" << (dir / "logs")
                       << "\r\nFlags=" << flags << "\r\n";
    ChildProcess program({KELVO_EXE, "-I:" + ini}, {{"KELVO_RUNTIME_DIR", dir / "run"},
                                                    {"KELVO_REGISTRY", dir / "registry.ini"},
                                                    {"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(flags); }, std::chrono::seconds(30)));
    struct stat st {};
    ASSERT_EQ(::stat(flags.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(flags + "/EXIT.NOW").flush();
    // The limit of 15 seconds is well below the default period of 31, and the ini sets no other,
    // so a flag found only by the periodic check would normally come too late.
    EXPECT_EQ(program.WaitExit(std::chrono::seconds(15)), 0);
}
