#include "protocols/files/ReceivedFiles.h"

#include "core/io/Files.h"
#include "core/io/WriteBehindStream.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"
#include "platform/FileOpen.h"
#include "platform/SystemRandom.h"
#include "protocols/RemoteText.h"

namespace {

// Tried when the name is taken already: "name.1" up to this.
constexpr int MaxNameSuffix = 999;
// Temporary names are random; a clash with a file already there only means another draw.
constexpr int TemporaryNameTries = 100;

std::string RandomHex(size_t bytes) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string raw(bytes, '\0');
    if (!plat::FillSystemRandom(raw.data(), raw.size())) return {};
    std::string text;
    for (char c : raw) {
        auto b = static_cast<unsigned char>(c);
        text += Hex[b >> 4];
        text += Hex[b & 0xF];
    }
    return text;
}

} // namespace

TReceivedFiles::TReceivedFiles(std::string recvDir, std::string partialDir, TFileLogFn log,
                               std::string tempPrefix)
    : recvDir_(std::move(recvDir)), partialDir_(std::move(partialDir)), log_(std::move(log)),
      tempPrefix_(std::move(tempPrefix)) {}

std::unique_ptr<TDosStream> TReceivedFiles::CreateTemporary() {
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::ReadWrite;
    request.Creation = plat::FileCreation::CreateNew;
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        std::string suffix = RandomHex(6);
        if (suffix.empty()) return nullptr;
        std::string path = recvDir_ + "/" + tempPrefix_ + suffix + ".tmp";
        plat::File file = plat::OpenFile(path, request);
        if (file) {
            path_ = path;
            return std::make_unique<TDosStream>(std::move(file));
        }
        if (plat::LastError() != plat::ErrorFileExists) return nullptr;
    }
    return nullptr;
}

std::unique_ptr<TDosStream> TReceivedFiles::OpenInPartial(const TBatch& rx, uint32_t& offset) {
    offset = 0;
    std::string path = partialDir_ + "/" + rx.FileName;
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::ReadWrite;
    request.Creation = plat::FileCreation::OpenAlways;
    request.NoFollow = true;
    request.NonBlocking = true;
    plat::File file = plat::OpenFile(path, request);
    plat::FileStatus status;
    if (!file || !plat::StatHandle(file.get(), status)) return nullptr;
    if (!status.IsRegular) {
        plat::SetLastError(plat::ErrorNotRegularFile);
        return nullptr;
    }
    auto stream = std::make_unique<TDosStream>(std::move(file));
    // A partial copy as long as the offer or longer is not a prefix of it: start again.
    if (status.Size > 0 && status.Size < static_cast<int64_t>(rx.Size))
        offset = static_cast<uint32_t>(status.Size);
    if (stream->Seek(offset, TSeekOrigin::Begin) != static_cast<int64_t>(offset)) return nullptr;
    if (offset == 0 && status.Size > 0 && !stream->Truncate()) return nullptr;
    path_ = path;
    return stream;
}

TAcceptAnswer TReceivedFiles::Accept(TBaseProtocol& protocol) {
    // A protocol that offers the next file without finishing this one has left it unfinished.
    if (!path_.empty()) {
        // Its last gathered bytes reach the file before its length is taken.
        protocol.RxBatch->Stream.reset();
        AbandonOpenFile();
    }
    TBatch& rx = *protocol.RxBatch;
    const std::string shown = EscapeRemoteText(rx.FileName);
    if (!plat::IsValidFileName(rx.FileName)) {
        log_("Refused a file with the unusable name \"" + shown + "\"");
        ++Failed;
        return TAcceptAnswer::Refuse;
    }
    uint32_t offset = 0;
    std::unique_ptr<TDosStream> stream = partialDir_.empty() ? CreateTemporary() : OpenInPartial(rx, offset);
    if (!stream) {
        log_(Format("Cannot create a file for %s: error %d", shown, plat::LastError()));
        path_.clear();
        ++Failed;
        // A fault of ours: the sender keeps the file for another session.
        return TAcceptAnswer::Delay;
    }
    name_ = rx.FileName;
    shownName_ = shown;
    restartOffset_ = offset;
    ++Started;
    // Blocks arrive a frame at a time; the file gets them in large writes. What is gathered is
    // written whenever the file is finished, abandoned or the session ends.
    rx.Stream = std::make_unique<TWriteBehindStream>(std::move(stream));
    rx.Position = offset;
    rx.RestartOffset = offset;
    rx.StartTime = UnixTimeUtc();
    if (offset > 0)
        log_(Format("Resuming %s (%d bytes) from offset %d", shown, rx.Size, offset));
    else
        log_(Format("Receiving %s (%d bytes)", shown, rx.Size));
    return TAcceptAnswer::Accept;
}

bool TReceivedFiles::MoveIntoPlace(const std::string& name) {
    std::string target = recvDir_ + "/" + name;
    for (int suffix = 0; suffix <= MaxNameSuffix; ++suffix) {
        std::string candidate = suffix == 0 ? target : Format("%s.%d", target, suffix);
        if (plat::MoveNoReplace(path_, candidate)) return true;
        if (plat::LastError() != plat::ErrorAlreadyExists) return false;
    }
    return false;
}

void TReceivedFiles::Unfinished(uint64_t position) {
    ++Failed;
    if (!partialDir_.empty()) {
        log_(Format("Unfinished %s kept in the partial directory at offset %d", shownName_, position));
    } else {
        plat::RemoveFile(path_);
        log_(Format("Unfinished %s dropped at offset %d", shownName_, position));
    }
    path_.clear();
}

void TReceivedFiles::Finish(TBaseProtocol& protocol, TReceiveDisposition disposition) {
    TBatch& rx = *protocol.RxBatch;
    // The size question writes what was gathered: a file that did not get all of it is not
    // complete, and the sender keeps it.
    if (disposition == TReceiveDisposition::Complete && rx.Stream &&
        rx.Stream->GetSize() != static_cast<int64_t>(rx.Size)) {
        log_(Format("Write error on %s", shownName_));
        protocol.ReceivedFileNotKept = true;
        disposition = TReceiveDisposition::WriteError;
    }
    rx.Stream.reset();
    // A file refused at its offer has nothing of ours to put away; the refusal is counted.
    if (path_.empty()) {
        rx.Clear();
        return;
    }
    Bytes += rx.Position - rx.RestartOffset;
    if (disposition == TReceiveDisposition::Complete) {
        if (MoveIntoPlace(name_)) {
            ++Completed;
            log_(Format("Received %s, %d bytes", shownName_, rx.Position));
            path_.clear();
            rx.Clear();
            return;
        }
        log_(Format("Cannot move %s into the receive directory: error %d", shownName_, plat::LastError()));
        // A complete file that found no place is not confirmed, so that the sender keeps it.
        protocol.ReceivedFileNotKept = true;
    }
    Unfinished(rx.Position);
    rx.Clear();
}

void TReceivedFiles::AbandonOpenFile() {
    plat::FileStatus status;
    uint64_t position = plat::StatPath(path_, status) ? static_cast<uint64_t>(status.Size) : restartOffset_;
    Bytes += position > restartOffset_ ? position - restartOffset_ : 0;
    Unfinished(position);
}

void TReceivedFiles::EndSession(TBaseProtocol& protocol) {
    if (path_.empty()) return;
    if (protocol.RxBatch && protocol.RxBatch->Stream) {
        Finish(protocol, TReceiveDisposition::Unfinished);
        return;
    }
    AbandonOpenFile();
}
