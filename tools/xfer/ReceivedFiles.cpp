/*
 * Takes files from a protocol's receive batch to the disk. Accept vets the offered name, opens a
 * temporary file, new or resumed, and fills in the batch; Finish closes it, moves it to its final
 * name or the partial directory, and clears the batch. Both work out the temporary path from
 * rx.FileName, so that name must stay the same between the two calls.
 */
#include "tools/xfer/ReceivedFiles.h"

#include "core/io/FileStreams.h"
#include "core/io/Files.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/Errors.h"
#include "platform/FileOpen.h"
#include "platform/FileMoves.h"
#include "protocols/RemoteText.h"
#include "tools/xfer/XferLog.h"

namespace {

// Tried when the name is taken already: "name.1" up to this.
constexpr int MaxNameSuffix = 999;

} // namespace

bool IsSafeReceivedName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the control
        // character test; the cast lets names with such bytes through.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

TReceivedFiles::TReceivedFiles(std::string recvDir, std::string partialDir, TXferLog& log)
    : recvDir_(std::move(recvDir)), partialDir_(std::move(partialDir)), log_(log) {}

std::string TReceivedFiles::TempPath(const std::string& name) const {
    return recvDir_ + "/.kelvo-xfer-" + name + ".tmp";
}

TAcceptAnswer TReceivedFiles::Accept(TBaseProtocol& protocol) {
    TBatch& rx = *protocol.RxBatch;
    // This has to come before any path is built, since the name is appended to directory names
    // from here on.
    if (!IsSafeReceivedName(rx.FileName)) {
        log_.Line("Refused a file with the unsafe name \"" + EscapeRemoteText(rx.FileName) + "\"");
        ++Failed;
        return TAcceptAnswer::Refuse;
    }
    // Not a mere query: a result above 0 means the partial copy has already been moved to the
    // temporary name, which is why the open below asks for an existing file.
    uint32_t offset = ResumeOffset(rx);
    std::unique_ptr<TDosStream> stream;
    if (offset > 0) {
        stream = OpenFileStream(TempPath(rx.FileName), FmRead | FmWrite | FmExisting);
        if (!stream || stream->Seek(offset, TSeekOrigin::Begin) != static_cast<int64_t>(offset)) {
            // Dropping the stream and the offset together makes the code below create the file
            // anew and receive it from the start.
            stream.reset();
            offset = 0;
        }
    }
    if (!stream) stream = CreateWriteStream(TempPath(rx.FileName));
    if (!stream) {
        log_.Line(Format("Cannot create a file for %s: error %d", rx.FileName, plat::LastError()));
        ++Failed;
        // A fault of ours: the sender keeps the file for another session.
        return TAcceptAnswer::Delay;
    }
    rx.Stream = std::move(stream);
    // Both start at the offset so that Finish counts only this session's bytes: a file resumed at
    // 3000 and ended at 10000 adds 7000.
    rx.Position = offset;
    rx.RestartOffset = offset;
    rx.StartTime = UnixTimeUtc();
    if (offset > 0)
        log_.Line(Format("Resuming %s (%d bytes) from offset %d", rx.FileName, rx.Size, offset));
    else
        log_.Line(Format("Receiving %s (%d bytes)", rx.FileName, rx.Size));
    return TAcceptAnswer::Accept;
}

uint32_t TReceivedFiles::ResumeOffset(const TBatch& rx) const {
    if (partialDir_.empty()) return 0;
    std::string partial = partialDir_ + "/" + rx.FileName;
    plat::FileStatus status;
    if (!plat::StatPath(partial, status) || !status.IsRegular) return 0;
    // A partial copy as long as the offer or longer is not a prefix of it: start again.
    if (status.Size <= 0 || status.Size >= static_cast<int64_t>(rx.Size)) return 0;
    // The move comes last, so a partial copy rejected by the tests above stays where it was.
    if (!plat::MoveReplace(partial, TempPath(rx.FileName))) return 0;
    return static_cast<uint32_t>(status.Size);
}

// Tries "name", then "name.1" to "name.999", without replacing a file that is there. Only a name
// already taken leads to the next try; another error ends the search at once, with the temporary
// file left to the caller.
bool TReceivedFiles::MoveIntoPlace(const std::string& temp, const std::string& name) {
    std::string target = recvDir_ + "/" + name;
    for (int suffix = 0; suffix <= MaxNameSuffix; ++suffix) {
        std::string candidate = suffix == 0 ? target : Format("%s.%d", target, suffix);
        if (plat::MoveNoReplace(temp, candidate)) return true;
        if (plat::LastError() != plat::ErrorAlreadyExists) return false;
    }
    return false;
}

void TReceivedFiles::Finish(TBaseProtocol& protocol, TReceiveDisposition disposition) {
    TBatch& rx = *protocol.RxBatch;
    // The stream goes first, so that the file is no longer held through it when it is moved or
    // removed below.
    rx.Stream.reset();
    std::string temp = TempPath(rx.FileName);
    if (disposition == TReceiveDisposition::Complete && MoveIntoPlace(temp, rx.FileName)) {
        ++Completed;
        Bytes += rx.Position - rx.RestartOffset;
        log_.Line(Format("Received %s, %d bytes", rx.FileName, rx.Position));
    } else {
        // A complete file that found no place is not confirmed, so that the sender keeps it.
        if (disposition == TReceiveDisposition::Complete) protocol.ReceivedFileNotKept = true;
        ++Failed;
        Bytes += rx.Position - rx.RestartOffset;
        // The copy kept here is what ResumeOffset looks for when the name is offered again. If
        // there is no partial directory or the move fails, the temporary file is removed.
        if (!partialDir_.empty() && plat::MoveReplace(temp, partialDir_ + "/" + rx.FileName)) {
            log_.Line(Format("Unfinished %s kept in the partial directory at offset %d", rx.FileName, rx.Position));
        } else {
            plat::RemoveFile(temp);
            log_.Line(Format("Unfinished %s dropped at offset %d", rx.FileName, rx.Position));
        }
    }
    // Clearing waits until the end because the paths and log lines above still read the batch.
    rx.Clear();
}
