// The program logs into a SQLite database through unixODBC while a BinkP caller delivers a file
// to its daemon: the data source is the test's own (odbcinst.ini and odbc.ini in its home), and
// after the stop every line of the session's log file is a row of LogStrings with the same kind
// marker, time and text, and every row of that logger is a line of the file.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Debian's SQLite driver for unixODBC (package libsqliteodbc), found by unixODBC in its own
// driver directory.
constexpr const char* SqliteDriver = "libsqlite3odbc.so";

bool OdbcAndSqliteInstalled() {
    void* odbc = ::dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (odbc) ::dlclose(odbc);
    return odbc && HaveProgram("sqlite3");
}

// One row or one log line: the kind marker, the local time as the log file shows it
// ("dd-Mmm-yyyy hh:nn:ss") and the text.
struct TLogRow {
    char Tag = ' ';
    std::string Time;
    std::string Text;
    bool operator==(const TLogRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TLogRow& row) {
    return out << "'" << row.Tag << "' " << row.Time << " " << row.Text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The column takes 254 bytes of a text.
std::string Cut(const std::string& text) {
    return text.substr(0, 254);
}

// The log lines of a file of the logger, as rows: the logger's name in brackets or a kind's tag
// before the text are the file's, not the row's.
std::vector<TLogRow> FileRows(const std::string& text, const std::string& logger) {
    std::vector<TLogRow> rows;
    for (const std::string& line : Lines(text)) {
        if (line.size() < 23 || line[1] != ' ' || line[13] != ' ' || line[22] != ' ') continue;
        std::string rest = line.substr(23);
        for (const std::string& prefix :
             {"[" + logger + "] ", std::string("Hyd: "), std::string("Mgs: "), std::string("Dbg: ")})
            if (rest.starts_with(prefix)) {
                rest.erase(0, prefix.size());
                break;
            }
        rows.push_back({line[0], line.substr(2, 20), Cut(rest)});
    }
    return rows;
}

// "yyyy-mm-dd hh:mm:ss[.fraction]" as the log files write it; empty when it is not such a time.
std::string LogFileTime(const std::string& dbTime) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (dbTime.size() < 19 || dbTime[4] != '-' || dbTime[7] != '-' || dbTime[10] != ' ') return "";
    const int month = std::atoi(dbTime.substr(5, 2).c_str());
    if (month < 1 || month > 12) return "";
    return dbTime.substr(8, 2) + "-" + months[month - 1] + "-" + dbTime.substr(0, 4) + " " +
           dbTime.substr(11, 8);
}

class TSqliteLog {
public:
    explicit TSqliteLog(const std::string& dir) : dir_(dir) {
        fs::create_directories(dir_);
        std::ofstream(dir_ + "/odbcinst.ini") << "[E2E SQLite3]\nDriver=" << SqliteDriver << "\n";
        std::ofstream(dir_ + "/odbc.ini") << "[KelvoLog]\nDriver=E2E SQLite3\nDatabase=" << Db() << "\n";
    }
    std::string Db() const { return dir_ + "/log.db"; }
    std::string SysIni() const { return dir_; }
    std::string UserIni() const { return dir_ + "/odbc.ini"; }

    bool Run(const std::string& sql, std::string* output = nullptr) const {
        const std::string out = dir_ + "/query.out";
        ChildProcess sqlite(
            {"/bin/sh", "-c", "\"$0\" \"$1\" \"$2\" > \"$3\"", ProgramPath("sqlite3"), Db(), sql, out});
        const bool ok = sqlite.WaitExit(30s) == 0;
        if (output) *output = TestFileText(out);
        return ok;
    }
    // Logger name with the row of each record, in insert order.
    std::vector<std::pair<std::string, TLogRow>> Rows() const {
        std::string text;
        EXPECT_TRUE(Run("SELECT Logger || char(9) || RecTag || char(9) || RecTime || char(9) || RecMsg "
                        "FROM LogStrings ORDER BY rowid",
                        &text));
        std::vector<std::pair<std::string, TLogRow>> rows;
        for (const std::string& line : Lines(text)) {
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
            if (fields.size() < 3) continue;
            if (fields.size() < 4) fields.emplace_back();
            rows.push_back(
                {fields[0], {fields[1].empty() ? ' ' : fields[1][0], LogFileTime(fields[2]), fields[3]}});
        }
        return rows;
    }

private:
    std::string dir_;
};

} // namespace

TEST(OdbcSqlite, SessionLogLinesBecomeRowsOfTheSqliteTable) {
    if (!OdbcAndSqliteInstalled()) GTEST_SKIP() << "unixODBC (unixodbc) or sqlite3 is not installed";
    TStation station;
    TSqliteLog db(station.Scratch("odbc"));
    ASSERT_TRUE(db.Run("CREATE TABLE LogStrings (Logger CHAR(255), RecTag CHAR(1), RecTime TIMESTAMP, "
                       "RecMsg CHAR(255));"));
    station.SetEnv("ODBCSYSINI", db.SysIni());
    station.SetEnv("ODBCINI", db.UserIni());
#ifdef __SANITIZE_ADDRESS__
    // unixODBC and the SQLite driver keep allocations to the end, which LeakSanitizer reports
    // from libraries already unloaded: they are none of the program's.
    const char* asan = std::getenv("ASAN_OPTIONS");
    station.SetEnv("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
#endif
    station.SetRegistryInt("ODBC Logging", 1);
    const uint16_t port = FreeTcpPort();
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
    const std::string sent = station.Scratch("odbc-e2e.zip");
    std::ofstream(sent, std::ios::binary) << std::string(40000, 'o');
    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(ConnectWhenListening(port, 30s).valid()) << station.LogText("ipdaemon.log");

    auto caller = StartXferBinkp({"--connect", "127.0.0.1:" + std::to_string(port), "--send", sent, "--addr",
                                  "2:5020/1", "--remote", "2:5020/2", "--password", "secret", "--log",
                                  station.Scratch("caller.log")});
    EXPECT_EQ(caller->WaitExit(60s), 0) << TestFileText(station.Scratch("caller.log"));
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(station.Home() + "/insec/odbc-e2e.zip"); }, 30s))
        << station.LogText("ipdaemon.log");
    // The rows queued last are written when the logger stops.
    station.Stop();
    EXPECT_FALSE(fs::exists(station.Logs("odbcerr.log"))) << station.LogText("odbcerr.log");

    // The daemon's log and the line log of each TCP/IP line (the probe of the port was a session
    // too), each by its logger's name.
    const auto rows = db.Rows();
    std::map<std::string, std::string> files{{"Daemon", "ipdaemon.log"}};
    for (const auto& [name, row] : rows)
        if (name.starts_with("TCP/IP ")) files[name] = "IP_" + name.substr(7) + ".LOG";
    std::vector<TLogRow> sessions;
    for (const auto& [logger, file] : files) {
        SCOPED_TRACE(file);
        std::vector<TLogRow> ofLogger;
        for (const auto& [name, row] : rows)
            if (name == logger) ofLogger.push_back(row);
        const std::vector<TLogRow> lines = FileRows(station.LogText(file), logger);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(ofLogger, lines);
        if (logger != "Daemon") sessions.insert(sessions.end(), lines.begin(), lines.end());
    }
    for (const char* text :
         {"Password-protected session (auth=CRAM-MD5)", "Receiving 'odbc-e2e.zip' (40,000b)"})
        EXPECT_TRUE(std::any_of(sessions.begin(), sessions.end(), [&](const TLogRow& r) {
            return r.Text == text;
        })) << text;
}
