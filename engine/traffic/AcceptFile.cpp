// Whether a file the remote offers is taken, and where its bytes go while it arrives.

#include <algorithm>
#include <mutex>

#include "config/inbound/BadWazoo.h"
#include "config/inbound/InboundDir.h"
#include "config/inbound/MoveSafe.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/io/Dirs.h"
#include "core/io/FileStreams.h"
#include "core/io/Files.h"
#include "core/io/MemStreams.h"
#include "core/io/WriteBehindStream.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/PathUtil.h"
#include "core/text/StrUtil.h"
#include "core/threads/Thread.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/OutStatus.h"
#include "engine/traffic/SessionTraffic.h"
#include "engine/traffic/TrafficText.h"
#include "platform/DiskSpace.h"
#include "platform/FileMoves.h"
#include "protocols/RemoteText.h"

namespace {

// Counted from zero, so this is the fourth character of FileAskFlags.
constexpr size_t DelayTicAfterSkipFlag = 3;

// A string too short to hold the flag counts as not set.
bool AskFlagSet(size_t index) {
    const std::string& flags = MemVorIni()->FileAskFlags;
    return flags.size() > index && flags[index] == '1';
}

// Rejects path separators, wildcards and control characters. An empty name passes, but Decide does
// not ask about one and handles it later.
bool ValidName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Compared as unsigned, because where char is signed a byte from 128 up would be negative
        // and count as a control character.
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u == 127 || c == '*' || c == '/' || c == ':' || c == '?' || c == '\\';
    });
}

// The free bytes of the file system under dir, or of the nearest directory above it that
// exists; -1 when unknown.
int64_t FreeBytesUnder(std::string dir) {
    while (!dir.empty()) {
        int64_t free = plat::FreeDiskBytes(dir);
        if (free >= 0) return free;
        std::string parent, name, ext;
        SplitPath(StripBackslash(dir), parent, name, ext);
        // At the root the parent equals the directory itself; without this test the loop would not
        // end.
        if (parent.empty() || StripBackslash(parent) == StripBackslash(dir)) break;
        dir = StripBackslash(parent);
    }
    return -1;
}

} // namespace

// Gets the answer from Decide, then logs it and prepares the batch. On Accept, Decide or
// DecideStore has already set rx.Stream and rx.StreamKind.
TAcceptAnswer TSessionTraffic::AcceptFile(TBaseProtocol& protocol) {
    TBatch& rx = *protocol.RxBatch;
    // Held until the return, so that finding a partial file's entry, testing its InUse and setting
    // it are one step for every thread that takes this lock. Without a list there is nothing to
    // lock.
    std::unique_lock<std::recursive_mutex> lock;
    if (TBWZColl* list = BWZList()) lock = list->Locked();
    // Both are reset before the decision: a file that is refused or kept in memory must not
    // inherit the previous file's target, and a nonzero offset then means a resume.
    receiveTarget_.clear();
    rx.RestartOffset = 0;
    TAcceptAnswer answer = Decide(rx);
    const std::string shown = EscapeRemoteText(rx.FileName);
    switch (answer) {
    case TAcceptAnswer::Refuse:
        host_.Log(4, Format("Refusing '%s'", shown));
        break;
    case TAcceptAnswer::Delay:
        host_.Log(4, Format("Delaying '%s'", shown));
        // Done after the decision, so it covers a Delay from whichever check gave it.
        if (Remote.Flags & RemoteBinkPlus) {
            host_.Log(3, "Remote mailer doesn't support Delay File Capability - disconnecting");
            answer = TAcceptAnswer::Disconnect;
        }
        break;
    case TAcceptAnswer::Accept:
        host_.Log(4, Format("Receiving '%s' (%sb)", shown, IntToStrSep(rx.Size)));
        // For a resumed file with 40000 bytes stored, the position starts at 40000 and the stream
        // is moved there, so that new bytes follow the old ones.
        rx.Position = rx.RestartOffset;
        if (rx.RestartOffset != 0) {
            host_.Log(4, Format("Receiving from offset %s", IntToStrSep(rx.RestartOffset)));
            (void)rx.Stream->Seek(rx.RestartOffset, TSeekOrigin::Begin);
        }
        rx.StartTime = host_.Now();
        host_.MarkDisplayChanged();
        break;
    case TAcceptAnswer::Disconnect:
        break;
    }
    return answer;
}

// Runs the checks in order, and the first that settles the answer ends them. Nothing is created on
// disk until DecideStore, which is reached when no check has objected and the file is not one of
// those kept in memory.
TAcceptAnswer TSessionTraffic::Decide(TBatch& rx) {
    std::string name = TrimBlanks(rx.FileName);
    if (name != rx.FileName) {
        host_.Log(3,
                  Format("'%s' contains invalid characters around - trimmed", EscapeRemoteText(rx.FileName)));
        // Written back so that the later steps, and AcceptFile's log lines, use the trimmed name.
        rx.FileName = name;
    }
    const std::string shown = EscapeRemoteText(name);
    if (!name.empty() && !ValidName(name)) {
        host_.Log(0, "Invalid file name");
        return TAcceptAnswer::Refuse;
    }
    // The remote may send it again once it is offered under a name this system can keep.
    if (BWZStoredName(name).size() > MaxBatchNameLength) {
        host_.Log(3, Format("'%s' is too long a name to be stored here", shown));
        return TAcceptAnswer::Delay;
    }
    // When both marks are set, refusing wins over delaying. A file that is not a .TIC clears the
    // marks and goes on to the checks below.
    if (SkipNextTic || RejectNextTic) {
        // Whatever the next file is, the marks are used up by it.
        const bool refuse = RejectNextTic.exchange(false);
        SkipNextTic = false;
        if (UpperCase(name).ends_with(".TIC")) return refuse ? TAcceptAnswer::Refuse : TAcceptAnswer::Delay;
    }
    const std::shared_ptr<const TMemVorIni> ini = MemVorIni();
    if (ini->FreeSpaceLimit > 0) {
        const int64_t free = FreeBytesUnder(ExpandHomePath(ini->SecureInbound));
        // The limit is in units of 1048576 bytes, left over after the file: with 105 free, a file
        // of 10 and a limit of 100, 95 remain and the file is delayed. Unknown free space (-1)
        // gives zero or less, so it delays the file too.
        if ((free - static_cast<int64_t>(rx.Size)) / 1048576 < ini->FreeSpaceLimit) {
            host_.Log(3, "Not sufficient disk space. File '" + shown + "' (" + IntToStrSep(rx.Size) + ")" +
                             " delayed.");
            // Makes the next call delay a .TIC that follows this file.
            if (AskFlagSet(DelayTicAfterSkipFlag)) SkipNextTic = true;
            return TAcceptAnswer::Delay;
        }
    }
    if (name.empty()) {
        host_.Log(3, "File with empty name skiped. You can fix this bug at the remote and retry.");
        return TAcceptAnswer::Delay;
    }
    // The required and the forbidden masks both apply: a file that matches a required mask can
    // still be delayed by a forbidden one below. An empty result from MatchingMask means no match.
    if (std::optional<std::string> text = host_.AtomText(AtomAcceptFilesRequired)) {
        const std::string mask = MatchingMask(name, FileMaskList(*text));
        if (mask.empty()) {
            host_.Log(3, Format("\"%s\" will be accepted later, reason is \"%s\" required", shown, *text));
            return TAcceptAnswer::Delay;
        }
        host_.Log(4, Format("\"%s\" matches \"%s\"", shown, mask));
    }
    if (std::optional<std::string> text = host_.AtomText(AtomAcceptFilesForbidden)) {
        const std::string mask = MatchingMask(name, FileMaskList(*text));
        if (!mask.empty()) {
            host_.Log(3, Format("\"%s\" will be accepted later, reason is \"%s\" forbidden, matched \"%s\"",
                                shown, *text, mask));
            return TAcceptAnswer::Delay;
        }
    }
    const std::string ext = UpperExtension(name);
    // While the remote's info is still required, a .PKT of 60 or 61 bytes is read into memory. A
    // shorter .PKT or any other file is delayed, and a .PKT from 62 bytes up goes on as an
    // ordinary file.
    if (Remote.Fts1InfoRequired) {
        if (ext == ".PKT" && (rx.Size == 60 || rx.Size == 61)) {
            rx.Stream = std::make_unique<TxMemoryStream>();
            rx.StreamKind = StreamRemoteInfoInMemory;
            return TAcceptAnswer::Accept;
        }
        if (ext != ".PKT" || rx.Size < 62) {
            host_.Log(3, "FTS-0001 remote info requred");
            return TAcceptAnswer::Delay;
        }
    }
    if (ext == ".REQ") {
        // One queued file with the request code turns requests off, and nothing in this function
        // turns them on again.
        if (RequestsAcceptable)
            for (int64_t i = 0; i < SendQueue.Count(); ++i)
                if (SendQueue.File(i)->Code == OutRequestFlo) RequestsAcceptable = false;
        if (rx.Size > MaxRequestFileSize) {
            host_.Log(3, Format("Size of \"%s\" is too large (%s) - refusing", shown, IntToStrSep(rx.Size)));
            RequestHandled = true;
            return TAcceptAnswer::Refuse;
        }
        // The file is still accepted into memory; RequestsRefused records that it is not to be
        // served.
        if (!RequestsAcceptable || host_.Outgoing()) {
            host_.Log(3, "Requests are not acceptable");
            RequestsRefused = true;
        }
        rx.Stream = std::make_unique<TxMemoryStream>();
        rx.StreamKind = StreamRequestInMemory;
        return TAcceptAnswer::Accept;
    }
    return DecideStore(rx, name);
}

// Looks first for the finished file in the inbound, then for a partial one to resume, and
// otherwise starts a new entry. Refuse here means the bytes are already present; Delay means they
// cannot be taken now.
TAcceptAnswer TSessionTraffic::DecideStore(TBatch& rx, const std::string& name) {
    const std::string shown = EscapeRemoteText(name);
    const TFidoAddress remote = host_.RemoteMain();
    const std::string stored = BWZStoredName(name);
    TInboundTarget inbound = GetInboundDir(remote, stored, Remote.Secure);
    if (!CreateDirPath(inbound.Dir)) {
        host_.LogThreadError();
        return TAcceptAnswer::Delay;
    }
    receiveTarget_ = MakeFullPath(inbound.Dir, stored);
    // Size and time must both match; a file of the same name that differs in either does not stop
    // the receive.
    TFileInfo have;
    if (GetFileInfo(receiveTarget_, have, false) && have.Size == rx.Size && have.Time == rx.FileTime)
        return TAcceptAnswer::Refuse;
    const auto size = static_cast<int32_t>(rx.Size);
    const auto time = static_cast<int32_t>(rx.FileTime);
    if (TBWZRec* found = FindBWZRec(name, size, time, remote, host_.RemoteAddrs(), Remote.Secure)) {
        const std::string data = BWZDataFileName(*found);
        // Another receive has this entry, and two writers on one data file would mix their bytes.
        if (found->InUse) {
            host_.Log(4, Format("Already processing '%s'", data));
            return TAcceptAnswer::Delay;
        }
        std::unique_ptr<TDosStream> stream = OpenFileStream(data, FmRead | FmWrite | FmExisting);
        if (stream) {
            const int64_t length = stream->GetSize();
            if (length == rx.Size) return TAcceptAnswer::Refuse;
            // Resuming needs the real length to equal the recorded one. For an offer of 100000
            // bytes with 40000 recorded, a length of 40000 resumes there, 100000 is refused as
            // complete, and 39000 deletes the data and starts over.
            if (length == found->Received) {
                found->InUse = true;
                entry_ = found;
                rx.RestartOffset = static_cast<uint32_t>(length);
                rx.StreamKind = StreamResumedPartial;
                rx.Stream = std::make_unique<TWriteBehindStream>(std::move(stream));
                return TAcceptAnswer::Accept;
            }
            host_.Log(4, Format("Complete File Size/Time: Saved[%s/%d], Got[%s/%d]", IntToStrSep(found->Size),
                                found->Time, IntToStrSep(rx.Size), rx.FileTime));
            host_.Log(4, Format("BadWaZOO Size Real: %s, Listed: %s", IntToStrSep(length),
                                IntToStrSep(found->Received)));
            // Closed before the removal, because Windows may not delete a file that is still open.
            stream.reset();
            host_.Log(4, Format("Deleting invalid '%s'", data));
            (void)plat::RemoveFile(data);
        } else {
            host_.Log(3, Format("Can't open '%s'", data));
        }
        // Reached after a mismatch and after a failed open alike; found must not be used past this
        // point, and a new entry replaces it.
        DeleteBWZRec(found);
    }
    TBWZRec* added = AddBWZRec(name, size, time, remote, Remote.Secure);
    added->InUse = true;
    std::unique_ptr<TDosStream> stream = OpenFileStreamMkDir(BWZDataFileName(*added), FmWrite | FmCreate);
    if (!stream) {
        SetSysErrorMsg(BWZDataFileName(*added));
        host_.LogThreadError();
        // Takes the entry back, so that no entry marked InUse stays behind without a data file.
        DeleteBWZRec(added);
        return TAcceptAnswer::Delay;
    }
    entry_ = added;
    // Written at once: a program that dies during the receive finds the entry and its bytes at
    // the next start (the list lock is held since AcceptFile).
    if (TBWZColl* list = BWZList(); list && !list->Update()) host_.LogThreadError();
    rx.StreamKind = StreamNewPartial;
    // The protocols hand their blocks over one by one; the file gets them in large writes.
    rx.Stream = std::make_unique<TWriteBehindStream>(std::move(stream));
    return TAcceptAnswer::Accept;
}
