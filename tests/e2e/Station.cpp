/*
 * Builds a throwaway station in a temporary directory and runs the real program on it as a child
 * process. Configure and the registry setters write the station's files from inside the test
 * process; Start then launches the program with an environment pointing at those same files. The
 * runtime directory in that environment also marks each process of this station, which is how the
 * destructor, ExpectStopped and Kill find copies beyond the watched one. Settings for a run must
 * therefore be made before its Start.
 */
#include "tests/e2e/Station.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "config/ini/RegSwitches.h"
#include "config/store/CfgStore.h"
#include "config/store/CfgUi.h"
#include "core/io/Registry.h"
#include "tests/support/Holds.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

// A sanitizer-built program on a loaded two-core machine takes seconds to start and to stop.
constexpr auto StartBound = std::chrono::seconds(60);
constexpr auto StopBound = std::chrono::seconds(60);

} // namespace

// home_ is computed from dir_, so dir_ has to stay declared before it in the class.
TStation::TStation() : home_(dir_ / "home") {
    fs::create_directories(home_);
    fs::create_directory(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    // Every directory the program writes to is below the home: without a home of its own it
    // would write beside itself.
    std::ofstream ini(dir_ / "mailer.ini");
    // home_ is a string, so it is streamed bare; a filesystem path would be written in quotes.
    ini << "[Paths]\r\nHomeDir=" << home_ << "\r\nConfig=" << home_ << "\r\n";
    for (auto [key, name] :
         {std::pair{"Logs", "Logs"}, std::pair{"Flags", "flags"}, std::pair{"Outbound", "out"},
          std::pair{"Inbound", "in"}, std::pair{"SecureInbound", "insec"}, std::pair{"TempInbound", "intmp"}})
        ini << key << "=" << home_ << "/" << name << "\r\n";
}

TStation::~TStation() {
    if (program_ && program_->Running()) program_->Signal(SIGKILL);
    for (pid_t pid : ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir_ / "run"))) ::kill(pid, SIGKILL);
}

std::map<std::string, std::string> TStation::Environment() const {
    std::map<std::string, std::string> env{
        {"KELVO_RUNTIME_DIR", dir_ / "run"},       {"HOME", dir_.Path().string()},
        {"XDG_DATA_HOME", dir_ / "data"},          {"XDG_CONFIG_HOME", dir_ / "config"},
        {"KELVO_REGISTRY", dir_ / "registry.ini"}, {"QT_QPA_PLATFORM", "offscreen"}};
    // Applied last, so a test's value replaces a default: QT_QPA_PLATFORM set to xcb wins over
    // offscreen.
    for (const auto& [name, value] : extraEnv_) env[name] = value;
    return env;
}

void TStation::SetEnv(const std::string& name, const std::string& value) {
    extraEnv_[name] = value;
}

void TStation::Configure(const std::function<void(TCfgContainer&)>& edit) {
    // The configuration library runs in the test process here, so it needs the registry store that
    // Environment() names for the program.
    ScopedEnv registry("KELVO_REGISTRY", dir_ / "registry.ini");
    TCfgDirs dirs;
    dirs.Home = home_;
    dirs.Config = home_;
    ASSERT_TRUE(InitConfigDirs(dirs));
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {}});
    ASSERT_TRUE(LoadConfig());
    {
        TCfgLock lock;
        edit(Cfg());
    }
    EXPECT_TRUE(SaveConfig());
    // The loaded configuration and its hooks belong to the whole test process, which may set up
    // several stations in turn, so both are released here.
    DoneConfig();
    SetCfgUi({});
}

void TStation::SetRegistry(const std::string& name, const std::string& value) {
    ScopedEnv registry("KELVO_REGISTRY", dir_ / "registry.ini");
    THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
    EXPECT_TRUE(RegWriteStr(key, name, value));
    CloseHklmKey(key);
}

void TStation::SetRegistryInt(const std::string& name, int32_t value) {
    ScopedEnv registry("KELVO_REGISTRY", dir_ / "registry.ini");
    THklmKey key = CreateHklmKey(std::string(RegSwitchesKey));
    EXPECT_TRUE(RegWriteInt(key, name, value));
    CloseHklmKey(key);
}

bool TStation::Start() {
    std::vector<std::string> argv{programFile_.empty() ? std::string(KELVO_EXE) : programFile_,
                                  "-I:" + (dir_ / "mailer.ini")};
    std::map<std::string, std::string> env = Environment();
    if (captureStderr_) {
        // The shell takes the program as $0 and its arguments as $@. Because of exec the program
        // keeps the shell's pid, so signals and the checks on program_ reach it and not a shell in
        // between. The file is appended to, so a later start keeps the earlier output.
        argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>>\"$ERR_FILE\""});
        env["ERR_FILE"] = dir_ / "stderr.txt";
    }
    program_ = std::make_unique<ChildProcess>(argv, env);
    // The handler is installed once the start-up has gone far enough to stop in order.
    if (WaitUntil([&] { return program_->CatchesSignal(SIGTERM) || !program_->Running(); }, StartBound) &&
        program_->Running())
        return true;
    ADD_FAILURE() << "the program did not come up\n" << TestFileText(Logs("traps.log"));
    return false;
}

bool TStation::Running() {
    return program_ && program_->Running();
}

// Needs an earlier Start. A process that has gone gives 0, as its directory cannot be opened.
int TStation::OpenDescriptors() const {
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it("/proc/" + std::to_string(program_->Pid()) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

// With the hard limit lowered too, an unprivileged program cannot raise the soft one again.
// Descriptors already open above the limit stay open.
bool TStation::LimitDescriptors(int count) {
    const rlimit limit{static_cast<rlim_t>(count), static_cast<rlim_t>(count)};
    return ::prlimit(program_->Pid(), RLIMIT_NOFILE, &limit, nullptr) == 0;
}

std::string TStation::LogText(const std::string& logName) const {
    return TestFileText(Logs(logName));
}

// The log is read once more after the wait, because the wait also finishes when the program has
// ended. Text written just before the exit thus still counts, even when this is called after Stop.
bool TStation::WaitForLog(const std::string& logName, const std::string& text,
                          std::chrono::milliseconds bound) {
    return WaitUntil([&] { return Holds(LogText(logName), text) || !Running(); }, bound) &&
           Holds(LogText(logName), text);
}

void TStation::Stop() {
    ASSERT_TRUE(program_);
    // Checked before the signal, so a program that ended early fails the test even if its exit
    // code was 0.
    ASSERT_TRUE(program_->Running()) << "the program ended before it was stopped\n" << LogText("traps.log");
    program_->Signal(SIGTERM);
    ExpectStopped();
}

void TStation::ExpectStopped() {
    ASSERT_TRUE(program_);
    // An exit that does not come within the bound leaves the result empty, which is unequal to 0
    // and fails here as well.
    EXPECT_EQ(program_->WaitExit(StopBound), 0) << LogText("traps.log");
    EXPECT_FALSE(fs::exists(Logs("traps.log"))) << LogText("traps.log");
    // Runs made by StartAnother carry the same variable, so a test has to end them before this
    // check.
    EXPECT_TRUE(ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir_ / "run")).empty()) << "a copy is still running";
}

std::unique_ptr<ChildProcess> TStation::StartAnother(const std::vector<std::string>& args) {
    // The user's own program, whichever build the watched run uses.
    std::vector<std::string> argv{KELVO_EXE, "-I:" + (dir_ / "mailer.ini")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, Environment());
}

std::string TStation::StderrText() const {
    return TestFileText(dir_ / "stderr.txt");
}

std::optional<int> TStation::WaitExit(std::chrono::milliseconds bound) {
    if (!program_) return std::nullopt;
    return program_->WaitExit(bound);
}

void TStation::Kill() {
    ASSERT_TRUE(program_);
    ASSERT_TRUE(program_->Running()) << "the program ended before it was killed\n" << LogText("traps.log");
    program_->Signal(SIGKILL);
    EXPECT_TRUE(program_->WaitExit(StopBound).has_value());
    // SIGKILL ends just the process it is sent to, so remaining processes of the station are
    // killed separately; their end is not waited for.
    for (pid_t pid : ProcessesWithEnv("KELVO_RUNTIME_DIR=" + (dir_ / "run"))) ::kill(pid, SIGKILL);
}
