/*
 * Turns two parallel configuration lists into rows of masks and a command, and starts the commands
 * whose row fits the sender or a file name. Both entry points read the rows anew on each call
 * through PostRows, which takes the configuration lock just to copy the texts and splits the masks
 * after releasing it. The first character of a command picks the entry point: "#" for the
 * immediate one, neither "#" nor "&" for the deferred one. Commands already started are remembered
 * for one call, so the next call can start the same command again.
 */
#include "engine/traffic/PostProcessors.h"

#include <algorithm>

#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "core/ftn/AddressMasks.h"
#include "core/text/Masks.h"
#include "core/text/StrUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/traffic/SessionTraffic.h"

namespace {

struct TPostRow {
    std::vector<std::string> AddrMasks;
    std::vector<std::string> FileMasks;
    std::string Command;
};

std::vector<TPostRow> PostRows() {
    std::vector<std::pair<std::string, std::string>> texts;
    {
        TCfgLock lock;
        if (!CfgExists() || !Cfg().ExtA || !Cfg().ExtB) return {};
        // The lists are paired by index and the surplus of the longer one is ignored: 5 mask texts
        // with 3 commands give 3 rows.
        const int64_t count = std::min(Cfg().ExtA->Count(), Cfg().ExtB->Count());
        for (int64_t i = 0; i < count; ++i)
            texts.emplace_back(Cfg().ExtA->StringAt(i), Cfg().ExtB->StringAt(i));
    }
    std::vector<TPostRow> rows;
    for (auto& [maskText, command] : texts) {
        TPostRow row;
        row.Command = TrimBlanks(command);
        std::string masks = maskText;
        std::replace(masks.begin(), masks.end(), ';', ' ');
        std::replace(masks.begin(), masks.end(), ',', ' ');
        for (std::string& mask : FileMaskList(masks)) {
            // What is not a valid address mask counts as a file mask. A row left without masks
            // matches nothing, because any_of over an empty list is false.
            if (IsValidAddrMask(mask))
                row.AddrMasks.push_back(std::move(mask));
            else
                row.FileMasks.push_back(std::move(mask));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool SenderMatches(const TPostRow& row, const TFidoAddress& sender) {
    return std::any_of(row.AddrMasks.begin(), row.AddrMasks.end(),
                       [&](const std::string& mask) { return MatchAddrMask(sender, mask); });
}

bool NameMatches(const TPostRow& row, const std::string& name) {
    return std::any_of(row.FileMasks.begin(), row.FileMasks.end(),
                       [&](const std::string& mask) { return MatchWildcard(name, mask); });
}

void RunOnce(std::vector<std::string>& ran, const std::string& command, TAbstractLogger& logger) {
    if (command.empty() || std::find(ran.begin(), ran.end(), command) != ran.end()) return;
    // Noted before the start and whatever its outcome, so a true result of
    // RunImmediatePostProcessors means a command was attempted, not that it succeeded.
    ran.push_back(command);
    (void)AttToExec(command, logger);
}

} // namespace

bool RunImmediatePostProcessors(const std::string& fileName, const TFidoAddress& sender,
                                TAbstractLogger& logger) {
    std::vector<std::string> ran;
    for (const TPostRow& row : PostRows()) {
        if (!row.Command.starts_with('#')) continue;
        // The text after "#" is not trimmed again, so "#scan" and "# scan" count as two distinct
        // commands.
        if (SenderMatches(row, sender) || NameMatches(row, fileName))
            RunOnce(ran, row.Command.substr(1), logger);
    }
    return !ran.empty();
}

void RunDeferredPostProcessors(const std::vector<std::string>& names, const TFidoAddress& sender,
                               TAbstractLogger& logger) {
    if (names.empty()) return;
    std::vector<std::string> ran;
    for (const TPostRow& row : PostRows()) {
        // "#" rows ran for each file already; "&" rows route files and run nothing.
        if (row.Command.starts_with('&') || row.Command.starts_with('#')) continue;
        bool taken = SenderMatches(row, sender) ||
                     std::any_of(names.begin(), names.end(),
                                 [&](const std::string& n) { return NameMatches(row, n); });
        if (taken) RunOnce(ran, row.Command, logger);
    }
}
