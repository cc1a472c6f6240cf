/*
 * Builds the path of a line's flag file, keeps one shared lock file alive by counting its holders,
 * and clears flag files from the TCP/IP directory.
 */
#include "engine/line/StateFiles.h"

#include <mutex>
#include <vector>

#include "config/flags/LineFlags.h"
#include "core/io/Dirs.h"
#include "core/io/FindRec.h"
#include "core/text/PathUtil.h"
#include "engine/Mailer.h"
#include "platform/DirectoryCalls.h"
#include "platform/FileMoves.h"

namespace {

std::mutex currentIpLock;
int currentIpHolders = 0;
std::unique_ptr<TLockFile> currentIpFile;

constexpr const char* IpLineFlagDir = "active.TCP";

} // namespace

std::string ActiveFlagPath(const std::string& flagsDir, const std::string& lineName, bool dialup) {
    if (dialup) return MakeFullPath(flagsDir, LineFlagName("active.", lineName));
    return MakeFullPath(flagsDir, "active." + lineName);
}

TCurrentIpHold::TCurrentIpHold(const std::string& flagsDir, bool simple) {
    std::lock_guard lock(currentIpLock);
    // Only the first holder's arguments count: later ones join the file that is already there,
    // whatever directory or simple value they pass, until the count is back at 0.
    if (currentIpHolders++ == 0)
        currentIpFile = std::make_unique<TLockFile>(MakeFullPath(flagsDir, "current.ip"), simple);
}

TCurrentIpHold::~TCurrentIpHold() {
    std::lock_guard lock(currentIpLock);
    if (--currentIpHolders == 0) currentIpFile.reset();
}

int CurrentIpHolders() {
    std::lock_guard lock(currentIpLock);
    return currentIpHolders;
}

void ClearIpLineStateFiles(const std::string& flagsDir) {
    std::string dir = MakeFullPath(flagsDir, IpLineFlagDir);
    if (DirectoryState(dir) != 1) return;
    TFindRec rec;
    std::vector<std::string> names;
    // The names are collected and the search closed before anything is removed, so the deletions
    // cannot disturb the running search. A removal that fails is ignored and the rest still goes
    // on.
    if (FindFirstRec(MakeFullPath(dir, "IP *"), 0, rec)) {
        do names.push_back(rec.Name);
        while (FindNextRec(rec));
        FindCloseRec(rec);
    }
    for (const std::string& name : names) (void)plat::RemoveFile(MakeFullPath(dir, name));
    (void)plat::RemoveDirectory(dir);
}
