/*
 * Checks the settings from file to memory and back. Load tests parse text without a file and look
 * at the values, their defaults and their limits. File tests run the life cycle of a temporary
 * file: InitMemVorIni loads it, UpdateMemVorIni changes values in memory, and DoneMemVorIni writes
 * the changes and answers an error text or nothing; others call SaveMemVorIni on a TVorIni
 * directly. Init and Done work on one shared settings object, so a test that calls Init also calls
 * Done. Where crudini is installed it reads the written file as a second opinion.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/ini/MemVorIni.h"
#include "config/ini/ProgramDir.h"
#include "platform/StoredFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The empty path keeps the disk out of it: Parse takes the text directly, and keys missing from it
// get their defaults.
TMemVorIni LoadText(const std::string& text) {
    TVorIni ini("");
    ini.Parse(text);
    TMemVorIni values;
    (void)LoadMemVorIni(ini, values, true);
    return values;
}

void WriteFile(const std::string& path, const std::string& text) {
    // Binary mode keeps CRLF and LF as given, which the byte comparisons depend on.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    (void)plat::ReadWholeFile(path, bytes);
    return bytes;
}

TEST(MemVorIniLoad, DefaultsWithoutFile) {
    TMemVorIni v = LoadText("");
    // Names are joined without a separator, so ProgramDirectory has to end in one.
    const std::string dir = ProgramDirectory();
    EXPECT_EQ(v.CPS_MinBytes, 256);
    EXPECT_EQ(v.CPS_MinSecs, 10);
    EXPECT_EQ(v.FlagsCheckPeriod, 31);
    EXPECT_EQ(v.DefaultZone, 2);
    EXPECT_EQ(v.Synch, (TFidoAddress{0, 0, 0, 0}));
    EXPECT_TRUE(v.DisableHTMLHelp && v.UseSpace && v.ExtBanner && v.UseOEM && v.QuickScan && v.AlwaysInTray);
    EXPECT_FALSE(v.SessionOKFlag || v.SessionAbortedFlag || v.DoubleClick || v.GridLinesInBWZ ||
                 v.GridLinesInPV);
    EXPECT_EQ(v.MaxBsyAge, 480);
    EXPECT_EQ(v.MaxTimeDiff, 45);
    EXPECT_EQ(v.MaxBWZAge, 3);
    EXPECT_EQ(v.InitTime, 120);
    EXPECT_EQ(v.FlagsDir, dir + "FLAGS");
    EXPECT_EQ(v.TempInbound, dir + "INTMP");
    EXPECT_EQ(v.SecureInbound, dir + "INSEC");
    EXPECT_EQ(v.Logs, dir + "LOG");
    EXPECT_EQ(v.Outbound, dir + "OUT");
    EXPECT_EQ(v.Inbound, dir + "IN");
    EXPECT_EQ(v.HomeDir, dir);
    EXPECT_EQ(v.Config, dir);
    EXPECT_EQ(v.GaugeFore, 0u);
    EXPECT_EQ(v.GaugeBack, 0xA0DFE0u);
    EXPECT_EQ(v.LoggerFore, 0xFFFFFFu);
    EXPECT_EQ(v.LoggerBack, 0x957664u);
    EXPECT_EQ(v.BadWazooBack, 0xFFFFFFu);
    EXPECT_EQ(v.InfoPanel, 0x00FF80u);
    EXPECT_TRUE(v.ExtApps.empty());
    EXPECT_EQ(v.BWZListView, (std::array<int32_t, 5>{70, 70, 70, 70, 70}));
    EXPECT_EQ(v.MainForm, (TMainFormPos{247, 100, 569, 397, 1}));
    EXPECT_EQ(v.PollsListView, (std::array<int16_t, 8>{100, 170, 80, 60, 40, 40, 40, 60}));
    EXPECT_EQ(v.PollsFlags, (TVorFidoPollsFlags{99, 10, 10, 100, 1, 120}));
    EXPECT_TRUE(v.TransmitHold && v.DirectAsNormal && v.UsePing);
    EXPECT_EQ(v.FileAskFlags, "1011");
    EXPECT_EQ(v.Language, 1);
    // The default is a word and not an empty string; an empty entry in the file gives the same
    // word.
    EXPECT_EQ(v.RemotePassword, "Disabled");
}

struct LoadCase {
    const char* text;
    std::function<bool(const TMemVorIni&)> holds;
};

TEST(MemVorIniLoad, ValueRules) {
    // DefaultZone outside its range falls back to 2, while FlagsCheckPeriod=257 comes out as 1,
    // its low byte. Colours are hex with or without $, and an empty or unreadable one gives 0 and
    // not the colour's default. An empty path is kept as empty, but an empty or blank password
    // gives Disabled.
    const LoadCase cases[] = {
        {"[Main]\nDefaultZone=5000", [](const TMemVorIni& v) { return v.DefaultZone == 2; }},
        {"[Main]\nDefaultZone=0x10", [](const TMemVorIni& v) { return v.DefaultZone == 16; }},
        {"[Main]\nDefaultZone=-1", [](const TMemVorIni& v) { return v.DefaultZone == 2; }},
        {"[Main]\nFlagsCheckPeriod=257", [](const TMemVorIni& v) { return v.FlagsCheckPeriod == 1; }},
        {"[Main]\nMaxBsyAge=abc", [](const TMemVorIni& v) { return v.MaxBsyAge == 480; }},
        {"[Colors]\nGaugeBack=$A0DFE0", [](const TMemVorIni& v) { return v.GaugeBack == 0xA0DFE0; }},
        {"[Colors]\nGaugeBack=A0DFE0", [](const TMemVorIni& v) { return v.GaugeBack == 0xA0DFE0; }},
        {"[Colors]\nGaugeBack=xyz", [](const TMemVorIni& v) { return v.GaugeBack == 0; }},
        {"[Colors]\nGaugeBack=", [](const TMemVorIni& v) { return v.GaugeBack == 0; }},
        {"[Sizes]\nMainForm=10,20",
         [](const TMemVorIni& v) {
             // Missing positions keep their defaults except the last, which becomes 0 although its
             // default is 1.
             return v.MainForm == TMainFormPos{10, 20, 569, 397, 0};
         }},
        {"[Sizes]\nMainForm=-5,x,,300,2",
         [](const TMemVorIni& v) {
             // Fields count by position: x and the empty third field keep 100 and 569, and 300
             // still lands in the fourth.
             return v.MainForm == TMainFormPos{-5, 100, 569, 300, 2};
         }},
        {"[Sizes]\nBWZListView=1, 2 ,q",
         [](const TMemVorIni& v) {
             // Blanks around a number are ignored, and q and the absent fields stay 70.
             return v.BWZListView == std::array<int32_t, 5>{1, 2, 70, 70, 70};
         }},
        {"[Paths]\nHomeDir=\nLogs= /var/log/ftn ",
         [](const TMemVorIni& v) { return v.HomeDir.empty() && v.Logs == "/var/log/ftn"; }},
        {"[Interface]\nLanguage=0", [](const TMemVorIni& v) { return v.Language == 0; }},
        {"[Remote]\nPassword=", [](const TMemVorIni& v) { return v.RemotePassword == "Disabled"; }},
        {"[Remote]\nPassword=  ", [](const TMemVorIni& v) { return v.RemotePassword == "Disabled"; }},
        {"[Remote]\nPassword=s3cret", [](const TMemVorIni& v) { return v.RemotePassword == "s3cret"; }},
        {"[Main]\nSynch=2:5020/1",
         [](const TMemVorIni& v) {
             return v.Synch == TFidoAddress{2, 5020, 1, 0};
         }},
        {"[Polls]\nBusy=5\nStandOff=$A",
         [](const TMemVorIni& v) { return v.PollsFlags == TVorFidoPollsFlags{5, 10, 10, 100, 10, 120}; }},
    };
    for (const LoadCase& c : cases) EXPECT_TRUE(c.holds(LoadText(c.text))) << c.text;
}

TEST(MemVorIniLoad, ExternalApplicationsInFileOrder) {
    std::string text =
        "[ExtApps]\nZed=zcmd --x|Zed tool\nalpha=|only caption\nnovalue\nlong=" + std::string(300, 'c') +
        "|cap\n";
    // Together with the four entries above this makes 24, of which the first 20 are kept; index 19
    // is extra15.
    for (int i = 0; i < 20; ++i) text += "extra" + std::to_string(i) + "=e|E\n";
    TMemVorIni v = LoadText(text);
    ASSERT_EQ(v.ExtApps.size(), 20u);
    EXPECT_EQ(v.ExtApps[0], (TExtApp{"zcmd --x", "Zed tool"}));
    EXPECT_EQ(v.ExtApps[1], (TExtApp{"only caption", ""})) << "word extraction skips empty words";
    // An entry without an equals sign still takes a place, with n/a as its command.
    EXPECT_EQ(v.ExtApps[2], (TExtApp{"n/a", ""}));
    EXPECT_EQ(v.ExtApps[3].CmdLine, std::string(255, 'c'));
    EXPECT_EQ(v.ExtApps[19], (TExtApp{"e", "E"}));
}

// A file as a user keeps it: comments, keys the program does not know, hand-typed values,
// mixed line ends, no line end at the very end.
const std::string HandWritten = "; station settings\r\n"
                                "\r\n"
                                "[Main]\r\n"
                                "CPS_MinBytes = 512   ; tuned by hand\r\n"
                                "MaxBsyAge=600\r\n"
                                "UnknownKey=keep me\r\n"
                                "DefaultZone=2\r\n"
                                "Synch=2:5020/1.0\r\n"
                                "DisableHTMLHelp=1\r\n"
                                "UseSpace=1\r\n"
                                "SessionOKFlag=0\r\n"
                                "SessionAbortedFlag=0\r\n"
                                "ExtBanner=1\r\n"
                                "\r\n"
                                "[Paths]\n"
                                "Flags=/srv/ftn/flags\n"
                                "HomeDir=/srv/ftn\n"
                                "Config=/srv/ftn\n"
                                "TempInbound=/srv/ftn/tmp\n"
                                "SecureInbound=/srv/ftn/sec\n"
                                "Logs=/srv/ftn/log\n"
                                "Outbound=/srv/ftn/out\n"
                                "Inbound=/srv/ftn/in\n"
                                "\n"
                                "[Colors]\r\n"
                                "GaugeFore=000000\r\n"
                                "GaugeBack=A0DFE0\r\n"
                                "LoggerFore=FFFFFF\r\n"
                                "LoggerBack=957664\r\n"
                                "BadWazooFore=000000\r\n"
                                "BadWazooBack=FFFFFF\r\n"
                                "InfoPanel=00FF80\r\n"
                                "\r\n"
                                "[Tray]\r\n"
                                "AlwaysInTray=1\r\n"
                                "DoubleClick=1\r\n"
                                "\r\n"
                                "[ExtApps]\r\n"
                                "; my tools\r\n"
                                "App01=mc|Commander\r\n"
                                "\r\n"
                                "[Sizes]\r\n"
                                "BWZListView=70,70,70,70,70\r\n"
                                "MainForm=247,100,569,397,1\r\n"
                                "PollsListView=100,170,80,60,40,40,40,60\r\n"
                                "\r\n"
                                "[Polls]\r\n"
                                "TimeDial=120\r\n"
                                "Busy=99\r\n"
                                "NoC=10\r\n"
                                "Fail=10\r\n"
                                "Retry=100\r\n"
                                "StandOff=1\r\n"
                                "TransmitHold=1\r\n"
                                "DirectAsNormal=1\r\n"
                                "Flags=1011\r\n"
                                "\r\n"
                                "[Interface]\r\n"
                                "GridLinesInBWZ=0\r\n"
                                "GridLinesInPV=0\r\n"
                                "Language=1\r\n"
                                "\r\n"
                                "[Remote]\r\n"
                                "Password=s3cret\r\n"
                                "; end";

// Changes only the first occurrence. A text that is not found fails the test, so a typo in an
// expected edit cannot pass as no change.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Asks crudini, a separate INI reader, so that an error shared by this program's reader and writer
// would still show. Section and key reach the shell unquoted and must be plain words. nullopt
// stands for a missing key, a missing tool or a failed start.
std::optional<std::string> CrudiniGet(const std::string& file, const char* section, const char* key) {
    std::string command = "crudini --get '" + file + "' " + section + " " + key + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // pclose also waits for the shell, and a nonzero status means that the output is no answer.
    if (::pclose(pipe) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HaveCrudini() {
    return std::system("crudini --version >/dev/null 2>&1") == 0;
}

TEST(MemVorIniFile, UnchangedRunLeavesTheFileAlone) {
    TempDir dir;
    const std::string path = dir / "mailer.ini";
    WriteFile(path, HandWritten);
    InitMemVorIni(path);
    EXPECT_EQ(MemVorIni()->MaxBsyAge, 600);
    // The semicolon after 512 starts no comment, so the whole rest of the line is the value and
    // the default 256 applies.
    EXPECT_EQ(MemVorIni()->CPS_MinBytes, 256) << "a number with text after it is unreadable";
    EXPECT_EQ(DoneMemVorIni(), std::nullopt);
    // The unreadable number, the unknown key, the mixed line ends and the unended last line all
    // survive.
    EXPECT_EQ(ReadFile(path), HandWritten);
}

TEST(MemVorIniFile, WriteBackChangesOnlyTheWrittenKeys) {
    TempDir dir;
    const std::string path = dir / "mailer.ini";
    WriteFile(path, HandWritten);
    // The file starts out readable by group and others so that the check below can see the save
    // take those rights away.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    InitMemVorIni(path);
    UpdateMemVorIni([](TMemVorIni& v) {
        v.GaugeBack = 0x112233;
        v.MainForm.Left = 10;
        v.Language = 0;
        v.ExtApps[0].Caption = "MC";
        v.PollsFlags.Busy = 7;
        v.Logs.clear();               // an empty path never overwrites the file's value
        v.RemotePassword = "changed"; // read only: never written
        v.CPS_MinBytes = 1;           // read only: never written
    });
    EXPECT_EQ(DoneMemVorIni(), std::nullopt);

    // The expected text is the original with single edits, so a touched comment, blank or line end
    // elsewhere fails the comparison.
    std::string expected = HandWritten;
    expected = Replaced(expected, "GaugeBack=A0DFE0", "GaugeBack=112233");
    expected = Replaced(expected, "MainForm=247,", "MainForm=10,");
    expected = Replaced(expected, "Language=1", "Language=0");
    // The application list is written as a whole section, which drops the comment inside it.
    expected = Replaced(expected, "; my tools\r\nApp01=mc|Commander", "App01=mc|MC");
    expected = Replaced(expected, "Busy=99", "Busy=7");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the file holds the console password";

    // Placed after the other checks because GTEST_SKIP leaves the test; they have run by then with
    // or without the tool.
    if (!HaveCrudini()) GTEST_SKIP() << "crudini is not installed: the independent reader was not run";
    EXPECT_EQ(CrudiniGet(path, "Colors", "GaugeBack"), "112233");
    EXPECT_EQ(CrudiniGet(path, "Sizes", "MainForm"), "10,100,569,397,1");
    EXPECT_EQ(CrudiniGet(path, "Interface", "Language"), "0");
    EXPECT_EQ(CrudiniGet(path, "ExtApps", "App01"), "mc|MC");
    EXPECT_EQ(CrudiniGet(path, "Main", "UnknownKey"), "keep me");
}

TEST(MemVorIniFile, MissingFileCreatedWithEveryWrittenKey) {
    TempDir dir;
    const std::string path = dir / "mailer.ini";
    TVorIni ini(path);
    TMemVorIni values = *MemVorIni();
    values.ExtApps = {{"a", "A"}, {"b", "B"}};
    values.HomeDir = "/srv/ftn";
    // An empty path is not written, so Config is absent from the key list below.
    values.Config.clear();
    // Out of range, so the save writes the default 2 in its place.
    values.DefaultZone = 9999;
    std::string error;
    ASSERT_TRUE(SaveMemVorIni(ini, values, error)) << error;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);

    TVorIni reread(path);
    ASSERT_TRUE(reread.Refresh(error)) << error;
    EXPECT_EQ(reread.SectionKeys("Paths"),
              (std::vector<std::string>{"Flags", "HomeDir", "TempInbound", "SecureInbound", "Logs",
                                        "Outbound", "Inbound"}));
    // This is the complete list of [Main] keys that a save puts into a new file, in writing order.
    // Settings that are only read, such as CPS_MinBytes and MaxBsyAge, are not in it.
    EXPECT_EQ(reread.SectionKeys("Main"),
              (std::vector<std::string>{"UseSpace", "DisableHTMLHelp", "DefaultZone", "SessionOKFlag",
                                        "SessionAbortedFlag", "Synch", "ExtBanner"}));
    EXPECT_EQ(reread.ReadString("Main", "DefaultZone", ""), "2");
    // The password is not written, so the lookup gives its default.
    EXPECT_EQ(reread.ReadString("Remote", "Password", "absent"), "absent");

    if (!HaveCrudini()) GTEST_SKIP() << "crudini is not installed: the independent reader was not run";
    EXPECT_EQ(CrudiniGet(path, "Colors", "GaugeBack"), "A0DFE0");
    EXPECT_EQ(CrudiniGet(path, "Colors", "GaugeFore"), "000000");
    EXPECT_EQ(CrudiniGet(path, "Polls", "Flags"), "1011");
    EXPECT_EQ(CrudiniGet(path, "Polls", "TimeDial"), "120");
    EXPECT_EQ(CrudiniGet(path, "Sizes", "PollsListView"), "100,170,80,60,40,40,40,60");
    EXPECT_EQ(CrudiniGet(path, "ExtApps", "App02"), "b|B");
    EXPECT_EQ(CrudiniGet(path, "Paths", "HomeDir"), "/srv/ftn");
}

TEST(MemVorIniFile, AReadOnlyFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir / "mailer.ini";
    WriteFile(path, HandWritten);
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    InitMemVorIni(path);
    // Without a change the save would have nothing to write, and the test would pass whatever the
    // file's mode.
    UpdateMemVorIni([](TMemVorIni& v) { v.GaugeBack = 0x112233; });
    EXPECT_EQ(DoneMemVorIni(), std::nullopt) << "the user's choice, not a failure";
    EXPECT_EQ(ReadFile(path), HandWritten);
    // A save that replaced the file would have changed its mode to owner-only.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST(MemVorIniFile, FailedWriteIsAnsweredNotThrown) {
    TempDir dir;
    // A directory of its own that can be removed, which makes the write fail even for a user who
    // may ignore file permissions.
    fs::create_directory(dir.Path() / "gone");
    const std::string path = dir / "gone/mailer.ini";
    WriteFile(path, "[Main]\r\nUseSpace=1\r\n");
    InitMemVorIni(path);
    fs::remove_all(dir.Path() / "gone");
    // The change gives the save something to write; without it the missing directory could go
    // unnoticed.
    UpdateMemVorIni([](TMemVorIni& v) { v.UseSpace = false; });
    std::optional<std::string> failure;
    EXPECT_NO_THROW(failure = DoneMemVorIni());
    EXPECT_EQ(failure, "Unable to write to " + path);
    // The first call ends the shared settings even when its write fails, so the second finds
    // nothing to save.
    EXPECT_EQ(DoneMemVorIni(), std::nullopt) << "both objects were freed";
}

} // namespace

// Each setting changed below gets a value other than its default, is saved, read by a fresh object
// and compared as part of the whole. A lost write would come back as the default, and two swapped
// paths or colours would come back exchanged. A setting added later needs its own line here, or a
// lost write goes unseen.
TEST(MemVorIniFile, EveryWrittenSettingReadsBackAsItWasWritten) {
    TempDir dir;
    const std::string path = dir / "mailer.ini";
    // Starts from loaded defaults, so the settings that are only read, such as RemotePassword,
    // agree with what the second load gives for missing keys.
    TMemVorIni values = LoadText("");
    values.FlagsDir = "/f";
    // The colour bytes all differ, so a swapped key or a reversed byte order shows.
    values.GaugeFore = 0x010203;
    values.GaugeBack = 0x040506;
    values.LoggerFore = 0x070809;
    values.LoggerBack = 0x0A0B0C;
    values.BadWazooFore = 0x0D0E0F;
    values.BadWazooBack = 0x101112;
    values.InfoPanel = 0x131415;
    // Flags are flipped from the loaded default, because a fixed value might equal it.
    values.UseSpace = !values.UseSpace;
    values.ExtApps = {{"x", "X"}};
    values.BWZListView = {1, 2, 3, 4, 5};
    values.MainForm = {1, 2, 3, 4, 0};
    values.PollsListView = {1, 2, 3, 4, 5, 6, 7, 8};
    values.PollsFlags = {1, 2, 3, 4, 5, 6};
    values.TransmitHold = !values.TransmitHold;
    values.DirectAsNormal = !values.DirectAsNormal;
    values.FileAskFlags = "0100";
    values.GridLinesInBWZ = !values.GridLinesInBWZ;
    values.DisableHTMLHelp = !values.DisableHTMLHelp;
    values.GridLinesInPV = !values.GridLinesInPV;
    values.DefaultZone = 7;
    values.HomeDir = "/h";
    values.Config = "/c";
    values.TempInbound = "/t";
    values.SecureInbound = "/s";
    values.Logs = "/l";
    values.Outbound = "/o";
    values.Inbound = "/i";
    values.Language = 0;
    values.SessionOKFlag = !values.SessionOKFlag;
    values.SessionAbortedFlag = !values.SessionAbortedFlag;
    values.Synch = {2, 5020, 1, 0};
    values.AlwaysInTray = !values.AlwaysInTray;
    values.ExtBanner = !values.ExtBanner;
    TVorIni ini(path);
    std::string error;
    ASSERT_TRUE(SaveMemVorIni(ini, values, error)) << error;

    TVorIni reread(path);
    ASSERT_TRUE(reread.Refresh(error)) << error;
    TMemVorIni loaded;
    // Reads into a fresh object, so a field that was not loaded cannot match by carrying over a
    // written value.
    ReadVorIniValues(reread, loaded);
    EXPECT_EQ(loaded, values) << "a setting is written under another key or form than it is read";
}
