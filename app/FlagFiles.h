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

struct TFlagCheck {
    std::string FlagsDir;
    std::string HomeDir;
    std::vector<TUserFlag> UserFlags;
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
void ProcessControlFlags(const TFlagCheck& check);
void ProcessFlagFiles();
// Deletes the state files of running lines left by an earlier run: active.<line> of every
// configured dial-up line, those of the TCP/IP lines ("active.TCP/IP n"), active.ip and
// current.ip.
void ClearActiveFlags();
// Runs the check when forced or when FlagsCheckPeriod seconds have passed since the last one.
void PeriodicFlagFiles(bool force);
