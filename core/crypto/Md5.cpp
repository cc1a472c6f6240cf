/*
 * Hashes a byte stream in 64-byte blocks. Md5Init sets the starting state, Md5Update counts the
 * bits and feeds whole blocks to Md5Transform while a remainder waits in the context, and Md5Final
 * pads that remainder, adds the bit count and writes the digest. The calls must come in that
 * order, with any number of updates between; after Md5Final the context is zeroed and needs
 * Md5Init before it can be used again. Md5Buffer runs the whole sequence for data held in one
 * piece.
 */
#include "core/crypto/Md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/base/WipeMemory.h"

namespace {

// Builds the word byte by byte, so the result depends neither on the machine's byte order nor on
// the alignment of the block: bytes 01 02 03 04 give 0x04030201.
constexpr uint32_t Load32(const uint8_t* block, int word) {
    const uint8_t* p = block + 4 * word;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}

// A bitwise choice without a branch: where a bit of x is 1 the result takes y's bit, elsewhere
// z's. G works the same way with z choosing between x and y.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
    return z ^ (x & (y ^ z));
}
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (z & (x ^ y));
}
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
    return x ^ y ^ z;
}
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) {
    return y ^ (x | ~z);
}

// Changes only a. The caller passes the four registers in rotated roles from step to step, which
// saves moving their values around. The sums are meant to wrap modulo 2^32, so the operands must
// stay unsigned.
template <uint32_t (*Round)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word, uint32_t constant,
                 int shift) {
    a = b + std::rotl(a + Round(b, c, d) + word + constant, shift);
}

} // namespace

TMd5Context::~TMd5Context() {
    WipeMemory(this, sizeof *this);
}

// The buffer is left as it is, since a bufferCount of 0 says that nothing in it is valid.
void Md5Init(TMd5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
    context.bufferCount = 0;
}

void Md5Transform(uint32_t state[4], const uint8_t* block) {
    // The steps work on copies because the incoming state is needed once more at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // Round one takes the message words in order, 0 to 15. The order of words, constants and
    // shifts is part of the algorithm; swapping any two steps changes every digest.
    Step<F>(a, b, c, d, Load32(block, 0), 0xd76aa478, 7);
    Step<F>(d, a, b, c, Load32(block, 1), 0xe8c7b756, 12);
    Step<F>(c, d, a, b, Load32(block, 2), 0x242070db, 17);
    Step<F>(b, c, d, a, Load32(block, 3), 0xc1bdceee, 22);
    Step<F>(a, b, c, d, Load32(block, 4), 0xf57c0faf, 7);
    Step<F>(d, a, b, c, Load32(block, 5), 0x4787c62a, 12);
    Step<F>(c, d, a, b, Load32(block, 6), 0xa8304613, 17);
    Step<F>(b, c, d, a, Load32(block, 7), 0xfd469501, 22);
    Step<F>(a, b, c, d, Load32(block, 8), 0x698098d8, 7);
    Step<F>(d, a, b, c, Load32(block, 9), 0x8b44f7af, 12);
    Step<F>(c, d, a, b, Load32(block, 10), 0xffff5bb1, 17);
    Step<F>(b, c, d, a, Load32(block, 11), 0x895cd7be, 22);
    Step<F>(a, b, c, d, Load32(block, 12), 0x6b901122, 7);
    Step<F>(d, a, b, c, Load32(block, 13), 0xfd987193, 12);
    Step<F>(c, d, a, b, Load32(block, 14), 0xa679438e, 17);
    Step<F>(b, c, d, a, Load32(block, 15), 0x49b40821, 22);
    // Round two takes word (5i + 1) mod 16 at step i: 1, 6, 11, 0 and so on.
    Step<G>(a, b, c, d, Load32(block, 1), 0xf61e2562, 5);
    Step<G>(d, a, b, c, Load32(block, 6), 0xc040b340, 9);
    Step<G>(c, d, a, b, Load32(block, 11), 0x265e5a51, 14);
    Step<G>(b, c, d, a, Load32(block, 0), 0xe9b6c7aa, 20);
    Step<G>(a, b, c, d, Load32(block, 5), 0xd62f105d, 5);
    Step<G>(d, a, b, c, Load32(block, 10), 0x02441453, 9);
    Step<G>(c, d, a, b, Load32(block, 15), 0xd8a1e681, 14);
    Step<G>(b, c, d, a, Load32(block, 4), 0xe7d3fbc8, 20);
    Step<G>(a, b, c, d, Load32(block, 9), 0x21e1cde6, 5);
    Step<G>(d, a, b, c, Load32(block, 14), 0xc33707d6, 9);
    Step<G>(c, d, a, b, Load32(block, 3), 0xf4d50d87, 14);
    Step<G>(b, c, d, a, Load32(block, 8), 0x455a14ed, 20);
    Step<G>(a, b, c, d, Load32(block, 13), 0xa9e3e905, 5);
    Step<G>(d, a, b, c, Load32(block, 2), 0xfcefa3f8, 9);
    Step<G>(c, d, a, b, Load32(block, 7), 0x676f02d9, 14);
    Step<G>(b, c, d, a, Load32(block, 12), 0x8d2a4c8a, 20);
    // Round three takes word (3i + 5) mod 16: 5, 8, 11, 14 and so on.
    Step<H>(a, b, c, d, Load32(block, 5), 0xfffa3942, 4);
    Step<H>(d, a, b, c, Load32(block, 8), 0x8771f681, 11);
    Step<H>(c, d, a, b, Load32(block, 11), 0x6d9d6122, 16);
    Step<H>(b, c, d, a, Load32(block, 14), 0xfde5380c, 23);
    Step<H>(a, b, c, d, Load32(block, 1), 0xa4beea44, 4);
    Step<H>(d, a, b, c, Load32(block, 4), 0x4bdecfa9, 11);
    Step<H>(c, d, a, b, Load32(block, 7), 0xf6bb4b60, 16);
    Step<H>(b, c, d, a, Load32(block, 10), 0xbebfbc70, 23);
    Step<H>(a, b, c, d, Load32(block, 13), 0x289b7ec6, 4);
    Step<H>(d, a, b, c, Load32(block, 0), 0xeaa127fa, 11);
    Step<H>(c, d, a, b, Load32(block, 3), 0xd4ef3085, 16);
    Step<H>(b, c, d, a, Load32(block, 6), 0x04881d05, 23);
    Step<H>(a, b, c, d, Load32(block, 9), 0xd9d4d039, 4);
    Step<H>(d, a, b, c, Load32(block, 12), 0xe6db99e5, 11);
    Step<H>(c, d, a, b, Load32(block, 15), 0x1fa27cf8, 16);
    Step<H>(b, c, d, a, Load32(block, 2), 0xc4ac5665, 23);
    // Round four takes word 7i mod 16: 0, 7, 14, 5 and so on.
    Step<I>(a, b, c, d, Load32(block, 0), 0xf4292244, 6);
    Step<I>(d, a, b, c, Load32(block, 7), 0x432aff97, 10);
    Step<I>(c, d, a, b, Load32(block, 14), 0xab9423a7, 15);
    Step<I>(b, c, d, a, Load32(block, 5), 0xfc93a039, 21);
    Step<I>(a, b, c, d, Load32(block, 12), 0x655b59c3, 6);
    Step<I>(d, a, b, c, Load32(block, 3), 0x8f0ccc92, 10);
    Step<I>(c, d, a, b, Load32(block, 10), 0xffeff47d, 15);
    Step<I>(b, c, d, a, Load32(block, 1), 0x85845dd1, 21);
    Step<I>(a, b, c, d, Load32(block, 8), 0x6fa87e4f, 6);
    Step<I>(d, a, b, c, Load32(block, 15), 0xfe2ce6e0, 10);
    Step<I>(c, d, a, b, Load32(block, 6), 0xa3014314, 15);
    Step<I>(b, c, d, a, Load32(block, 13), 0x4e0811a1, 21);
    Step<I>(a, b, c, d, Load32(block, 4), 0xf7537e82, 6);
    Step<I>(d, a, b, c, Load32(block, 11), 0xbd3af235, 10);
    Step<I>(c, d, a, b, Load32(block, 2), 0x2ad7d2bb, 15);
    Step<I>(b, c, d, a, Load32(block, 9), 0xeb86d391, 21);

    // Adding the incoming state chains this block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Update(TMd5Context& context, const void* buffer, uint32_t length) {
    if (length == 0) return;
    // The shift drops the top three bits of length; they go into the high word below. A length of
    // 0x20000000 gives 0 here and 1 there.
    const uint32_t bits = length << 3;
    context.bitCount[0] += bits;
    // An unsigned sum smaller than its addend has wrapped, so one is carried into the high word.
    if (context.bitCount[0] < bits) ++context.bitCount[1];
    context.bitCount[1] += length >> 29;

    auto input = static_cast<const uint8_t*>(buffer);
    if (context.bufferCount != 0) {
        // A waiting remainder has to be completed before input is hashed directly. With 60 bytes
        // waiting and 10 arriving, 4 fill the block and 6 are left for the code below.
        const uint32_t taken = std::min(64 - context.bufferCount, length);
        std::memcpy(context.buffer + context.bufferCount, input, taken);
        context.bufferCount += taken;
        input += taken;
        length -= taken;
        if (context.bufferCount < 64) return;
        Md5Transform(context.state, context.buffer);
        context.bufferCount = 0;
    }
    for (; length >= 64; input += 64, length -= 64) Md5Transform(context.state, input);
    if (length != 0) {
        // No bytes are waiting at this point, so the tail of 1 to 63 bytes goes to the start of
        // the buffer.
        std::memcpy(context.buffer, input, length);
        context.bufferCount = length;
    }
}

void Md5Final(TMd5Digest& digest, TMd5Context& context) {
    uint32_t state[4];
    std::memcpy(state, context.state, sizeof state);
    uint8_t block[64] = {};
    const uint32_t waiting = context.bufferCount;
    std::memcpy(block, context.buffer, waiting);
    // At most 63 bytes wait, so the padding byte has room. With 55 waiting it lands on byte 55 and
    // one block is enough; with 56 a second block is needed.
    block[waiting] = 0x80;
    // The bit count takes bytes 56..63; when the padding byte reaches into them, it gets a block
    // of its own.
    if (waiting + 1 > 56) {
        Md5Transform(state, block);
        std::memset(block, 0, sizeof block);
    }
    Store32(block + 56, context.bitCount[0]);
    Store32(block + 60, context.bitCount[1]);
    Md5Transform(state, block);
    for (int i = 0; i < 4; ++i) Store32(digest.data() + 4 * i, state[i]);
    // These locals hold the digest and possibly the end of a secret message, so they are cleared
    // along with the context.
    WipeMemory(state, sizeof state);
    WipeMemory(block, sizeof block);
    WipeMemory(&context, sizeof context);
}

void Md5Buffer(const void* buffer, uint32_t length, TMd5Digest& digest) {
    TMd5Context context;
    Md5Init(context);
    Md5Update(context, buffer, length);
    Md5Final(digest, context);
}

std::string Md5Hex(const TMd5Digest& digest) {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * digest.size());
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}
