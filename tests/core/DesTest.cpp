/*
 * Checks DES from the single block up to whole buffers. Known vectors fix the block cipher, and
 * the ECB and CBC calls are then compared with it, with each other and with the openssl program
 * when that is installed. A key travels either as eight bytes, through DesSetKey, or as two 32-bit
 * words, through DesInitKey, DesEcb and DesCbc; the helpers here convert between the two. The last
 * test covers the check value derived from arbitrary data.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/crypto/xDES.h"
#include "core/text/GlobalFail.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes two digits at a time; an odd digit at the end is dropped.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
    }
    return hex;
}

std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// The two key words of an 8-byte key as callers that store keys as bytes pass them.
uint32_t KeyWord(const Bytes& key, size_t first) {
    // The lowest byte comes first: key bytes 01 23 45 67 give 0x67452301.
    return uint32_t(key[first]) | uint32_t(key[first + 1]) << 8 | uint32_t(key[first + 2]) << 16 |
           uint32_t(key[first + 3]) << 24;
}
// The high word is made of the last four key bytes and the low word of the first four. DesEcb,
// DesCbc and DesInitKey take the high one first, so swapping the two gives a different key.
uint32_t KeyHigh(const Bytes& key) {
    return KeyWord(key, 4);
}
uint32_t KeyLow(const Bytes& key) {
    return KeyWord(key, 0);
}

// The same seed gives the same bytes on every run, so a failure can be repeated.
Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

// The cipher works in place, so data is taken by value; the caller's buffer stays as it was for
// later comparison.
Bytes Cbc(Bytes data, TDesDirection direction, const Bytes& key) {
    DesCbc(data.data(), uint32_t(data.size()), direction, KeyHigh(key), KeyLow(key));
    return data;
}

Bytes Ecb(Bytes data, TDesDirection direction, const Bytes& key) {
    DesEcb(data.data(), uint32_t(data.size()), direction, KeyHigh(key), KeyLow(key));
    return data;
}

} // namespace

TEST(Des, FipsVectorsBothWays) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
        {"ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},
    };
    for (const auto& c : cases) {
        const Bytes key = FromHex(c.key);
        TDesKeySchedule schedule;
        DesSetKey(key.data(), schedule);
        Bytes block = FromHex(c.plain);
        DesBlock(block.data(), schedule, TDesDirection::Encrypt);
        EXPECT_EQ(ToHex(block), c.cipher) << c.key;
        // The block still holds the cipher text, so decrypting it must bring back the plain text.
        // One schedule serves both directions.
        DesBlock(block.data(), schedule, TDesDirection::Decrypt);
        EXPECT_EQ(ToHex(block), c.plain) << c.key;
        // The same vector through the two key words, which ties KeyHigh and KeyLow to the byte
        // order DesSetKey uses.
        EXPECT_EQ(ToHex(Ecb(FromHex(c.plain), TDesDirection::Encrypt, key)), c.cipher) << c.key;
    }
}

TEST(Des, KeyWordsHoldTheKeyBytesInStoredOrder) {
    TDesKeySchedule schedule;
    DesInitKey(schedule, 0xefcdab89, 0x67452301); // key 01 23 45 67 89 ab cd ef
    Bytes block = FromHex("4e6f772069732074");
    DesBlock(block.data(), schedule, TDesDirection::Encrypt);
    EXPECT_EQ(ToHex(block), "3fa40e8a984d4815");
}

TEST(Des, CbcRoundTripStartsLikeEcbAndChainsAcrossCalls) {
    const Bytes key = FromHex("0e329232ea6d0d73");
    const Bytes plain = RandomBytes(64, 1);
    const Bytes cipher = Cbc(plain, TDesDirection::Encrypt, key);
    EXPECT_EQ(Cbc(cipher, TDesDirection::Decrypt, key), plain);
    const Bytes firstBlock(plain.begin(), plain.begin() + 8);
    // With a zero initialisation vector the first CBC block is XORed with nothing but zeros, so it
    // equals the ECB result.
    EXPECT_EQ(Ecb(firstBlock, TDesDirection::Encrypt, key), Bytes(cipher.begin(), cipher.begin() + 8));
    // A zero initialisation vector: equal plain texts give equal cipher texts.
    EXPECT_EQ(Cbc(plain, TDesDirection::Encrypt, key), cipher);

    TDesKeySchedule schedule;
    DesSetKey(key.data(), schedule);
    for (auto direction : {TDesDirection::Encrypt, TDesDirection::Decrypt}) {
        Bytes stream = direction == TDesDirection::Encrypt ? plain : cipher;
        // Starts at zero, as DesCbc does, and is handed to each call in turn. It carries the
        // previous cipher block, so it must not be reset between blocks of one stream, but a new
        // direction needs a fresh one.
        uint8_t chain[8] = {};
        for (size_t at = 0; at < stream.size(); at += 8)
            DesCbcBlock(stream.data() + at, schedule, chain, direction);
        EXPECT_EQ(stream, direction == TDesDirection::Encrypt ? cipher : plain);
    }
}

TEST(Des, LengthNotAMultipleOfEightRaisesAndLeavesTheBuffer) {
    const Bytes key = FromHex("0123456789abcdef");
    // Lengths just beside 8 and 16, and a lone byte. The check has to come before any block is
    // changed: with 9 bytes, enciphering the first 8 and then raising would fail the comparison
    // below.
    for (uint32_t length : {1u, 7u, 9u, 15u, 17u}) {
        Bytes buffer = RandomBytes(length, length);
        const Bytes before = buffer;
        EXPECT_THROW(DesEcb(buffer.data(), length, TDesDirection::Encrypt, KeyHigh(key), KeyLow(key)),
                     EGlobalFailure)
            << length;
        EXPECT_THROW(DesCbc(buffer.data(), length, TDesDirection::Decrypt, KeyHigh(key), KeyLow(key)),
                     EGlobalFailure)
            << length;
        EXPECT_EQ(buffer, before);
    }
    // Zero is a multiple of eight, so an empty buffer passes, even with a null pointer.
    EXPECT_NO_THROW(DesCbc(nullptr, 0, TDesDirection::Encrypt, 0, 0));
}

namespace {

// openssl enc as an independent oracle for the ECB and CBC framing; DES lives in its legacy
// provider, which a system may lack.
class OpensslOracle {
public:
    // A zero exit code is not enough; the provider list must also name the legacy provider.
    static bool Available() {
        std::string output;
        return Run("openssl list -providers -provider legacy -provider default", output) &&
               output.find("legacy") != std::string::npos;
    }

    // Hands the data over in files and returns what openssl wrote, or nothing after recording a
    // test failure. Padding is switched off so that the output is as long as the input, which must
    // therefore be a multiple of eight bytes.
    std::optional<Bytes> Encipher(const std::string& cipher, const Bytes& key, const Bytes& input,
                                  bool decrypt) {
        const std::string in = dir_ / "in.bin", out = dir_ / "out.bin";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before openssl opens it.
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
        std::string command =
            "openssl enc -" + cipher + (decrypt ? " -d" : " -e") + " -nopad -K " + ToHex(key);
        // DesCbc starts from a zero vector, so openssl must be given the same; ECB takes none.
        if (cipher == "des-cbc") command += " -iv 0000000000000000";
        command += " -provider legacy -provider default -in '" + in + "' -out '" + out + "'";
        std::string output;
        if (!Run(command, output)) {
            ADD_FAILURE() << command << ": " << output;
            return std::nullopt;
        }
        std::ifstream file(out, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    // Error output is merged into the normal output, so a failure message can show what openssl
    // said. The pipe is read to its end before pclose, and just an exit code of zero counts as
    // success.
    static bool Run(const std::string& command, std::string& output) {
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (!pipe) return false;
        char chunk[256];
        while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
        return pclose(pipe) == 0;
    }

    TempDir dir_;
};

} // namespace

TEST(Des, EcbAndCbcMatchOpenssl) {
    if (!OpensslOracle::Available()) GTEST_SKIP() << "openssl or its legacy provider is missing";
    OpensslOracle openssl;
    const Bytes plain = RandomBytes(4096, 7);
    for (uint32_t seed : {11u, 12u, 13u}) {
        const Bytes key = RandomBytes(8, seed);
        const Bytes ecb = Ecb(plain, TDesDirection::Encrypt, key);
        const Bytes cbc = Cbc(plain, TDesDirection::Encrypt, key);
        // An empty optional never equals a byte vector, so a failed openssl run fails the
        // comparison too.
        EXPECT_EQ(openssl.Encipher("des-ecb", key, plain, false), ecb) << ToHex(key);
        EXPECT_EQ(openssl.Encipher("des-cbc", key, plain, false), cbc) << ToHex(key);
        EXPECT_EQ(openssl.Encipher("des-ecb", key, ecb, true), plain) << ToHex(key);
        EXPECT_EQ(openssl.Encipher("des-cbc", key, cbc, true), plain) << ToHex(key);
    }
}

TEST(DesCheckValue, FixedValuesAndTheCheckWordIsItsFirstTwoBytesLowFirst) {
    const struct {
        // A std::string with its length given, because the third case begins with a zero byte that
        // would end a C string.
        std::string data;
        const char* value;
    } cases[] = {
        {"secret", "dcbb802321eef775"},
        {"", "6a347b5c85532c01"},
        {std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8), "b4706ae352373315"},
    };
    for (const auto& c : cases) {
        uint8_t value[8];
        DesCheckValue(c.data.data(), uint32_t(c.data.size()), value);
        EXPECT_EQ(ToHex(value, sizeof value), c.value) << c.data;
        // For "secret" the value starts dc bb, so the word is 0xBBDC.
        EXPECT_EQ(DesCheckWord(c.data.data(), uint32_t(c.data.size())), value[0] | value[1] << 8) << c.data;
    }
}
