/*
 * Checks how the kind of a mail packet is told from the first bytes of its file, and two small
 * text checks on file extensions and phone prefixes. Each header is built in memory as zeros plus
 * a few words at fixed offsets, written to a temporary directory and then read back by path, so
 * file errors are covered as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ftn/NodeItems.h"
#include "core/ftn/PktHeader.h"
#include "tests/support/TempDir.h"

namespace {

// Words in packet headers are stored low byte first, whatever the byte order of the machine.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t w) {
    bytes[offset] = static_cast<uint8_t>(w);
    bytes[offset + 1] = static_cast<uint8_t>(w >> 8);
}

std::string WriteFile(const TempDir& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace

TEST(PktHeader, KindTable) {
    TempDir dir;
    std::vector<uint8_t> p2k(126, 0);
    PutWord(p2k, 0, 126);
    PutWord(p2k, 2, 43);
    PutWord(p2k, 122, 2000);
    // One byte less than 126 is enough to lose the Type2000 result.
    std::vector<uint8_t> p2k125(p2k.begin(), p2k.end() - 1);
    // 60 bytes is the shortest length accepted here; the 59-byte file below is TooShort.
    std::vector<uint8_t> fsc45(58 + 2, 0);
    PutWord(fsc45, 16, 2);
    std::vector<uint8_t> plus(58 + 2, 0);
    // The words at 40 and 44 are byte-swapped copies of each other, which marks the header as
    // Type2Plus. The 99 at offset 6 shows that the date is then not looked at.
    PutWord(plus, 40, 0x0100);
    PutWord(plus, 44, 0x0001);
    PutWord(plus, 6, 99);
    // Without that match the date words decide. These are the highest values used here, and
    // raising the seconds to 61 is enough to make the header Unknown.
    std::vector<uint8_t> type2(100, 0);
    PutWord(type2, 40, 0x0001);
    PutWord(type2, 6, 11);
    PutWord(type2, 8, 31);
    PutWord(type2, 10, 24);
    PutWord(type2, 12, 60);
    PutWord(type2, 14, 60);
    std::vector<uint8_t> bad = type2;
    PutWord(bad, 14, 61);

    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "a.pkt", p2k)), TPktHeaderKind::Type2000);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "b.pkt", p2k125)), TPktHeaderKind::Type2Plus);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "c.pkt", fsc45)), TPktHeaderKind::Type22);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "d.pkt", plus)), TPktHeaderKind::Type2Plus);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "e.pkt", type2)), TPktHeaderKind::Type2);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "f.pkt", bad)), TPktHeaderKind::Unknown);
    EXPECT_EQ(PktHeaderKind(WriteFile(dir, "g.pkt", std::vector<uint8_t>(59, 0))), TPktHeaderKind::TooShort);
    EXPECT_EQ(PktHeaderKind(dir / "missing.pkt"), TPktHeaderKind::Unreadable);
}

TEST(PktHeader, ArcmailExtensions) {
    // The extension is a dot, two letters of a weekday and one digit or letter, in either case.
    for (const char* ext : {".MO0", ".su9", ".Th1", ".SAz"}) EXPECT_TRUE(IsArcmailExt(ext)) << ext;
    for (const char* ext : {".MO", ".PKT", ".XX0", "MO0", ".MO00", ""})
        EXPECT_FALSE(IsArcmailExt(ext)) << ext;
}

TEST(PhonePrefix, ValidityTable) {
    for (const char* text : {"", "-", "7095", "7-095", "+7-095"})
        EXPECT_TRUE(IsValidPhonePrefix(text)) << text;
    for (const char* text : {"7--095", "1+2-3", "abc", "1.2"}) EXPECT_FALSE(IsValidPhonePrefix(text)) << text;
}
