#pragma once
// What counts as progress for --timeout: a file completed in either direction, or data beyond
// the furthest point that the file in hand has reached. A peer that asks for the same data again
// and again, or moves the position back and forth, makes none.

#include <cstdint>

#include "protocols/Protocol.h"
#include "protocols/files/ReceivedFiles.h"
#include "protocols/files/SentFiles.h"

class TXferProgress {
public:
    // True when something moved on since the last look.
    bool Look(const TBaseProtocol& protocol, const TReceivedFiles& received, const TSentFiles& sent);

private:
    struct TDirection {
        // started: the files this direction has begun, which tells a new file from the last one.
        bool Advanced(uint32_t started, const TBatch* batch);

        uint32_t File = 0;
        uint64_t Furthest = 0;
    };

    TDirection rx_;
    TDirection tx_;
    uint64_t completed_ = 0;
};
