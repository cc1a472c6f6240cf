#include "tools/xfer/ReceivedFiles.h"

#include "core/io/FileStreams.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/Errors.h"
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
    if (!IsSafeReceivedName(rx.FileName)) {
        log_.Line("Refused a file with the unsafe name \"" + EscapeRemoteText(rx.FileName) + "\"");
        ++Failed;
        return TAcceptAnswer::Refuse;
    }
    auto stream = CreateWriteStream(TempPath(rx.FileName));
    if (!stream) {
        log_.Line(Format("Cannot create a file for %s: error %d", rx.FileName, plat::LastError()));
        ++Failed;
        return TAcceptAnswer::Refuse;
    }
    rx.Stream = std::move(stream);
    rx.Position = 0;
    rx.RestartOffset = 0;
    rx.StartTime = UnixTimeUtc();
    log_.Line(Format("Receiving %s (%d bytes)", rx.FileName, rx.Size));
    return TAcceptAnswer::Accept;
}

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
    rx.Stream.reset();
    std::string temp = TempPath(rx.FileName);
    if (disposition == TReceiveDisposition::Complete && MoveIntoPlace(temp, rx.FileName)) {
        ++Completed;
        Bytes += rx.Position;
        log_.Line(Format("Received %s, %d bytes", rx.FileName, rx.Position));
    } else {
        ++Failed;
        Bytes += rx.Position;
        if (!partialDir_.empty() && plat::MoveReplace(temp, partialDir_ + "/" + rx.FileName)) {
            log_.Line(Format("Unfinished %s kept in the partial directory at offset %d", rx.FileName, rx.Position));
        } else {
            plat::RemoveFile(temp);
            log_.Line(Format("Unfinished %s dropped at offset %d", rx.FileName, rx.Position));
        }
    }
    rx.Clear();
}
