/*
 * Checks MD5 and HMAC-MD5 against published digests and against each other's edge cases. The
 * helpers turn strings into pointer and length calls and return lowercase hex. Lengths around the
 * 64-byte block matter most, since padding, buffering of partial input and the treatment of long
 * keys all change there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crypto/xDES.h"

namespace {

std::string Md5HexOf(const std::string& text) {
    TMd5Digest digest;
    Md5Buffer(text.data(), uint32_t(text.size()), digest);
    return Md5Hex(digest);
}

std::string Hmac(const std::string& key, const std::string& message) {
    // The lengths are passed explicitly, so keys that contain zero bytes are used whole.
    return HmacMd5Hex(key.data(), int(key.size()), message.data(), int(message.size()));
}

std::string Bytes(size_t count, int first, int step) {
    std::string bytes;
    // The conversion to char wraps past 255: with first 7 and step 31, byte 8 is 255 and byte 9 is
    // 286 - 256 = 30.
    for (size_t i = 0; i < count; ++i) bytes += char(first + step * int(i));
    return bytes;
}

} // namespace

// Padding needs one marker byte and an 8-byte bit count: 55 + 1 + 8 fills one block of 64, while
// 56 bytes need a second one.
TEST(Md5, Rfc1321TestSuiteInLowercase) {
    const struct {
        std::string text;
        std::string digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55 bytes leave room for the bit count in the last block, 56 do not.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5HexOf(c.text), c.digest) << c.text.size() << " bytes";
}

TEST(Md5, PiecewiseUpdatesGiveTheDigestOfOneCall) {
    const std::string text = Bytes(1000, 7, 31);
    const std::string whole = Md5HexOf(text);
    // One byte at a time, one less than a block, a full block and one more: together they cover
    // filling, exact and overflowing partial blocks.
    for (uint32_t piece : {1u, 63u, 64u, 65u}) {
        TMd5Context context;
        Md5Init(context);
        for (size_t at = 0; at < text.size(); at += piece) {
            // The last piece is cut to what is left, for example 25 bytes after fifteen pieces of
            // 65.
            Md5Update(context, text.data() + at, uint32_t(std::min<size_t>(piece, text.size() - at)));
        }
        TMd5Digest digest;
        Md5Final(digest, context);
        EXPECT_EQ(Md5Hex(digest), whole) << "pieces of " << piece;
    }
}

TEST(Md5, FinalClearsTheWholeContext) {
    TMd5Context context;
    Md5Init(context);
    // Eight bytes do not fill a block, so the text is still held in the context when Md5Final
    // runs.
    Md5Update(context, "password", 8);
    TMd5Digest digest;
    Md5Final(digest, context);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    // Compares the raw bytes of the whole object, so a field added to the context must be cleared
    // as well.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof context), std::vector<uint8_t>(sizeof context, 0));
}

// Keys longer than 64 bytes are replaced by their digest before padding, which the 80-byte and
// 65-byte rows exercise.
TEST(HmacMd5, Rfc2104AndBlockLengthKeys) {
    const struct {
        std::string key;
        std::string message;
        std::string digest;
    } cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {"", "", "74e6f7298a9c2d168935f58c001bad88"},
        // A key of exactly one block is used as it stands; one byte more and it is hashed first.
        {Bytes(64, 0, 1), "<1234.5678@example.net>", "2d4604fc60023b2833ffb36b371309de"},
        {Bytes(65, 0, 1), "<1234.5678@example.net>", "3d735304b1907b569e6575e9d336753a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hmac(c.key, c.message), c.digest) << c.key.size() << "-byte key";
}

TEST(HmacMd5, NonPositiveMessageLengthHashesThePadAlone) {
    // A negative length counts as zero, and with zero length the message pointer may be null.
    EXPECT_EQ(HmacMd5Hex("k", 1, "ignored", -5), HmacMd5Hex("k", 1, nullptr, 0));
}
