/*
 * Computes a keyed MD5 as two chained hashes: the first covers the key block XORed with 0x36 and
 * then the message, the second the key block XORed with 0x5c and then the first digest. One
 * context serves both, because Md5Init sets it up afresh after Md5Final has cleared it.
 */
#include "core/crypto/HmacMd5.h"

#include <cstring>

#include "core/base/WipeMemory.h"
#include "core/crypto/Md5.h"

namespace {

constexpr int BlockLength = 64;

} // namespace

std::string HmacMd5Hex(const void* key, int keyLength, const void* message, int messageLength) {
    TMd5Digest hashedKey;
    // A key of 65 bytes or more is replaced by its 16-byte digest, so the copies below stay within
    // the 64-byte pads.
    if (keyLength > BlockLength) {
        Md5Buffer(key, uint32_t(keyLength), hashedKey);
        key = hashedKey.data();
        keyLength = int(hashedKey.size());
    }
    uint8_t innerPad[BlockLength] = {};
    uint8_t outerPad[BlockLength] = {};
    if (keyLength > 0) {
        std::memcpy(innerPad, key, size_t(keyLength));
        std::memcpy(outerPad, key, size_t(keyLength));
    }
    for (int i = 0; i < BlockLength; ++i) {
        innerPad[i] ^= 0x36;
        outerPad[i] ^= 0x5c;
    }

    TMd5Context context;
    TMd5Digest innerDigest;
    Md5Init(context);
    Md5Update(context, innerPad, BlockLength);
    if (messageLength > 0) Md5Update(context, message, uint32_t(messageLength));
    Md5Final(innerDigest, context);

    TMd5Digest digest;
    Md5Init(context);
    Md5Update(context, outerPad, BlockLength);
    Md5Update(context, innerDigest.data(), uint32_t(innerDigest.size()));
    Md5Final(digest, context);

    WipeMemory(hashedKey.data(), hashedKey.size());
    WipeMemory(innerPad, sizeof innerPad);
    WipeMemory(outerPad, sizeof outerPad);
    WipeMemory(innerDigest.data(), innerDigest.size());
    return Md5Hex(digest);
}
