#pragma once
// The harness's receive callbacks: each file is written under a temporary name in the receive
// directory and renamed only when complete; an unfinished one moves to the partial directory (or
// is removed when there is none). A file offered again whose partial copy is shorter than the
// offer resumes from the copy's end. A name a remote gives never chooses a path.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocols/Protocol.h"

class TXferLog;

// A plain file name: not empty, not "." or "..", no "/", "\\", ":" and no control character.
[[nodiscard]] bool IsSafeReceivedName(std::string_view name);

class TReceivedFiles {
public:
    TReceivedFiles(std::string recvDir, std::string partialDir, TXferLog& log);

    TAcceptAnswer Accept(TBaseProtocol& protocol);
    void Finish(TBaseProtocol& protocol, TReceiveDisposition disposition);

    uint32_t Completed = 0;
    uint32_t Failed = 0;
    uint64_t Bytes = 0;

private:
    std::string TempPath(const std::string& name) const;
    // Moves a usable partial copy to the temporary name; its length, or 0 to start afresh.
    uint32_t ResumeOffset(const TBatch& rx) const;
    bool MoveIntoPlace(const std::string& temp, const std::string& name);

    std::string recvDir_;
    std::string partialDir_;
    TXferLog& log_;
};
