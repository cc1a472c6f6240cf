#pragma once
// MD5 (RFC 1321). Whole 64-byte blocks are hashed straight from the caller's buffer; only a
// remainder under one block waits in the context.

#include <array>
#include <cstdint>
#include <string>

using TMd5Digest = std::array<uint8_t, 16>;

struct TMd5Context {
    uint32_t state[4];
    uint32_t bitCount[2]; // low word, high word
    uint8_t buffer[64];
    uint32_t bufferCount; // bytes waiting in buffer, 0..63

    // The context may hold the tail of a password; an abandoned one is cleared too.
    ~TMd5Context();
};

void Md5Init(TMd5Context& context);
void Md5Update(TMd5Context& context, const void* buffer, uint32_t length);
// Writes the digest and then clears the whole context.
void Md5Final(TMd5Digest& digest, TMd5Context& context);
void Md5Buffer(const void* buffer, uint32_t length, TMd5Digest& digest);
// The compression function on one 64-byte block.
void Md5Transform(uint32_t state[4], const uint8_t* block);
// 32 lowercase hexadecimal digits, high nibble first.
std::string Md5Hex(const TMd5Digest& digest);
