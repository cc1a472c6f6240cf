/*
 * Checks that the binkp stream cipher gives results independent of how its input is cut up. One
 * test feeds the same plaintext to two encryptors, bytewise and in blocks, and compares their
 * output; the other encrypts once, then decrypts while the line hands over the ciphertext in
 * different portions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/binkp/BinkpCipher.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

constexpr uint8_t Key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// The i / 7 term shifts the pattern, so it does not repeat every 256 bytes: index 1 gives 131,
// index 2 gives 6 (262 & 0xFF), index 7 gives 150 (918 & 0xFF).
std::string Stream(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}

// Pieces of the sizes the session puts: frame headers, short commands, data pieces and blocks,
// none of them a multiple of a cipher block at the start of a flush group.
const std::vector<size_t> PieceSizes = {2, 1, 9, 264, 1024, 3, 2, 4096, 7, 100, 263, 265, 8, 2, 2048, 1};

TEST(BinkpCipherTest, BlocksPutWholeGiveTheBytesThatPutGivesOneByOne) {
    TDesKeySchedule schedule;
    DesSetKey(Key, schedule);
    const std::string plain = Stream(20000);
    TMemoryPort byByte;
    TMemoryPort byBlock;
    TBinkpEncryptor one(schedule);
    TBinkpEncryptor whole(schedule);
    size_t at = 0;
    for (size_t i = 0; at < plain.size(); ++i) {
        // The sizes are cycled and the last piece is clipped: two rounds of 8095 bytes and seven
        // more pieces reach 17495, so the next 4096 becomes 2505.
        const size_t n = std::min(PieceSizes[i % PieceSizes.size()], plain.size() - at);
        for (size_t k = 0; k < n; ++k) one.Put(byByte, static_cast<uint8_t>(plain[at + k]));
        whole.PutBlock(byBlock, reinterpret_cast<const uint8_t*>(plain.data() + at),
                       static_cast<uint32_t>(n));
        at += n;
        // Comparing after each piece also catches output that is held back or released at a
        // different moment.
        ASSERT_EQ(byBlock.TakeOutput(), byByte.TakeOutput()) << "after " << at << " bytes";
    }
}

TEST(BinkpCipherTest, TakenBlocksDecryptWhateverPiecesTheLineDeliversThemIn) {
    TDesKeySchedule schedule;
    DesSetKey(Key, schedule);
    const std::string plain = Stream(12000);
    TMemoryPort out;
    TBinkpEncryptor encryptor(schedule);
    encryptor.PutBlock(out, reinterpret_cast<const uint8_t*>(plain.data()),
                       static_cast<uint32_t>(plain.size()));
    const std::string cipher = out.TakeOutput();
    ASSERT_EQ(cipher.size(), plain.size());

    for (size_t arrival : {size_t{1}, size_t{5}, size_t{8}, size_t{13}, size_t{4096}}) {
        TMemoryPort line(cipher);
        TBinkpDecryptor decryptor(schedule);
        std::string got;
        // Single bytes (frame headers) and bodies of every size, as the frame reader asks.
        for (size_t i = 0; got.size() < plain.size();) {
            // More bytes are released only when the decryptor is not ready; if none can be, the
            // loop ends and the comparison below reports the shortfall.
            if (!decryptor.Ready(line) && !line.Release(arrival)) break;
            const size_t want = std::min(PieceSizes[i % PieceSizes.size()], plain.size() - got.size());
            if (want == 1) {
                uint8_t b;
                if (decryptor.Get(line, b)) got.push_back(static_cast<char>(b));
            } else {
                std::string body(want, '\0');
                const int32_t n =
                    decryptor.Take(line, reinterpret_cast<uint8_t*>(body.data()), static_cast<int32_t>(want));
                // Take may return fewer bytes than wanted, so only the first n are kept; progress
                // is measured by got, not by i.
                got.append(body, 0, static_cast<size_t>(n));
            }
            ++i;
        }
        EXPECT_EQ(got, plain) << "arriving " << arrival << " bytes at a time";
    }
}

} // namespace
