#pragma once
// Plain receive callbacks (the transfer harness's, and the line's until the session's own file
// traffic takes over). Without a partial directory each file is written under a temporary name
// of our own (the prefix given) in the receive directory (created exclusively, never derived from
// the remote's name) and renamed when complete; an unfinished one is removed. With a partial
// directory the file is written in place there under the remote's name, so that whatever ends
// the process the next run finds it and resumes from its end; a complete one moves to the
// receive directory. Received blocks are gathered into large writes, all written whenever the
// file is finished or abandoned and when the session ends; a process killed outright leaves
// its last gathered blocks unwritten, and the resume asks for them again. A received file never
// replaces one that is there: a taken name gets a numbered copy. A name a remote gives never
// chooses a path.

#include <cstdint>
#include <memory>
#include <string>

#include "core/io/FileStreams.h"
#include "protocols/Protocol.h"
#include "protocols/files/SentFiles.h"

class TReceivedFiles {
public:
    TReceivedFiles(std::string recvDir, std::string partialDir, TFileLogFn log,
                   std::string tempPrefix = ".kelvo-xfer-");

    TAcceptAnswer Accept(TBaseProtocol& protocol);
    void Finish(TBaseProtocol& protocol, TReceiveDisposition disposition);
    // The session has ended with a file still open (a give-up, a termination signal, a protocol
    // that stopped without finishing it): it is unfinished. The batch may be gone already.
    void EndSession(TBaseProtocol& protocol);

    uint32_t Completed = 0;
    // Files refused or not completed: the session did not receive everything it was offered.
    uint32_t Failed = 0;
    uint64_t Bytes = 0;
    // Files accepted so far, so that one file's position is told from the next one's.
    uint32_t Started = 0;

private:
    // Opens the partial copy of the offer; its length to resume from, or 0 to start afresh.
    std::unique_ptr<TDosStream> OpenInPartial(const TBatch& rx, uint32_t& offset);
    std::unique_ptr<TDosStream> CreateTemporary();
    bool MoveIntoPlace(const std::string& name);
    void Unfinished(uint64_t position);
    // Without the batch's position: the file's length is how far it got.
    void AbandonOpenFile();

    std::string recvDir_;
    std::string partialDir_;
    TFileLogFn log_;
    std::string tempPrefix_;
    // The file being received: where it is written, the remote's name (escaped for the log) and
    // where this session began it; path_ is empty while no file is open.
    std::string path_;
    std::string name_;
    std::string shownName_;
    uint32_t restartOffset_ = 0;
};
