// What becomes of a file once the protocol is done receiving it.

#include <mutex>

#include "config/inbound/BadWazoo.h"
#include "config/inbound/MoveSafe.h"
#include "core/io/MemStreams.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "engine/traffic/CommonLog.h"
#include "engine/traffic/PostProcessors.h"
#include "engine/traffic/SessionTraffic.h"
#include "engine/traffic/TrafficText.h"
#include "platform/FileMoves.h"
#include "protocols/RemoteText.h"

namespace {

// Either CR or LF ends a line and empty lines are dropped, so "A\r\n\r\nB" gives "A" and "B"; the
// last line needs no terminator.
std::vector<std::string> RequestLines(TxMemoryStream& stream) {
    std::vector<std::string> lines;
    std::string line;
    const auto* data = reinterpret_cast<const char*>(stream.Data());
    for (int64_t i = 0; i < stream.Size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace

// Clearing entry_ after the delete keeps later code from using a freed record; a second call does
// nothing.
void TSessionTraffic::DropEntry() {
    if (entry_) DeleteBWZRec(entry_);
    entry_ = nullptr;
}

// Called with *entry_, so the reference is dead once DropEntry has run.
void TSessionTraffic::PlaceReceived(TBWZRec& entry, const std::string& cps) {
    std::string target;
    bool replaced = false;
    const std::string data = BWZDataFileName(entry);
    if (!MoveToInbound(entry, target, replaced)) {
        host_.LogThreadError();
        host_.Log(4, Format("%sReceived/queued '%s'", cps, data));
        // The move failed, so the record stays in the store, no longer in use, and only the
        // session's pointer to it is given up.
        entry.InUse = false;
        entry_ = nullptr;
        return;
    }
    if (replaced) host_.Log(3, Format("'%s' is overwritten", target));
    host_.Log(4, Format("%sReceived '%s'", cps, target));
    const std::string name = FileNameOf(target);
    // The sender is copied out because DropEntry frees the record that holds it.
    const TFidoAddress sender = entry.Addr;
    DropEntry();
    // Names that were not handled at once wait in DeferredNames for the end of the session.
    if (!RunImmediatePostProcessors(name, sender, host_.Logger())) DeferredNames.push_back(name);
}

// Sorts the result by size first: a stream of exactly rx.Size bytes is complete unless it was
// refused. Anything else is a partial, which is either kept in the store or deleted. Whatever the
// outcome, the batch ends up cleared.
void TSessionTraffic::FinishRece(TBaseProtocol& protocol, TReceiveDisposition result) {
    TBatch& rx = *protocol.RxBatch;
    // Starts out owning nothing and stays that way when there is no list; otherwise the list is
    // locked until the method returns. The mutex is recursive, so this thread may lock it again in
    // the calls below.
    std::unique_lock<std::recursive_mutex> lock;
    if (TBWZColl* list = BWZList()) lock = list->Locked();
    if (result == TReceiveDisposition::WriteError) host_.LogThreadError();
    const int64_t length = rx.Stream ? rx.Stream->GetSize() : 0;
    const auto received = static_cast<uint32_t>(length < 0 ? 0 : length);
    // Only bytes of this session count: 5000 received after a restart at 3000 gives 2000. A stream
    // shorter than the offset gives 0 instead of wrapping round.
    const uint32_t moved = received > rx.RestartOffset ? received - rx.RestartOffset : 0;
    const std::string cps = CpsText(rx, moved);
    const std::string shown = EscapeRemoteText(rx.FileName);
    // Taking the stream out of the batch lets each branch destroy it at the right moment, before
    // the data file is moved or removed.
    std::unique_ptr<TxStream> stream = std::move(rx.Stream);
    const bool memory = rx.StreamKind == StreamRequestInMemory || rx.StreamKind == StreamRemoteInfoInMemory;
    bool discard = false;
    if (result == TReceiveDisposition::Refused) {
        host_.Log(4, "Receiving file was rejected by local operator");
        discard = true;
    } else if (result == TReceiveDisposition::Skipped) {
        // Unlike a refusal this does not set discard, so what has arrived may still be kept as a
        // partial.
        host_.Log(4, "Receiving file was skipped by local operator");
    }
    if (!discard && stream && received == rx.Size) {
        switch (rx.StreamKind) {
        case StreamNewPartial:
        case StreamResumedPartial:
            ++FilesReceived;
            if (entry_) {
                entry_->Received = static_cast<int32_t>(received);
                CommonLog().Log(host_.RemoteMain(), receiveTarget_, RemoteMailer, received,
                                CommonLogReceived);
                stream.reset();
                PlaceReceived(*entry_, cps);
            }
            break;
        case StreamRequestInMemory:
            // When requests are refused, a complete request is dropped here and RequestHandled
            // stays as it was.
            if (!RequestsRefused) {
                host_.AnswerRequests(RequestLines(static_cast<TxMemoryStream&>(*stream)));
                RequestHandled = true;
                if (host_.SessionType() == SessionTypeBinkP && protocol.NoTxFile())
                    BuildOutgoingSet(&protocol);
            }
            break;
        case StreamRemoteInfoInMemory:
            break;
        default:
            GlobalFail("TMailerThread.FinishRece P.R.D.StreamType");
        }
    } else if (memory) {
        // A partial held in memory has no data file or store record to keep, so it just goes.
        stream.reset();
    } else if (entry_) {
        const std::string data = BWZDataFileName(*entry_);
        // A partial survives only if it was not refused, the session is not FTS-1, it is larger
        // than MinPartialKeep and it is not a .PKT or .P2K file.
        const bool keep = !discard && host_.SessionType() != SessionTypeFts1 && received > MinPartialKeep &&
                          UpperExtension(rx.FileName) != ".PKT" && UpperExtension(rx.FileName) != ".P2K";
        stream.reset();
        if (keep) {
            host_.Log(3, Format("%sPart of '%s' (%sb) is temporarily stored as '%s'", cps, shown,
                                IntToStrSep(received), data));
            entry_->Received = static_cast<int32_t>(received);
            entry_->InUse = false;
            // Gives up the pointer without DropEntry, so the record and its data file remain in
            // the store.
            entry_ = nullptr;
        } else {
            host_.Log(3, Format("%sFailed to receive '%s', deleting '%s'", cps, shown, data));
            (void)plat::RemoveFile(data);
            DropEntry();
        }
    }
    stream.reset();
    // Counts the bytes moved even when the file was refused or failed.
    BytesReceived += moved;
    host_.MarkDisplayChanged();
    rx.Clear();
}
