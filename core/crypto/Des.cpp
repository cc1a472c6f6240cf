/*
 * Encrypts and decrypts 8-byte blocks in place with DES, singly or over a whole buffer. DesInitKey
 * lays two key words out as bytes, DesSetKey spreads those bits over sixteen pairs of round key
 * words, and DesBlock runs the rounds between the two permutations. DesEcb and DesCbc build a
 * schedule on each call, while a caller of DesBlock or DesCbcBlock fills one beforehand and can
 * use it for both directions.
 */
#include "core/crypto/Des.h"

#include <bit>
#include <cstring>

#include "core/base/WipeMemory.h"
#include "core/crypto/DesTables.h"
#include "core/text/GlobalFail.h"

namespace {

uint32_t Load32BigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void Store32BigEndian(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

void Store32LittleEndian(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

// Swaps the bits of a at positions mask << shift with the bits of b at positions mask.
inline void SwapBits(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
    // t marks the chosen bits in which the two words differ, and flipping those in both swaps
    // them. With a = 0x10, b = 0, shift 4 and mask 0x0f, t is 1, so b becomes 1 and a becomes 0.
    const uint32_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// IP as a network of bit swaps between the two halves.
inline void InitialPermutation(uint32_t& left, uint32_t& right) {
    SwapBits(left, right, 4, 0x0f0f0f0f);
    SwapBits(left, right, 16, 0x0000ffff);
    SwapBits(right, left, 2, 0x33333333);
    SwapBits(right, left, 8, 0x00ff00ff);
    SwapBits(left, right, 1, 0x55555555);
}

// IP inverse: each swap undoes itself, so the same network runs backwards.
inline void FinalPermutation(uint32_t& left, uint32_t& right) {
    SwapBits(left, right, 1, 0x55555555);
    SwapBits(right, left, 8, 0x00ff00ff);
    SwapBits(right, left, 2, 0x33333333);
    SwapBits(left, right, 16, 0x0000ffff);
    SwapBits(left, right, 4, 0x0f0f0f0f);
}

// The expansion E picks eight overlapping 6-bit groups of R. R rotated right by 1 holds groups 1, 3,
// 5 and 7 (counting from 1) at bit 26, 18, 10 and 2; R rotated left by 3 holds groups 2, 4, 6 and 8
// at the same places. Round keys are packed to match, so E costs two rotations.
inline uint32_t RoundFunction(uint32_t right, const uint32_t* roundKey) {
    using des_tables::Sp;
    const uint32_t odd = std::rotr(right, 1) ^ roundKey[0];
    const uint32_t even = std::rotl(right, 3) ^ roundKey[1];
    // Each S-box supplies four output bits of its own, so OR joins the eight results without loss.
    return Sp[0][odd >> 26] | Sp[2][(odd >> 18) & 63] | Sp[4][(odd >> 10) & 63] | Sp[6][(odd >> 2) & 63] |
           Sp[1][even >> 26] | Sp[3][(even >> 18) & 63] | Sp[5][(even >> 10) & 63] | Sp[7][(even >> 2) & 63];
}

void RequireWholeBlocks(const char* operation, uint32_t length) {
    // Length 12 fails here; length 0 passes and the loops then do nothing.
    if (length % 8 != 0) GlobalFail("%s, length %u is not a multiple of 8", operation, length);
}

} // namespace

TDesKeySchedule::~TDesKeySchedule() {
    WipeMemory(this, sizeof *this);
}

void DesSetKey(const uint8_t* key, TDesKeySchedule& schedule) {
    for (int round = 0; round < 16; ++round) {
        uint32_t words[2] = {0, 0};
        for (int bit = 0; bit < 48; ++bit) {
            // The table counts key bits from 1, starting at the top bit of byte 0: entry 10 gives
            // source 9, which is bit 6 of key[1].
            const int source =
                des_tables::RoundKeySource[static_cast<size_t>(round)][static_cast<size_t>(bit)] - 1;
            if (!((key[source >> 3] >> (7 - (source & 7))) & 1)) continue;
            const int group = bit / 6;
            // Groups alternate between the two words, highest bit first. Bit 13 is in group 2, so
            // it goes to words[0] at 26 - 8 + 5 - 1 = 22, inside the six bits that RoundFunction
            // takes with a shift of 18.
            const int position = 26 - 8 * (group >> 1) + 5 - bit % 6;
            words[group & 1] |= uint32_t(1) << position;
        }
        schedule.roundKeys[2 * round] = words[0];
        schedule.roundKeys[2 * round + 1] = words[1];
        WipeMemory(words, sizeof words);
    }
}

void DesInitKey(TDesKeySchedule& schedule, uint32_t keyHigh, uint32_t keyLow) {
    uint8_t key[8];
    // keyLow 0x04030201 becomes key bytes 1, 2, 3, 4, and keyHigh fills the four after them.
    Store32LittleEndian(key, keyLow);
    Store32LittleEndian(key + 4, keyHigh);
    DesSetKey(key, schedule);
    WipeMemory(key, sizeof key);
}

void DesBlock(uint8_t* block, const TDesKeySchedule& schedule, TDesDirection direction) {
    uint32_t left = Load32BigEndian(block);
    uint32_t right = Load32BigEndian(block + 4);
    InitialPermutation(left, right);
    const uint32_t* keys = schedule.roundKeys;
    if (direction != TDesDirection::Decrypt) {
        // Each pass does two rounds with the halves in exchanged roles, which saves swapping them
        // after every round.
        for (int round = 0; round < 16; round += 2) {
            left ^= RoundFunction(right, keys + 2 * round);
            right ^= RoundFunction(left, keys + 2 * round + 2);
        }
    } else {
        // The same rounds with the keys in reverse: words 30 and 31 first, then 28 and 29, down to
        // 0 and 1.
        for (int round = 15; round > 0; round -= 2) {
            left ^= RoundFunction(right, keys + 2 * round);
            right ^= RoundFunction(left, keys + 2 * round - 2);
        }
    }
    // The last round does not swap the halves.
    FinalPermutation(right, left);
    // right was passed to FinalPermutation as the left half, so it holds the first four bytes.
    Store32BigEndian(block, right);
    Store32BigEndian(block + 4, left);
}

void DesCbcBlock(uint8_t* block, const TDesKeySchedule& schedule, uint8_t* chain, TDesDirection direction) {
    if (direction != TDesDirection::Decrypt) {
        for (int i = 0; i < 8; ++i) block[i] ^= chain[i];
        DesBlock(block, schedule, direction);
        std::memcpy(chain, block, 8);
    } else {
        uint8_t cipher[8];
        // Decryption overwrites the block, yet its cipher text is needed as the chain for the next
        // one, so it is saved first.
        std::memcpy(cipher, block, 8);
        DesBlock(block, schedule, direction);
        for (int i = 0; i < 8; ++i) block[i] ^= chain[i];
        std::memcpy(chain, cipher, 8);
    }
}

void DesEcb(void* buffer, uint32_t length, TDesDirection direction, uint32_t keyHigh, uint32_t keyLow) {
    RequireWholeBlocks("DesEcb", length);
    TDesKeySchedule schedule;
    DesInitKey(schedule, keyHigh, keyLow);
    auto bytes = static_cast<uint8_t*>(buffer);
    // length is a multiple of 8, so at lands on it exactly and cannot wrap, even at 0xFFFFFFF8.
    for (uint32_t at = 0; at < length; at += 8) DesBlock(bytes + at, schedule, direction);
}

void DesCbc(void* buffer, uint32_t length, TDesDirection direction, uint32_t keyHigh, uint32_t keyLow) {
    RequireWholeBlocks("DesCbc", length);
    TDesKeySchedule schedule;
    DesInitKey(schedule, keyHigh, keyLow);
    // The chain starts afresh on each call, so a message split over two calls gives other cipher
    // text than in one; DesCbcBlock with a kept chain avoids that.
    uint8_t chain[8] = {};
    auto bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t at = 0; at < length; at += 8) DesCbcBlock(bytes + at, schedule, chain, direction);
    WipeMemory(chain, sizeof chain);
}
