#pragma once
// This system's link encryption of a BinkP session: single DES in CBC mode with a zero start
// block, each direction chained on its own. It hides the traffic from a casual look, no more:
// there is no integrity check and the key is 56 bits.

#include <cstdint>

#include "core/crypto/Des.h"
#include "lines/Port.h"

class TBinkpEncryptor {
public:
    // The port is flushed after every this many blocks, so that long frames leave in pieces.
    static constexpr uint32_t FlushBlocks = 33;

    explicit TBinkpEncryptor(const TDesKeySchedule& schedule) : schedule_(schedule) {}

    // Bytes of an incomplete block wait for the next ones.
    void Put(TPort& port, uint8_t b);
    // As Put of each byte; the blocks up to each flush go out in one write.
    void PutBlock(TPort& port, const uint8_t* bytes, uint32_t count);
    void Start() { count_ = 0; }

private:
    const TDesKeySchedule& schedule_;
    uint8_t block_[8] = {};
    uint8_t chain_[8] = {};
    uint32_t count_ = 0;
    uint32_t blocks_ = 0;
};

class TBinkpDecryptor {
public:
    explicit TBinkpDecryptor(const TDesKeySchedule& schedule) : schedule_(schedule) {}

    // True while decrypted bytes remain; else takes what the port has and tests again.
    bool Ready(TPort& port);
    bool Get(TPort& port, uint8_t& b);
    // As Get into buffer until count bytes or the port has no more; whole blocks are decrypted
    // in place where they land. The count given.
    int32_t Take(TPort& port, uint8_t* buffer, int32_t count);
    void Start() {
        count_ = 0;
        readPos_ = 0;
    }

private:
    // A decrypted block is ready when count_ is this.
    static constexpr uint32_t BlockReady = 9;

    bool Collect(TPort& port);

    const TDesKeySchedule& schedule_;
    uint8_t block_[8] = {};
    uint8_t chain_[8] = {};
    uint32_t count_ = 0;
    uint32_t readPos_ = 0;
};
