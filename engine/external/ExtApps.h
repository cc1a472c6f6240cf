#pragma once
// Starting the programs a line hands its connection to (doors, external pollers, modem-error
// and watchdog programs, fax receivers), waiting for them and reading their exit codes. The
// TCP/IP daemon's external polls and the file-request processor start theirs here too.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/external/ExtApps.h is private to the engine; include engine/Mailer.h"
#endif

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Events.h"
#include "core/io/Processes.h"

class TAbstractLogger;
class TAdvNode;
class TFidoPoll;
class TMailerThread;

// The values handed to a program, in the order of its VORLIN_ variables; each with the letter
// of its command-line macro (0: none).
struct TExtAppVariable {
    const char* Name;
    char Macro;
    std::string Value;
    // What the remote or the nodelist said: the caller decides every character of it.
    bool Outside = false;
};
constexpr size_t ExtAppVariableCount = 18;
using TExtAppVariables = std::array<TExtAppVariable, ExtAppVariableCount>;

// The values for a program started for line (or nil: the line values stay empty) under name,
// about node and poll (either may be nil). HANDLE is filled only with the handle option.
TExtAppVariables BuildExtAppVariables(TMailerThread* line, std::string_view name, bool handleOption,
                                      const TAdvNode* node, TFidoPoll* poll);
// Our environment followed by one "VORLIN_NAME=value" entry per variable.
std::vector<std::string> ExtAppEnvironment(const TExtAppVariables& vars);
// The characters of a value from outside that a command line may carry inside a longer
// argument: no shell, whatever its quoting at that place, makes more of them than text.
bool IsCommandSafeText(std::string_view value);
// value with every other character put in as "_".
std::string CommandSafeText(std::string_view value);

// Every "%" and macro letter in text replaced by its value, and with groups every "$" and
// digits by that group's text (empty beyond the last), in one pass: a value is never searched
// again. A value from outside (and every group) goes in as it stands only when it is the whole
// of text or command-safe; otherwise as CommandSafeText, and the macro ("%X", "$1") is added to
// changed (when given).
std::string ExpandExtAppMacros(std::string_view text, const TExtAppVariables& vars,
                               const std::vector<std::string>* groups = nullptr,
                               std::vector<std::string>* changed = nullptr);
// The argument vector of a command line (prefixes already taken off): split by Windows rules
// first, then the macros expanded inside each argument, so that no value can end an argument or
// start another. Whether a program takes an argument as a script of its own cannot be known,
// so a caller's text reaches a command exactly only as an argument of its own (and always in
// the VORLIN_ variables).
std::vector<std::string> ExtAppArguments(std::string_view cmdLine, const TExtAppVariables& vars,
                                         const std::vector<std::string>* groups = nullptr,
                                         std::vector<std::string>* changed = nullptr);
// "$" and digits in text replaced by the group's text as put through safe (one pass).
std::string ExpandMatchGroups(std::string_view text, const std::vector<std::string>& groups,
                              const std::function<std::string(std::string_view)>& safe);

// Starts the program of command for line (nil for the daemon) suspended, its values in the
// environment and in the macros of command (with the match groups of a watchdog's command kept
// in the line's session) and of secondText (when given). With the handle
// option and a line with a port, the program gets the port: "%Z" in command closes the port
// for it (never on a TCP/IP line), else the port's workers are parked and its descriptor is the
// one descriptor of ours the program inherits. The door-takes-port flag of the line's session
// is set accordingly.
[[nodiscard]] bool RunExternalApp(TMailerThread* line, TAbstractLogger& logger, std::string_view name,
                                  bool handleOption, std::string* secondText, TProcessInformation& process,
                                  std::string_view command, const TAdvNode* node, TFidoPoll* poll);

// Starts command (with its prefixes) suspended with env, keeping only the descriptors of
// inherit; the working directory is the one of the program file. Without vars the command's
// arguments are taken as they stand.
[[nodiscard]] bool DoCreateExtAppProcess(std::string_view command, TProcessInformation& process,
                                         const std::vector<std::string>& env, std::span<const int> inherit,
                                         TAbstractLogger& logger, const TExtAppVariables* vars = nullptr,
                                         const std::vector<std::string>* groups = nullptr);

// The wait of wait-external: the handles and the time-out in milliseconds (-1: none); the
// index signalled or WAIT_TIMEOUT. Nil waits for real.
using TExtAppWaiter = std::function<uint32_t(std::span<const TWaitHandle>, int32_t)>;

// Waits for the program, for the program-wide closing event or for the time-out: the node's
// external-poll definition when there is one, else [Main] ExtTimeOut in milliseconds (0: none).
// A program still running afterwards is killed with exit code 1, or after the time-out of a
// definition with its time-out exit code. False only when the closing event ended the wait.
bool WaitExternal(TProcessInformation& process, const TAdvNode* node, TAbstractLogger& logger,
                  const TExtAppWaiter& waiter = nullptr);

// The program has ended: with the node's external-poll definition its exit code decides the
// poll's result (success, busy, no connect, aborted); then the exit is logged and the process
// closed.
void ExternalProcessEnded(TProcessInformation& process, TAbstractLogger& logger, const TAdvNode* node,
                          TFidoPoll* poll);
