#include "protocols/binkp/BinkpCipher.h"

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
