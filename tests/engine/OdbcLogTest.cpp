/*
 * Runs the ODBC log writer against a SQLite database through unixODBC, and against an absent or
 * fake driver manager for failures of the manager itself. Lines go in through FormatLogLine or
 * OdbcLogWrite and are read back by a separate sqlite3 process. A test starts the writer, then
 * names the error file, whose result tells whether the connection came up, and only then logs.
 * Inserts happen on another thread, so results are read after StopOdbcLog or by polling. The
 * fixture's tests share one database file, so table and error file are removed before each.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/log/LogLine.h"
#include "engine/log/OdbcLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

constexpr const char* Sqlite = "/usr/bin/sqlite3";
// Longer than the 255 characters RecMsg declares. SQLite does not enforce that length, so the 254
// characters that arrive show a cut made before the database.
const std::string LongText(300, 'x');

// A file that is missing gives an empty string, so callers can poll for an error file that does
// not exist yet.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of odbcerr.log.
std::vector<std::string> ErrorLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(FileText(path));
    // A final newline adds no empty entry, so the size is the number of log lines: "a\nb\n" gives
    // 2, a missing file 0.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

bool RealOdbcAvailable() {
#ifdef __SANITIZE_ADDRESS__
    // unixODBC and its SQLite driver keep allocations to the end, which LeakSanitizer reports
    // from libraries already unloaded; the fake manager's tests cover our side there.
    return false;
#endif
    void* odbc = ::dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    // The library is only probed; afterwards the handle is compared with null and not used.
    if (odbc) ::dlclose(odbc);
    return odbc && ::access(Sqlite, X_OK) == 0 &&
           ::access("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", R_OK) == 0;
}

// A user data source "KelvoLog" on a SQLite database, one for the whole program: the ODBC
// configuration layer keeps what it read of odbc.ini, so neither its name nor its text changes.
class OdbcLog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!RealOdbcAvailable()) return;
        // A non-null dir also tells SetUp that the ODBC parts are installed.
        dir = new TempDir;
        std::ofstream(*dir / "odbc.ini") << "[KelvoLog]\nDriver=SQLite3\nDatabase=" << Db() << "\n";
        odbcIni = new ScopedEnv("ODBCINI", *dir / "odbc.ini");
    }
    static void TearDownTestSuite() {
        // The variable goes before the directory it points into. After a skipped suite both
        // pointers are null and the deletes do nothing.
        delete odbcIni;
        delete dir;
        odbcIni = nullptr;
        dir = nullptr;
    }
    void SetUp() override {
        if (!dir)
            GTEST_SKIP()
                << "unixODBC with the SQLite driver (libsqliteodbc) is not installed, or LeakSanitizer runs";
        std::filesystem::remove(ErrorFile());
        // A table left by an earlier test would make CREATE TABLE fail, or bring that test's
        // constraint along.
        ChildProcess sqlite({Sqlite, Db(), "DROP TABLE IF EXISTS LogStrings;"});
        ASSERT_EQ(sqlite.WaitExit(), 0);
    }
    // Also runs after a failed ASSERT, so no writer is left to the next test; after a test that
    // stopped it itself this is a second stop.
    void TearDown() override { StopOdbcLog(); }

    static std::string Db() { return *dir / "log.db"; }
    std::string ErrorFile() const { return *dir / "odbcerr.log"; }
    // The constraint is pasted behind the last column, so a table constraint has to bring its own
    // leading comma.
    void CreateTable(const std::string& constraint = "") {
        ChildProcess sqlite({Sqlite, Db(),
                             "CREATE TABLE LogStrings (Logger CHAR(255), RecTag CHAR(1), RecTime TIMESTAMP, "
                             "RecMsg CHAR(255)" +
                                 constraint + ");"});
        ASSERT_EQ(sqlite.WaitExit(), 0);
    }
    // The logger's connection may hold the database's lock for a moment: the query waits for it
    // rather than failing with "database is locked".
    std::string Query(const std::string& sql) {
        const std::string out = *dir / "query.out";
        // The statement stands in double quotes for the shell: single quotes may be used in it,
        // but double quotes, dollar signs and backticks may not.
        ChildProcess sqlite({"/bin/sh", "-c",
                             std::string(Sqlite) + " -cmd '.timeout 5000' -separator '|' '" + Db() + "' \"" +
                                 sql + "\" > '" + out + "'"});
        EXPECT_EQ(sqlite.WaitExit(), 0);
        return FileText(out);
    }

    static inline TempDir* dir = nullptr;
    static inline ScopedEnv* odbcIni = nullptr;
};

} // namespace

TEST_F(OdbcLog, EveryLogLineBecomesARow) {
    CreateTable();
    StartOdbcLog();
    ASSERT_TRUE(SetOdbcErrorFile(ErrorFile())) << FileText(ErrorFile());
    (void)FormatLogLine(4, "Executing command", "Cron");
    (void)FormatLogLine(0, LongText, "Line 1");
    (void)FormatLogLine(8, "Station\r\nforged", "Daemon");
    StopOdbcLog();
    // Levels 4, 0 and 8 become the tags blank, "!" and "=". CR and LF are each written as four
    // visible characters, so the last length is 7 + 8 + 6 = 21.
    EXPECT_EQ(
        Query("SELECT Logger, RecTag, length(RecMsg), substr(RecMsg, 1, 24) FROM LogStrings ORDER BY rowid"),
        "Cron| |17|Executing command\n"
        "Line 1|!|254|xxxxxxxxxxxxxxxxxxxxxxxx\n"
        "Daemon|=|21|Station\\x0D\\x0Aforged\n");
    EXPECT_THAT(Query("SELECT RecTime FROM LogStrings LIMIT 1"),
                ContainsRegex("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_FALSE(std::filesystem::exists(ErrorFile()));
}

TEST_F(OdbcLog, MissingDataSourceGivesOneErrorLineAndLoggingGoesOn) {
    StartOdbcLog({"libodbc.so.2", "KelvoLogMissing"});
    // The failure is in the file by the time this returns, so the lines can be read without
    // waiting.
    EXPECT_FALSE(SetOdbcErrorFile(ErrorFile()));
    const std::vector<std::string> lines = ErrorLines(ErrorFile());
    ASSERT_EQ(lines.size(), 1u) << FileText(ErrorFile());
    EXPECT_THAT(
        lines[0],
        ContainsRegex("^! [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4} [0-9:]{8} SQLConnect\\(\\)=-1; "
                      "SQLSTATE=IM002, NativeError=[0-9-]+, MessageText=.*Data source name not found"));
    EXPECT_THAT(FormatLogLine(4, "still logging", "Cron"), HasSubstr("still logging"));
    EXPECT_EQ(OdbcQueuedCount(), 0u);
}

TEST_F(OdbcLog, ThreadThatEndedItselfQueuesNothingMore) {
    // Every insert breaks the constraint, the first one too: the thread gives up.
    CreateTable(", CHECK (RecTag = 'never')");
    StartOdbcLog();
    ASSERT_TRUE(SetOdbcErrorFile(ErrorFile()));
    (void)FormatLogLine(4, "refused", "Cron");
    ASSERT_TRUE(WaitUntil([&] { return FileText(ErrorFile()).find("SqlExecute()") != std::string::npos; }));
    // With no thread left to empty the queue, lines still accepted here would pile up in memory.
    for (int i = 0; i < 10000; ++i) OdbcLogWrite("Cron", ' ', 0, LongText);
    EXPECT_EQ(OdbcQueuedCount(), 0u);
}

TEST_F(OdbcLog, RefusedInsertAfterASuccessIsDroppedAndTheNextGoesIn) {
    CreateTable(", CHECK (RecMsg NOT LIKE 'bad%')");
    StartOdbcLog();
    ASSERT_TRUE(SetOdbcErrorFile(ErrorFile()));
    (void)FormatLogLine(4, "good 1", "Cron");
    // The first row must be in before the bad one is logged: a refused first insert ends the
    // thread, while one after a success loses only its own row.
    ASSERT_TRUE(WaitUntil([&] { return Query("SELECT count(*) FROM LogStrings") == "1\n"; }));
    (void)FormatLogLine(4, "bad", "Cron");
    (void)FormatLogLine(4, "good 2", "Cron");
    // Stopping writes out what is still queued, so "good 2" needs no wait.
    StopOdbcLog();
    EXPECT_EQ(Query("SELECT RecMsg FROM LogStrings ORDER BY rowid"), "good 1\ngood 2\n");
    const std::vector<std::string> lines = ErrorLines(ErrorFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr(" SqlExecute()=-1; SQLSTATE="));
}

TEST(OdbcLogFailures, MissingManagerIsAnOrdinaryError) {
    TempDir dir;
    StartOdbcLog({"libkelvo-no-such-odbc.so.2", "KelvoLog"});
    EXPECT_FALSE(SetOdbcErrorFile(dir / "odbcerr.log"));
    EXPECT_THAT(FileText(dir / "odbcerr.log"), HasSubstr(" LoadOdbc(): ODBC not available: "));
    // Writing and stopping must both be harmless when no manager was loaded.
    OdbcLogWrite("Cron", ' ', 0, "nothing happens");
    StopOdbcLog();
}

// Needs no fixture, since the fake manager stands in for unixODBC and SQLite.
TEST(OdbcLogFailures, RefusedDisconnectAtShutdownIsLoggedAndShutdownGoesOn) {
    TempDir dir;
    StartOdbcLog({KELVO_FAKE_ODBC, "KelvoLog"});
    ASSERT_TRUE(SetOdbcErrorFile(dir / "odbcerr.log"));
    (void)FormatLogLine(4, "one row", "Cron");
    StopOdbcLog();
    const std::vector<std::string> lines = ErrorLines(dir / "odbcerr.log");
    // A single line also shows that connecting and inserting the row reported no error.
    ASSERT_EQ(lines.size(), 1u) << FileText(dir / "odbcerr.log");
    EXPECT_THAT(lines[0],
                HasSubstr(" SQLDisconnect()=-1; SQLSTATE=HY000, NativeError=7, MessageText=the fake "
                          "manager refuses to disconnect"));
}
