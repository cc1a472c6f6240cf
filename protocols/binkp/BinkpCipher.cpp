/*
 * Encrypts and decrypts the link's byte stream in blocks of 8 bytes, carrying each direction's CBC
 * chain from block to block. Sending gathers bytes until a block is full. Receiving moves count_
 * from 0 to 7 raw bytes held, through a full block, to BlockReady, and readPos_ then walks the
 * decrypted bytes.
 */
#include "protocols/binkp/BinkpCipher.h"

#include <algorithm>
#include <cstring>

void TBinkpEncryptor::Put(TPort& port, uint8_t b) {
    block_[count_++] = b;
    if (count_ < 8) return;
    count_ = 0;
    DesCbcBlock(block_, schedule_, chain_, TDesDirection::Encrypt);
    for (uint8_t c : block_) port.PutChar(c);
    if (++blocks_ >= FlushBlocks) {
        blocks_ = 0;
        port.Flush();
    }
}

void TBinkpEncryptor::PutBlock(TPort& port, const uint8_t* bytes, uint32_t count) {
    // Tops up a block that Put left incomplete, so the loop below starts on a block boundary;
    // skipping this would reorder the stream.
    for (; count > 0 && count_ > 0; --count) Put(port, *bytes++);
    uint8_t out[FlushBlocks * 8];
    // The blocks that complete a flush group: the port gets the same bytes and the same flush
    // as from Put, in one write (which moves what Put left in the put-char buffer first).
    while (count / 8 >= FlushBlocks - blocks_) {
        // With blocks_ at 30 this is 3 blocks, 24 bytes; blocks_ stays below FlushBlocks, so it is
        // at least 1.
        const uint32_t blocks = FlushBlocks - blocks_;
        for (uint32_t i = 0; i < blocks; ++i, bytes += 8) {
            std::memcpy(block_, bytes, 8);
            DesCbcBlock(block_, schedule_, chain_, TDesDirection::Encrypt);
            std::memcpy(out + 8 * i, block_, 8);
        }
        count -= 8 * blocks;
        blocks_ = 0;
        (void)port.Write(out, static_cast<int32_t>(8 * blocks));
    }
    for (; count > 0; --count) Put(port, *bytes++);
}

// Callers test for BlockReady first: called with a block still unread, this would decrypt it a
// second time. A short read keeps its bytes for the next call.
bool TBinkpDecryptor::Collect(TPort& port) {
    if (count_ < 8)
        count_ += static_cast<uint32_t>(port.GetBlock(block_ + count_, static_cast<int32_t>(8 - count_)));
    if (count_ < 8) return false;
    DesCbcBlock(block_, schedule_, chain_, TDesDirection::Decrypt);
    count_ = BlockReady;
    readPos_ = 0;
    return true;
}

bool TBinkpDecryptor::Ready(TPort& port) {
    if (count_ == BlockReady) return true;
    return port.CharReady() && Collect(port);
}

bool TBinkpDecryptor::Get(TPort& port, uint8_t& b) {
    if (count_ != BlockReady && !Collect(port)) return false;
    b = block_[readPos_++];
    if (readPos_ == 8) count_ = 0;
    return true;
}

int32_t TBinkpDecryptor::Take(TPort& port, uint8_t* buffer, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        if (count_ == BlockReady) {
            const int32_t n = std::min(static_cast<int32_t>(8 - readPos_), count - done);
            std::memcpy(buffer + done, block_ + readPos_, static_cast<size_t>(n));
            readPos_ += static_cast<uint32_t>(n);
            done += n;
            if (readPos_ == 8) count_ = 0;
        } else if (count_ == 0 && count - done >= 8) {
            uint8_t* at = buffer + done;
            // Asks for whole blocks only: with 20 bytes wanted it requests 16, and the last 4 come
            // through Collect.
            const int32_t got = port.GetBlock(at, (count - done) & ~7);
            if (got <= 0) break;
            const int32_t whole = got & ~7;
            for (int32_t i = 0; i < whole; i += 8)
                DesCbcBlock(at + i, schedule_, chain_, TDesDirection::Decrypt);
            // A block the port has only in part waits here for its rest.
            count_ = static_cast<uint32_t>(got - whole);
            // If 13 bytes came, 8 are decrypted in place and 5 move here. Past the returned count
            // the buffer may hold ciphertext.
            std::memcpy(block_, at + whole, count_);
            done += whole;
        } else if (!Collect(port)) {
            break;
        }
    }
    return done;
}
