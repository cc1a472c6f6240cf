/*
 * Prepares an external program for a line and starts it suspended, so the caller decides when it
 * runs. RunExternalApp gathers the variable values, settles how the port is handed over and passes
 * command, environment and descriptors to DoCreateExtAppProcess, which takes off the prefixes,
 * builds the argument vector and creates the process. The port is given up before the process is
 * created, so after a failed start the caller still has to call ReturnLinePort, as DoExtApp does.
 */
#include "core/text/Format.h"
#include "core/text/StrUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/external/ExtApps.h"
#include "engine/external/LinePortLoan.h"
#include "engine/line/MlrThr.h"
#include "engine/log/AbstractLogger.h"
#include "platform/CommandLine.h"

bool RunExternalApp(TMailerThread* line, TAbstractLogger& logger, std::string_view name, bool handleOption,
                    std::string* secondText, TProcessInformation& process, std::string_view command,
                    const TAdvNode* node, TFidoPoll* poll) {
    const TExtAppVariables vars = BuildExtAppVariables(line, name, handleOption, node, poll);
    if (secondText) *secondText = ExpandExtAppMacros(*secondText, vars);
    std::string cmdLine(command);
    std::vector<int> inherit;
    if (handleOption) {
        // Taken out before the macros are expanded, so a "%Z" inside a value cannot claim the
        // port.
        const bool takesPort = ReplaceAll(cmdLine, "%Z", "");
        if (line) {
            TExtAppSession& s = line->Session().ExtApp;
            // Written at every start with the handle option, so no flag from an earlier program
            // survives. Off dial-up it is false even with "%Z", and the port is lent instead.
            s.DoorTakesPort = takesPort && line->IsDialup();
            if (line->Port()) {
                if (s.DoorTakesPort) {
                    CloseLinePortForDoor(*line);
                } else if (int fd = LendLinePort(*line); fd >= 0) {
                    inherit.push_back(fd);
                }
            }
        }
    }
    const std::vector<std::string>* groups = line ? &line->Session().ExtApp.MatchGroups : nullptr;
    // An empty list would turn "$1" into empty text; without a list it stays as written.
    if (groups && groups->empty()) groups = nullptr;
    return DoCreateExtAppProcess(TrimBlanks(cmdLine), process, ExtAppEnvironment(vars), inherit, logger,
                                 &vars, groups);
}

bool DoCreateExtAppProcess(std::string_view command, TProcessInformation& process,
                           const std::vector<std::string>& env, std::span<const int> inherit,
                           TAbstractLogger& logger, const TExtAppVariables* vars,
                           const std::vector<std::string>* groups) {
    std::string text(command);
    TCommandPrefixes prefixes;
    if (!ParseCommandPrefixes(text, prefixes)) {
        logger.Log(0, Format("DoCreateExtAppProcess(%s) failed", command));
        return false;
    }
    if (prefixes.FileFlag) {
        logger.Log(0, "File-flags are not allower for Doors-ExtApps");
        return false;
    }
    std::vector<std::string> changed;
    const std::vector<std::string> args =
        vars ? ExtAppArguments(text, *vars, groups, &changed) : plat::SplitCommandLine(text);
    for (const std::string& macro : changed)
        logger.Log(3, Format("%s is not put into the command as it stands: its text comes from outside and "
                             "is part of a longer argument, which a program may run as a script; \"_\" "
                             "stands for each character a shell could act on (the VORLIN_ variables hold "
                             "it whole)",
                             macro));
    // A command without arguments gives an empty directory, as there is no args[0] to read.
    const std::string dir = args.empty() ? std::string() : ProgramDir(args[0]);
    logger.Log(4, Format("Starting \"%s\"", plat::JoinCommandLine(args)));
    const uint32_t flags =
        prefixes.PriorityClass | CreateSuspendedFlag | (prefixes.Detached ? DetachedProcessFlag : 0);
    return ExecProcessArgs(args, process, &env, prefixes.Show, flags, inherit, dir);
}
