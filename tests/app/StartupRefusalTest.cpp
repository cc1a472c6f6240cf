/*
 * Starts the real program once for each row of a table, under conditions that must stop it, and
 * checks its exit code, its error text and what it leaves behind. Each row spoils one thing in a
 * fresh temporary directory through its prepare function; the loop then completes mailer.ini,
 * records the state, runs the program and compares. The order counts: directories, prepare, ini
 * file, snapshots, start.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/base/Version.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Names only, not contents: comparing two listings shows an entry that came or went, not one that
// was rewritten.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

using Preparation = std::function<std::vector<std::string>(const TempDir&)>; // gives the extra arguments

struct Refusal {
    const char* what;
    Preparation prepare;
    // A plain function pointer, so the lambdas given here capture nothing and must return
    // std::string exactly; that is why the fixed texts are wrapped in std::string(...).
    std::string (*expected)(const TempDir&);
    int language = 0; // [Interface] Language: 0 English, 1 Russian
};

} // namespace

// A start that cannot go on says why in one line, ends non-zero and leaves nothing behind: no
// hidden copy of itself, no file beside the program, the configuration untouched.
TEST(StartupRefusal, RefusedStartSaysWhyAndLeavesNothingRunning) {
    const Preparation garbageConfig = [](const TempDir& d) {
        std::ofstream(d / "home/config.bin") << "this is no configuration";
        return std::vector<std::string>{};
    };
    // A regular file stands where a parent directory is needed, so making plainfile/home fails
    // with "Not a directory". This writes mailer.ini itself, which keeps the loop from writing its
    // default one; the closing line break lets the loop append its [Interface] section.
    const Preparation homeUnderAFile = [](const TempDir& d) {
        std::ofstream(d / "plainfile") << "x";
        std::ofstream(d / "mailer.ini", std::ios::app) << "[Paths]\r\nHomeDir=" << (d / "plainfile/home")
                                                       << "\r\nConfig=" << (d / "plainfile/home") << "\r\n";
        return std::vector<std::string>{};
    };
    const Refusal cases[] = {
        {"garbage config.bin", garbageConfig,
         [](const TempDir& d) { return "Failed to load config: " + (d / "home/config.bin"); }},
        {"config.bin is a directory",
         [](const TempDir& d) {
             fs::create_directory(d / "home/config.bin");
             return std::vector<std::string>{};
         },
         // The system's reason follows the file; its words come from the error-code mapping.
         [](const TempDir& d) {
             return "Failed to load config: SYS00005 '" + (d / "home/config.bin") + "' (";
         }},
        {"a home that cannot be made", homeUnderAFile,
         [](const TempDir&) { return std::string("Not a directory"); }},
        {"an over-long ini path",
         [](const TempDir& d) { return std::vector<std::string>{"-I:" + (d / std::string(300, 'i'))}; },
         [](const TempDir&) { return std::string("longer than 255 characters"); }},
        {"a run-time directory open to others",
         [](const TempDir& d) {
             ::chmod((d / "run").c_str(), 0777);
             return std::vector<std::string>{};
         },
         [](const TempDir& d) { return (d / "run") + " can be used by other users (mode 0777)"; }},
        // In Russian every text of ours is Russian; only the system's reasons are not.
        {"garbage config.bin, in Russian", garbageConfig,
         [](const TempDir& d) {
             // Starts with the product name and ends with the line break, so the whole tail of the
             // message is fixed, unlike the fragments looked for in the English rows.
             return std::string(ProductName) +
                    ": Не удалось загрузить конфигурацию: " + (d / "home/config.bin") +
                    " не является файлом конфигурации\n";
         },
         1},
        {"a home that cannot be made, in Russian", homeUnderAFile,
         [](const TempDir& d) {
             return std::string(ProductName) + ": Нет доступа к домашнему каталогу " +
                    (d / "plainfile/home") + ": Not a directory\n";
         },
         1},
    };
    fs::path programDir = fs::path(KELVO_EXE).parent_path();
    for (const Refusal& c : cases) {
        TempDir dir;
        fs::create_directory(dir / "home");
        // The mode is set by chmod because the one create_directory gives depends on the umask.
        // Only the row about an open run-time directory may be refused for its mode.
        fs::create_directory(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
        fs::create_directory(dir / "xdg");
        ::chmod((dir / "xdg").c_str(), 0700);
        std::vector<std::string> extra = c.prepare(dir);
        // Skipped for the rows whose prepare wrote its own mailer.ini, as these paths would
        // otherwise replace the ones that make the start fail.
        if (!fs::exists(dir / "mailer.ini"))
            std::ofstream(dir / "mailer.ini")
                << "[Paths]\r\nHomeDir=" << (dir / "home") << "\r\nConfig=" << (dir / "home")
                << "\r\nLogs=" << (dir / "logs") << "\r\nFlags=" << (dir / "flags") << "\r\n";
        std::ofstream(dir / "mailer.ini", std::ios::app)
            << "[Interface]\r\nLanguage=" << c.language << "\r\n";
        // Taken after prepare, so the spoiled configuration is itself the state that must survive
        // the start.
        std::string configBefore = TestFileText(dir / "home/config.bin");
        std::set<std::string> besideBefore = Listing(programDir);
        // Processes inherit their environment, so a copy started by the program can be found by
        // this entry; the path inside this row's own directory tells it from other runs.
        std::string marker = "KELVO_RUNTIME_DIR=" + (dir / "run");

        // The shell only redirects standard error to ERR_FILE; exec then puts the program in its
        // place, so the exit code is the program's own. The word after the script becomes $0, here
        // the program, and the later ones become "$@".
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR_FILE\"", KELVO_EXE};
        if (extra.empty()) argv.push_back("-I:" + (dir / "mailer.ini"));
        argv.insert(argv.end(), extra.begin(), extra.end());
        ChildProcess program(argv, {{"KELVO_RUNTIME_DIR", dir / "run"},
                                    {"HOME", dir.Path().string()},
                                    {"XDG_RUNTIME_DIR", dir / "xdg"},
                                    {"XDG_DATA_HOME", dir / "data"},
                                    {"XDG_CONFIG_HOME", dir / "config"},
                                    {"KELVO_REGISTRY", dir / "registry.ini"},
                                    {"QT_QPA_PLATFORM", "offscreen"},
                                    {"ERR_FILE", dir / "stderr.txt"}});
        auto code = program.WaitExit();
        // Ends the whole test, later rows included, since the exit code is read on the next line.
        ASSERT_TRUE(code.has_value()) << c.what;
        EXPECT_NE(*code, 0) << c.what;
        std::string err = TestFileText(dir / "stderr.txt");
        EXPECT_NE(err.find(c.expected(dir)), std::string::npos) << c.what << ": " << err;
        // One line break means one message: a second line, even a harmless warning, fails the row.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        EXPECT_EQ(TestFileText(dir / "home/config.bin"), configBefore) << c.what;
        EXPECT_EQ(Listing(programDir), besideBefore) << c.what;
        std::vector<pid_t> left = ProcessesWithEnv(marker);
        EXPECT_TRUE(left.empty()) << c.what << ": a copy of the program is still running";
        // A copy that was found has already failed the row; it is killed so that it does not
        // outlive the test.
        for (pid_t pid : left) ::kill(pid, SIGKILL);
    }
}
