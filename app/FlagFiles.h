#pragma once
// Control by flag files: other programs steer this one by creating files in the flags directory
// (EXIT.NOW, NODELIST.OK, ...) and by the user flags of altcfg.bin, each a flag file with a
// command or a built-in action.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TUserFlag {
    std::string Name;    // may begin with the kind '&', '*' or '?'
    std::string Command; // may begin with option characters
};

struct TFlagLine {
    int32_t Id = 0;
    std::string Name;
};

// What the line and daemon flags act on: the program's own lines and daemon unless a test sets
// its stand-ins.
struct TFlagActions {
    // True when a thread was started.
    std::function<bool(int32_t lineId)> OpenLine;
    // True when a thread of the line ran and was asked to end.
    std::function<bool(int32_t lineId)> CloseLine;
    std::function<bool(int32_t lineId)> LineRunning;
    std::function<bool()> DaemonRunning;
    std::function<void()> ToggleDaemon;
    // A line closed by its flag: the program's title and tray hint say so.
    std::function<void(const std::string& text)> ShowClosed;
};

struct TFlagCheck {
    std::string FlagsDir;
    std::string HomeDir;
    std::vector<TUserFlag> UserFlags;
    // The configured dial-up lines.
    std::vector<TFlagLine> Lines;
};

// Where the lines of the flag check go (the polls log); stderr until a log is set.
void SetFlagsLogger(std::function<void(const std::string&)> logger);

// The control flags other than EXIT.NOW post a message to a service (the nodelist compiler, the
// list imports); each flag is acted on only once the code of its service has wired it.
void SetControlFlagWired(uint32_t message, bool wired);
// Forgets the refusal logged last and every wiring (for tests).
void ResetFlagFilesState();
[[nodiscard]] bool ControlFlagWired(uint32_t message);

[[nodiscard]] bool IsFlagCommand(std::string_view command);
// The command without its option characters: leading '#', then '*', then '<', '>', '+', '?'.
[[nodiscard]] std::string StripFlagCommandOptions(std::string_view command);
void ProcessFlagCommand(const std::string& command, const std::string& flag);
// False when the flags directory was refused (or could not be made): no flag of it is taken.
bool ProcessControlFlags(const TFlagCheck& check);
// close.<line> ends the line's threads; otherwise open.<line> opens it. True when a line was
// opened or closed.
bool ProcessLineFlags(const TFlagCheck& check, const TFlagActions& actions);
// open.ip starts a stopped daemon, close.ip (without open.ip) stops a running one; both go.
void ProcessDaemonFlags(const TFlagCheck& check, const TFlagActions& actions);
// The program's own lines and daemon.
TFlagActions ProgramFlagActions();
// The whole check: the control and user flags, then, unless the directory was refused, the line
// and daemon flags; a line opened or closed has every window rebuild its tabs and line menus.
void ProcessFlagFiles(const TFlagCheck& check, const TFlagActions& actions);
// The check of the program's flags directory, lines and daemon.
void ProcessFlagFiles();
// Makes a missing flags directory (and the directories above it), private: at start-up before
// anything writes there or watches it, and by the flag check when it has gone. False when it is
// missing and could not be made; a path taken by something else is left to the flag check.
bool MakeFlagsDir(const std::string& dir);
// Deletes the state files of running lines left by an earlier run: active.<line> of every
// configured dial-up line, those of the TCP/IP lines ("active.TCP/IP n"), active.ip and
// current.ip.
void ClearActiveFlags();
// Runs the check when forced or when FlagsCheckPeriod seconds have passed since the last one.
void PeriodicFlagFiles(bool force);
