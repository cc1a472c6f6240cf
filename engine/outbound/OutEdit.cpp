// Edits of the outbound: moving flow-list lines and packets between flavours and nodes,
// attaching files, purging empty lists and deleting what was sent. A flow list is replaced whole
// or has a sent file's lines marked in place (see FlowLists.h), and never while another program
// or session holds the node.

#include <unordered_set>

#include "core/base/Lcg.h"
#include "core/ftn/PktHeader.h"
#include "core/io/Dirs.h"
#include "core/io/Files.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/threads/Thread.h"
#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"
#include "platform/NoCaseNames.h"
#include "platform/StoredFiles.h"

namespace {

// Random packet names are drawn until one is free; so many taken in a row means something else
// is wrong.
constexpr int PacketNameTries = 64;

std::unordered_set<std::string> UpperNames(const TStringColl& names) {
    std::unordered_set<std::string> set;
    for (int64_t i = 0; i < names.Count(); ++i) set.insert(UpperCase(names.StringAt(i)));
    return set;
}

std::string DirOf(const std::string& path) {
    std::string dir, name, ext;
    SplitPath(path, dir, name, ext);
    return StripBackslash(dir);
}

bool TruncateFile(const std::string& name) {
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::TruncateExisting;
    plat::File file = plat::OpenFile(name, request);
    if (!file) {
        SetSysErrorMsg(name);
        return false;
    }
    return file.Close();
}

bool HasLiveLine(std::vector<std::string> lines) {
    for (std::string& line : lines) {
        ParseFlowLine(line);
        if (!line.empty()) return true;
    }
    return false;
}

bool RemoveOrReport(const std::string& path) {
    if (plat::RemoveFile(path)) return true;
    SetSysErrorMsg(path);
    return false;
}

} // namespace

bool TOutbound::DeleteSentFile(const std::string& name) {
    if (!plat::RemoveFile(name)) {
        SetSysErrorMsg(name);
        return false;
    }
    // Inside the root or a zone directory beside it, the directories it leaves empty go too.
    std::string parent, rootName, rootExt;
    SplitPath(settings_.Paths.Root, parent, rootName, rootExt);
    if (name.size() <= parent.size() ||
        !plat::SameNameNoCase(std::string_view(name).substr(0, parent.size()), parent))
        return true;
    size_t slash = name.find('/', parent.size());
    if (slash == std::string::npos) return true;
    std::string top = name.substr(parent.size(), slash - parent.size());
    if (plat::SameNameNoCase(top, rootName + rootExt) || ZoneOfOutboundDir(rootName, top))
        RemoveEmptyDirs(DirOf(name), name.substr(0, slash));
    return true;
}

bool TOutbound::MoveFlowLines(const TMoveRequest& request, const std::string& src, const std::string* dst) {
    std::vector<std::string> srcLines, dstLines;
    bool missing = false;
    if (!ReadFlowList(src, srcLines, missing)) return false;
    if (dst && !ReadFlowList(*dst, dstLines, missing) && !missing) return false;
    ClearErrorMsg();

    std::unordered_set<std::string> wanted = UpperNames(*request.Names);
    std::vector<std::string> moved;
    std::vector<std::string> kept;
    bool removed = false;
    // From the last line to the first, as the lists were always walked; the lines that move keep
    // the source's order.
    for (size_t i = srcLines.size(); i-- > 0;) {
        std::string line = srcLines[i];
        uint8_t action = ParseFlowLine(line);
        std::string resolved = line.empty() ? std::string() : ResolveFlowName(settings_.Paths.Root, line);
        if (line.empty() || !wanted.contains(UpperCase(resolved))) {
            kept.push_back(srcLines[i]);
            continue;
        }
        if (dst) moved.insert(moved.begin(), srcLines[i]);
        if (request.Purge && plat::NameExists(resolved)) {
            kept.push_back(srcLines[i]);
            continue;
        }
        removed = true;
        if (request.HardCore) {
            if (action == OutActKill) (void)DeleteSentFile(resolved);
            if (action == OutActTrunc) (void)TruncateFile(resolved);
        }
    }
    std::reverse(kept.begin(), kept.end());

    // The destination first: a crash in between leaves a line in both lists, never in none.
    if (dst && !moved.empty()) {
        dstLines.insert(dstLines.end(), moved.begin(), moved.end());
        if (!WriteFlowList(*dst, dstLines)) return false;
    }
    bool result = true;
    if (removed && !WriteFlowList(src, kept)) result = false;
    bool mayDrop = request.Purge || request.DropEmpty || request.HardCore || dst;
    if (result && mayDrop && (kept.empty() || !HasLiveLine(kept))) {
        if (!RemoveOrReport(src))
            result = false;
        else
            RemoveEmptyDirs(DirOf(src), settings_.Paths.Root);
    }
    MarkDirty();
    return result;
}

bool TOutbound::MovePacket(const std::string& src, const std::string& dst) {
    std::string dir = DirOf(src) + "/";
    const char* ext = PktHeaderKind(src) == TPktHeaderKind::Type2000 ? ".P2K" : ".PKT";
    std::string target;
    for (int attempt = 0; attempt < PacketNameTries && target.empty(); ++attempt) {
        std::string name = dir + HexStr8(LcgNext()) + ext;
        // A name taken in another case is taken as well.
        if (ExistingOutboundPath(settings_.Paths, name) != name ||
            plat::NameExists(LowerCaseOutboundName(name)))
            continue;
        if (plat::MoveNoReplace(src, name)) {
            target = name;
            break;
        }
        if (plat::LastError() != plat::ErrorAlreadyExists && plat::LastError() != plat::ErrorFileExists) {
            SetSysErrorMsg(src + " -> " + name);
            return false;
        }
    }
    if (target.empty()) {
        SetErrorMsg(Format("%s: no free packet name in %s", src, dir));
        return false;
    }
    std::vector<std::string> lines;
    bool missing = false;
    if (ReadFlowList(dst, lines, missing) || missing) {
        lines.push_back("^" + target);
        if (WriteFlowList(dst, lines)) return true;
    }
    // The list cannot name it: the packet goes back where it was, so that nothing is lost.
    std::string error = GetErrorMsg();
    if (!plat::MoveNoReplace(target, src))
        SetSysErrorMsg(target + " -> " + src);
    else
        SetErrorMsg(error);
    return false;
}

bool TOutbound::MoveSingleFile(const TMoveRequest& request, const std::string& src, const std::string* dst) {
    if (request.Purge) return true;
    if (request.Names->Count() > 1)
        GlobalFail("TOutBound.MoveFiles CollCount(AFNames) = %d", request.Names->Count());
    if (!dst) {
        if (!request.HardCore) return true;
        MarkDirty();
        return RemoveOrReport(src);
    }
    MarkDirty();
    if (IsPacketCode(request.SrcStat)) return MovePacket(src, *dst);
    if (request.SrcStat != OutRequest) GlobalFail("TOutBound.MoveFiles SrcStat^ ??");
    std::vector<std::string> srcLines, dstLines;
    bool missing = false;
    if (!ReadFlowList(src, srcLines, missing)) return false;
    if (!ReadFlowList(*dst, dstLines, missing) && !missing) return false;
    dstLines.insert(dstLines.end(), srcLines.begin(), srcLines.end());
    if (!WriteFlowList(*dst, dstLines)) return false;
    (void)RemoveOrReport(src);
    return true;
}

bool TOutbound::MoveFiles(const TMoveRequest& request) {
    ClearErrorMsg();
    if (!request.Names || request.Names->Count() == 0) return false;
    std::string src =
        ExistingOutboundPath(settings_.Paths, OutboundFileName(request.SrcAddr, request.SrcStat));
    std::optional<std::string> dst;
    bool withDst = request.DstStat >= 0;
    if (withDst) {
        if (request.HardCore || request.Purge) GlobalFail("TOutBound.MoveFiles, HardCore / Purge");
        const TFidoAddress& dstAddr = request.DstAddr ? *request.DstAddr : request.SrcAddr;
        bool sameAddr = dstAddr == request.SrcAddr;
        if (sameAddr && (request.SrcStat == OutRequestFlo || request.SrcStat == OutRequest ||
                         request.SrcStat == request.DstStat))
            return true;
        int32_t code = request.DstStat;
        if (request.SrcStat == OutRequest)
            code = OutRequest;
        else if (IsPacketCode(code))
            code += OutCrashFlo - OutCrashPkt;
        else if (!IsFlowCode(code))
            GlobalFail("TOutBound.MoveFiles, DstStat^ ??");
        if (!sameAddr && !FlowListsFree(dstAddr)) return false;
        dst = ExistingOutboundPath(settings_.Paths, OutboundFileName(dstAddr, code));
    }
    if (!FlowListsFree(request.SrcAddr)) return false;
    if (IsFlowCode(request.SrcStat)) return MoveFlowLines(request, src, dst ? &*dst : nullptr);
    return MoveSingleFile(request, src, dst ? &*dst : nullptr);
}

bool TOutbound::UnlinkFromFlowList(const TFidoAddress& addr, const std::string& name, int32_t flowCode) {
    if (!IsFlowCode(flowCode)) return false;
    ClearErrorMsg();
    if (!FlowListsFree(addr)) return false;
    // A session unlinks every file it has sent: its line is marked sent where it stands instead of
    // the list being rewritten, which cost a copy and a sync of the whole list for every file of
    // a long list. The purge at the session's end drops a list without live lines.
    const std::string path = ExistingOutboundPath(settings_.Paths, OutboundFileName(addr, flowCode));
    const std::string wanted = UpperCase(name);
    const std::string_view base = std::string_view(wanted).substr(wanted.find_last_of('/') + 1);
    auto names = [&](const std::string& line) {
        return UpperCase(ResolveFlowName(settings_.Paths.Root, line)) == wanted;
    };
    bool marked = false;
    bool missing = false;
    if (!MarkFlowLinesSent(path, base, names, marked, missing)) return false;
    MarkDirty();
    return true;
}

bool TOutbound::ChangeFileFlavour(const TFidoAddress& addr, const std::string& name, int32_t srcCode,
                                  int32_t dstCode) {
    TStringColl names;
    names.Add(name);
    TMoveRequest request;
    request.Names = &names;
    request.SrcAddr = addr;
    request.DstAddr = &addr;
    request.SrcStat = srcCode;
    request.DstStat = dstCode;
    return MoveFiles(request);
}

bool TOutbound::AddToFlowList(const TFidoAddress& addr, const TStringColl& names, uint8_t action,
                              int32_t flowCode) {
    ClearErrorMsg();
    if (names.Count() == 0) return false;
    if (!FlowListsFree(addr)) return false;
    std::string path = ExistingOutboundPath(settings_.Paths, OutboundFileName(addr, flowCode));
    std::vector<std::string> lines;
    bool missing = false;
    if (!ReadFlowList(path, lines, missing) && !missing) return false;
    ClearErrorMsg();
    std::unordered_set<std::string> present;
    for (const std::string& raw : lines) {
        std::string line = raw;
        ParseFlowLine(line);
        if (!line.empty()) present.insert(UpperCase(ResolveFlowName(settings_.Paths.Root, line)));
    }
    bool appended = false;
    for (int64_t i = 0; i < names.Count(); ++i) {
        const std::string& name = names.StringAt(i);
        if (present.contains(UpperCase(name))) continue;
        lines.push_back(std::string(FlowLinePrefix(action)) + name);
        appended = true;
    }
    if (appended && !WriteFlowList(path, lines)) return false;
    MarkDirty();
    return true;
}

void TOutbound::PurgeFlowLists(const TFidoAddress& addr, bool deleteRequest) {
    if (!FlowListsFree(addr)) return;
    // Most of the flavours are absent, and an absent name costs a listing of the outbound root,
    // which holds every node's files: one listing serves the whole purge.
    plat::NoCaseNames names;
    for (int32_t code = OutCrashFlo; code <= OutRequestFlo; ++code) {
        std::optional<std::string> path = FindOutboundFile(settings_.Paths, addr, code, &names);
        if (path && FlowListIsEmpty(*path)) (void)RemoveOrReport(*path);
    }
    if (deleteRequest)
        if (std::optional<std::string> req = FindOutboundFile(settings_.Paths, addr, OutRequest, &names))
            (void)RemoveOrReport(*req);
    RemoveEmptyDirs(DirOf(ExistingOutboundPath(settings_.Paths, OutboundFileName(addr, OutOther), &names)),
                    settings_.Paths.Root);
    MarkDirty();
}
