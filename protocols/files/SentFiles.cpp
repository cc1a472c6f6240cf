/*
 * Expands the given paths into a flat list of files at construction, then hands them to a protocol
 * one at a time through its transmit batch. GetNext fills the batch with the next file that can be
 * offered, counting and logging those it has to skip, and leaves the batch without a stream once
 * the list is used up. Finish settles the file GetNext put there: it closes the stream, updates
 * the counters and clears the batch.
 */
#include "protocols/files/SentFiles.h"

#include <algorithm>

#include "core/io/FileStreams.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/FileOpen.h"

namespace {

std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const auto& path : paths) {
        // Anything not reported as a directory goes in unchecked; whether it opens is found out in
        // GetNext.
        if (plat::DirectoryState(path) != 1) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> names;
        plat::DirSearch search;
        plat::DirEntry entry;
        if (search.Open(path)) {
            while (search.Next(entry)) {
                if (!entry.IsDirectory) names.push_back(entry.Name);
            }
        }
        // Ordered by byte value, whatever order the search gave: "B.zip" goes before "a.zip".
        std::sort(names.begin(), names.end());
        for (const auto& name : names) files.push_back(path + "/" + name);
    }
    return files;
}

std::string BaseName(const std::string& path) {
    auto at = path.rfind('/');
    return at == std::string::npos ? path : path.substr(at + 1);
}

} // namespace

TSentFiles::TSentFiles(const std::vector<std::string>& paths, TFileLogFn log)
    : files_(ExpandPaths(paths)), log_(std::move(log)) {}

void TSentFiles::GetNext(TBaseProtocol& protocol) {
    TBatch& tx = *protocol.TxBatch;
    while (next_ < files_.size()) {
        // The index moves on before the checks, so a file skipped by one of the continues below is
        // not tried again.
        const std::string& path = files_[next_++];
        plat::FileStatus status;
        auto stream = OpenReadStream(path);
        if (!stream || !plat::StatPath(path, status)) {
            log_(Format("Cannot open %s: error %d", path, plat::LastError()));
            ++Failed;
            continue;
        }
        // The batch holds the size in 32 bits: 4294967295 bytes still pass, one byte more would be
        // cut to 0 by the cast below.
        if (status.Size > static_cast<int64_t>(UINT32_MAX)) {
            log_(Format("Cannot send %s: larger than a protocol can announce", path));
            ++Failed;
            continue;
        }
        if (!tx.SetFileName(BaseName(path))) {
            log_(Format("Cannot send %s: the name is too long", path));
            ++Failed;
            continue;
        }
        tx.Size = static_cast<uint32_t>(status.Size);
        tx.FileTime = static_cast<uint32_t>(status.WriteTime);
        tx.StartTime = UnixTimeUtc();
        tx.Position = 0;
        tx.RestartOffset = 0;
        tx.Status = TBatchStatus::Running;
        tx.Stream = std::move(stream);
        ++Started;
        log_(Format("Sending %s (%d bytes)", tx.FileName, tx.Size));
        return;
    }
    tx.Stream.reset();
}

void TSentFiles::Finish(TBaseProtocol& protocol, TSendDisposition disposition) {
    TBatch& tx = *protocol.TxBatch;
    tx.Stream.reset();
    if (disposition == TSendDisposition::Sent) {
        ++Sent;
        // Counts what this session moved: a file resumed at 400 and ended at 1000 adds 600. The
        // batch must still hold its values here, so Clear comes last.
        Bytes += tx.Position - tx.RestartOffset;
        log_(Format("Sent %s, %d bytes from offset %d", tx.FileName, tx.Position, tx.RestartOffset));
    } else {
        ++Failed;
        log_(Format("Not sent %s (disposition %d) at offset %d", tx.FileName, static_cast<int>(disposition),
                    tx.Position));
    }
    tx.Clear();
}
