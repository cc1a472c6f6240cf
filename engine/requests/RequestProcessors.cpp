/*
 * Runs the commands that an alias request names, one after another, and hands the files they leave
 * to the remote's flow lists. An entry may carry a file mask; it is scanned once the command has
 * ended, and its leading sign decides which of three lists takes the paths found. Those lists,
 * like the ones read from an SRIF response, end in QueueResponseLists, which drops what the
 * session already has and notes the temporary files for DeleteTemporaryFiles.
 */
#include "core/base/ErrorMsg.h"
#include "core/ftn/AdvNode.h"
#include "core/io/FindRec.h"
#include "core/text/Format.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "engine/external/ExtApps.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "engine/requests/FileRequests.h"
#include "engine/requests/RequestProcess.h"
#include "engine/traffic/SessionTraffic.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"

namespace {

// Walks backwards, so that freeing an entry does not move those still to be checked. The caller
// passes the same counter for all three lists, which spaces the log flushes over their sum.
void DropQueued(TRequestSession& s, TStringColl& names, int64_t& seen) {
    for (int64_t i = names.Count() - 1; i >= 0; --i) {
        if (++seen % LogFlushEvery == 0 && s.Line) s.Line->FlushLineLog();
        const std::string& name = names.StringAt(i);
        if (s.Traffic.SendQueue.IndexOfName(name) == -1 && s.Traffic.DoneList.IndexOfName(name) == -1)
            continue;
        s.Host.Log(4, Format(" already attached %s - skipping", name));
        // Freed only after the log line, since the name refers into the list.
        names.FreeAt(i);
    }
}

void AddToFlow(TRequestSession& s, const TStringColl& names, uint8_t action, int32_t code) {
    if (names.Count() == 0) return;
    if (TOutbound* outbound = s.Host.Outbound())
        (void)outbound->AddToFlowList(s.Host.RemoteMain(), names, action, code);
    s.Host.LogThreadError();
}

// Cuts the sign off the mask, so that a plain path is left to scan: "-/tmp/a*" selects the
// temporary list and becomes "/tmp/a*". A mask without a sign is treated like one with '='.
TStringColl& ListOfMask(std::string& mask, TStringColl& deleteAfter, TStringColl& keep,
                        TStringColl& temporary) {
    switch (mask[0]) {
    case '+':
        mask.erase(0, 1);
        return keep;
    case '-':
        mask.erase(0, 1);
        return temporary;
    case '=':
        mask.erase(0, 1);
        return deleteAfter;
    default:
        return deleteAfter;
    }
}

void ScanResponseMask(TRequestSession& s, std::string mask) {
    TStringColl deleteAfter, keep, temporary;
    TStringColl& list = ListOfMask(mask, deleteAfter, keep, temporary);
    s.Host.Log(4, Format("Scanning \"%s\"", mask));
    std::string dir, name, ext;
    SplitPath(mask, dir, name, ext);
    TFindRec rec;
    // Attributes 0: directories and hidden files are not found.
    for (bool found = FindFirstRec(mask, 0, rec); found; found = FindNextRec(rec)) {
        const std::string path = dir + rec.Name;
        s.Host.Log(4, Format("Attached \"%s\"", path));
        list.Add(path);
    }
    FindCloseRec(rec);
    QueueResponseLists(s, deleteAfter, keep, temporary);
}

} // namespace

void RunRequestProcessors(TRequestSession& s, const TStringColl& processors) {
    for (int64_t i = 0; i < processors.Count(); ++i) {
        std::string entry = processors.StringAt(i);
        const size_t caret = entry.find('^');
        const std::string command = TrimBlanks(entry.substr(0, caret));
        const std::string mask =
            caret == std::string::npos ? std::string() : TrimBlanks(entry.substr(caret + 1));
        TAdvNode node;
        node.Name = s.Facts.Site;
        node.Sysop = s.Facts.Sysop;
        node.Location = s.Facts.Location;
        node.Addr = s.Host.RemoteMain();
        TProcessInformation process;
        if (RunExternalApp(s.Line, s.Host.Logger(), "SRP", false, nullptr, process, command, &node,
                           nullptr)) {
            RunRequestProcess(s, process);
        } else {
            s.Host.LogThreadError();
            s.Host.Log(0, "Error starting SRP");
        }
        // Done even when the command did not start, so files already matching the mask are queued
        // all the same.
        if (!mask.empty()) ScanResponseMask(s, mask);
    }
}

// Temporary names are recorded only after the duplicates are dropped, so a path the session
// already had is not added to the deletion list by this call.
void QueueResponseLists(TRequestSession& s, TStringColl& deleteAfter, TStringColl& keep,
                        TStringColl& temporary) {
    int64_t seen = 0;
    for (TStringColl* list : {&deleteAfter, &keep, &temporary}) DropQueued(s, *list, seen);
    AddToFlow(s, deleteAfter, OutActKill, OutHoldFlo);
    AddToFlow(s, keep, OutActNone, OutRequestFlo);
    AddToFlow(s, temporary, OutActKill, OutNormalFlo);
    for (int64_t i = 0; i < temporary.Count(); ++i) s.TemporaryFiles.Add(temporary.StringAt(i));
}

void DeleteTemporaryFiles(TTrafficHost& host, TStringColl& files) {
    TOutbound* outbound = host.Outbound();
    for (int64_t i = 0; i < files.Count(); ++i) {
        const std::string& name = files.StringAt(i);
        // The code must stay the one QueueResponseLists files temporary answers under, or the
        // entry would be looked for in the wrong flow list.
        if (outbound) (void)outbound->UnlinkFromFlowList(host.RemoteMain(), name, OutNormalFlo);
        host.Log(4, Format("Deleting ERP \"%s\"", name));
        // A missing file is no error: an answer queued with OutActKill may be gone by now.
        if (!plat::RemoveFile(name) && plat::LastError() != plat::ErrorFileNotFound)
            host.Log(0, FormatSysError(name, plat::LastError()));
    }
    files.FreeAll();
}
