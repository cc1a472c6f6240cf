#pragma once
// A station of the test's own: a home directory with mailer.ini, config.bin (written through the
// configuration library) and a registry store, and the real program started on it offscreen and
// ended by SIGTERM. Everything the test learns of the program comes from outside: its log
// files, flag files and the devices it opened.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/records/CfgContainer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

class TStation {
public:
    TStation();
    // A program still running is killed: a failed test leaves no copy behind.
    ~TStation();
    TStation(const TStation&) = delete;
    TStation& operator=(const TStation&) = delete;

    const std::string& Home() const { return home_; }
    std::string Logs(const std::string& name) const { return home_ + "/Logs/" + name; }
    std::string Flags(const std::string& name) const { return home_ + "/flags/" + name; }
    std::string Scratch(const std::string& name) const { return dir_ / name; }

    // config.bin of the defaults as the program makes them, changed by edit before it is saved.
    void Configure(const std::function<void(TCfgContainer&)>& edit);
    // A value of the registry store's switches key ("COM1", "COM1Lines", ...).
    void SetRegistry(const std::string& name, const std::string& value);
    // A number value of that key (the switches read as numbers: "ODBC Logging", ...).
    void SetRegistryInt(const std::string& name, int32_t value);
    // An environment variable of the program's own, for the runs started after it is set.
    void SetEnv(const std::string& name, const std::string& value);

    // Another build of the program from the next start on (the one whose dialogs a script
    // answers).
    void UseProgram(const std::string& program) { programFile_ = program; }
    // The program's standard error goes to a file of the test from the next start on.
    void CaptureStderr() { captureStderr_ = true; }
    std::string StderrText() const;

    // Starts the program; false with the reason in the test's output when it did not come up
    // (it ended, or it never set up its termination handling).
    bool Start();
    bool Running();
    // Waits until the log file holds the text, at most bound; false when it never does or the
    // program has ended.
    bool WaitForLog(const std::string& logName, const std::string& text,
                    std::chrono::milliseconds bound = std::chrono::seconds(30));
    std::string LogText(const std::string& logName) const;

    // The descriptors the running program holds open.
    int OpenDescriptors() const;
    // Lowers the running program's limit of open descriptors, soft and hard, to count.
    bool LimitDescriptors(int count);

    // Ends the program by SIGTERM. A clean stop is exit code 0 within the bound, no traps.log
    // and no copy of the program left running; each failure is reported as a test failure.
    void Stop();
    // Checks, as Stop does, that the program ended cleanly once it was told to end otherwise
    // (by its own menu).
    void ExpectStopped();
    // One more run of the program (the plain one) on this station with extra arguments ("-NEW"),
    // apart from the one Start() watches: a second start that the user makes, ended by the test
    // by its pid.
    std::unique_ptr<ChildProcess> StartAnother(const std::vector<std::string>& args);
    // The exit code once the program ended by itself within the bound.
    std::optional<int> WaitExit(std::chrono::milliseconds bound);
    // Ends the program by SIGKILL, as a crash or a power cut would, and waits until it is gone.
    void Kill();

private:
    std::map<std::string, std::string> Environment() const;

    TempDir dir_;
    std::string home_;
    std::map<std::string, std::string> extraEnv_;
    std::unique_ptr<ChildProcess> program_;
    bool captureStderr_ = false;
    // Empty: the program itself.
    std::string programFile_;
};
