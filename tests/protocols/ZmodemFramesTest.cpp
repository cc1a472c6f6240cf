/*
 * Checks the Zmodem wire format in both directions: headers, subpackets and file information are
 * built with the Append and Build functions, compared with literal bytes or read back through the
 * reader. Input reaches the reader from a string source that can release its text in slices, so a
 * read may stop at More and be resumed with the same reader. One escaper is carried through the
 * binary header and the subpackets after it, since what it does to a byte can depend on the byte
 * before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/ZmodemFileInfo.h"
#include "protocols/ZmodemFrames.h"

namespace {

using zm::TFrame;
using zm::TFrameEnd;
using zm::THeader;
using zm::TRead;

// Copies by range and not as a C string, so zero bytes inside a frame are kept.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Feeds the reader from a string. Nothing can be read until the first Open, as limit_ starts at 0;
// after that Next returns false both at the end of a slice and at the end of the text, and Open
// tells the two apart.
class TStringSource : public zm::TByteSource {
public:
    explicit TStringSource(std::string text, size_t slice = SIZE_MAX)
        : text_(std::move(text)), slice_(slice) {}
    bool Next(uint8_t& b) override {
        if (at_ >= limit_ || at_ >= text_.size()) return false;
        b = static_cast<uint8_t>(text_[at_++]);
        return true;
    }
    // Lets the next slice of the text through: input that arrives in pieces.
    bool Open() {
        // SIZE_MAX means the whole text at once and is kept out of the addition, which would wrap
        // on a second call. With 10 bytes and a slice of 7 the limit goes to 7, then to 10.
        limit_ = slice_ == SIZE_MAX ? text_.size() : std::min(text_.size(), limit_ + slice_);
        // False once everything has been consumed, which ends the read loops even if the reader
        // still asks for more.
        return at_ < text_.size();
    }

private:
    std::string text_;
    size_t slice_;
    // Read position; it never passes limit_, which in turn never passes the size of the text.
    size_t at_ = 0;
    size_t limit_ = 0;
};

TEST(ZmodemFramesTest, HexHeadersAreTheOnesLrzszWrites) {
    std::vector<uint8_t> out;
    zm::AppendHexHeader(out, THeader::WithFlags(TFrame::ZRINIT, 0x23), false);
    // After the B come two digits of type, eight of flags and four of CRC-16: 01, 00000023, be50.
    // The literal is split because B is a hex digit and would otherwise be taken into the \x18
    // escape.
    EXPECT_EQ(Text(out), "**\x18"
                         "B0100000023be50\r\x8a\x11");
    out.clear();
    zm::AppendHexHeader(out, THeader::WithPosition(TFrame::ZRQINIT, 0), false);
    EXPECT_EQ(Text(out), "**\x18"
                         "B00000000000000\r\x8a\x11");
    // No XON after ZACK and ZFIN, and none at all in direct mode.
    for (auto [type, direct] :
         {std::pair{TFrame::ZACK, false}, {TFrame::ZFIN, false}, {TFrame::ZRPOS, true}}) {
        out.clear();
        zm::AppendHexHeader(out, THeader::WithPosition(type, 0x1234), direct);
        // With an XON at the end the last byte would be 0x11 instead of the line feed with its
        // high bit set.
        EXPECT_EQ(out.back(), 0x8A) << static_cast<int>(type);
    }
}

TEST(ZmodemFramesTest, EscapesByMode) {
    struct TCase {
        bool Direct;
        bool Controls;
        uint8_t Before;
        uint8_t Byte;
        bool Escaped;
    };
    // A CR is escaped only after '@', and 0x8D likewise after 0xC0, the same character with the
    // high bit set. In direct mode just 0x18 is escaped among these bytes, and Controls changes
    // nothing: 0x01 goes out as it is.
    const TCase cases[] = {
        {false, false, 'a', 0x10, true},  {false, false, 'a', 0x11, true},  {false, false, 'a', 0x13, true},
        {false, false, 'a', 0x18, true},  {false, false, 'a', 0x90, true},  {false, false, 'a', 0x91, true},
        {false, false, 'a', 0x93, true},  {false, false, 'a', 0x0D, false}, {false, false, '@', 0x0D, true},
        {false, false, 0xC0, 0x8D, true}, {false, false, 'a', 0x01, false}, {false, false, 'a', 0x7F, false},
        {false, true, 'a', 0x01, true},   {false, true, 'a', 0x81, true},   {false, true, 'a', 0x20, false},
        {true, false, 'a', 0x18, true},   {true, false, 'a', 0x11, false},  {true, false, 'a', 0x13, false},
        {true, false, '@', 0x0D, false},  {true, true, 'a', 0x01, false},
    };
    for (const TCase& c : cases) {
        zm::TEscaper e;
        e.Direct = c.Direct;
        e.EscapeControls = c.Controls;
        std::vector<uint8_t> out;
        // Only sets the previous byte the escaper remembers; its output is dropped so that the
        // comparison sees the second byte alone.
        e.Put(c.Before, out);
        out.clear();
        e.Put(c.Byte, out);
        // An escaped byte goes out as ZDLE and the byte with bit 6 flipped: 0x11 becomes 0x51,
        // 0x91 becomes 0xD1.
        std::vector<uint8_t> want = c.Escaped
                                        ? std::vector<uint8_t>{zm::ZDLE, static_cast<uint8_t>(c.Byte ^ 0x40)}
                                        : std::vector<uint8_t>{c.Byte};
        EXPECT_EQ(out, want) << "byte " << static_cast<int>(c.Byte) << " after " << static_cast<int>(c.Before)
                             << " direct " << c.Direct << " controls " << c.Controls;
    }
}

// A binary header and two subpackets of every byte value come back whole, whatever the CRC, the
// mode and the size of the pieces the input arrives in.
TEST(ZmodemFramesTest, BinaryFramesReadBackInAnyPieces) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    for (bool crc32 : {false, true})
        for (bool direct : {false, true})
            for (size_t slice : {size_t{1}, size_t{7}, size_t{4096}}) {
                // A slice of 1 also cuts between ZDLE and the byte it escapes, so the reader has
                // to remember a half-read escape.
                SCOPED_TRACE(testing::Message()
                             << "crc32 " << crc32 << " direct " << direct << " slice " << slice);
                zm::TEscaper e;
                e.Direct = direct;
                // Noise ahead of the header, which the reader must skip to find the frame.
                std::vector<uint8_t> wire = {'x', zm::XON};
                // Four different bytes in the position reveal any mix-up in their order.
                zm::AppendBinaryHeader(wire, THeader::WithPosition(TFrame::ZDATA, 0x01020304), crc32, e);
                zm::AppendSubpacket(wire, all.data(), all.size(), TFrameEnd::CrcG, crc32, e);
                zm::AppendSubpacket(wire, all.data(), 3, TFrameEnd::CrcE, crc32, e);
                TStringSource source(Text(wire), slice);
                zm::TReader reader(direct, 1024);
                TRead r = TRead::More;
                while (r == TRead::More && source.Open()) r = reader.ReadHeader(source);
                ASSERT_EQ(r, TRead::Header);
                EXPECT_EQ(reader.Header().Type, TFrame::ZDATA);
                EXPECT_EQ(reader.Header().Position(), 0x01020304u);
                EXPECT_EQ(reader.HeaderCrc32(), crc32);
                for (auto [length, end] :
                     {std::pair{size_t{256}, TFrameEnd::CrcG}, {size_t{3}, TFrameEnd::CrcE}}) {
                    // Tried without Open first, as the current slice may already hold the
                    // subpacket: with 4096 the whole wire is released before the header is read.
                    r = reader.ReadData(source);
                    while (r == TRead::More && source.Open()) r = reader.ReadData(source);
                    ASSERT_EQ(r, TRead::Data);
                    EXPECT_EQ(reader.End(), end);
                    EXPECT_EQ(reader.DataBytes(),
                              std::vector<uint8_t>(all.begin(), all.begin() + static_cast<long>(length)));
                    reader.ResetData();
                }
            }
}

// sz -e sends its ZSINIT as a hex header: the subpacket after it carries a CRC-16, and the CR
// and LF that end the header are no data.
TEST(ZmodemFramesTest, ASubpacketAfterAHexHeaderReadsWithCrc16) {
    std::vector<uint8_t> wire;
    zm::AppendHexHeader(wire, THeader::WithFlags(TFrame::ZSINIT, zm::TESCCTL), false);
    zm::TEscaper e;
    // The closing zero is part of the data, so sizeof gives 3 and all three bytes must come back.
    const uint8_t attention[] = {'a', 't', 0};
    zm::AppendSubpacket(wire, attention, sizeof attention, TFrameEnd::CrcW, false, e);
    for (bool direct : {false, true}) {
        TStringSource source(Text(wire));
        source.Open();
        zm::TReader reader(direct, 1024);
        ASSERT_EQ(reader.ReadHeader(source), TRead::Header);
        EXPECT_EQ(reader.Header().Type, TFrame::ZSINIT);
        ASSERT_EQ(reader.ReadData(source), TRead::Data) << direct;
        EXPECT_EQ(reader.DataBytes(), std::vector<uint8_t>(attention, attention + 3));
    }
}

TEST(ZmodemFramesTest, FaultyInputIsReportedNotTaken) {
    std::vector<uint8_t> hex;
    // This position puts letters among the hex digits; without them the upper-case copy below
    // would equal the original.
    zm::AppendHexHeader(hex, THeader::WithPosition(TFrame::ZRPOS, 0xABCDEF), false);
    std::string upper = Text(hex);
    for (char& c : upper)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    zm::TEscaper e;
    std::vector<uint8_t> data;
    zm::AppendBinaryHeader(data, THeader::WithPosition(TFrame::ZDATA, 0), true, e);
    size_t headerEnd = data.size();
    std::vector<uint8_t> payload(40, 'p');
    zm::AppendSubpacket(data, payload.data(), payload.size(), TFrameEnd::CrcW, true, e);
    std::string flipped = Text(data);
    // Hits the eleventh payload byte and turns 'p' into 'q'. Neither needs escaping, so the
    // framing stays intact and only the CRC can tell.
    flipped[headerEnd + 10] ^= 0x01;
    // The wire itself is correct; its case fails because the reader is limited to 39 bytes and the
    // payload has 40.
    std::string overlong = Text(data);

    struct TCase {
        const char* What;
        std::string Wire;
        bool Data;
        TRead Want;
        uint32_t MaxBlock;
    };
    // Five CAN in a row cancel. After four, the '*' of the header breaks the run, so the CAN
    // inside the header does not count as the fifth.
    const TCase cases[] = {
        {"upper-case hex digits", upper, false, TRead::HeaderCrcError, 1024},
        {"five CAN", std::string("ab\x18\x18\x18\x18\x18", 7), false, TRead::Cancelled, 1024},
        {"four CAN and a hex header", std::string("\x18\x18\x18\x18", 4) + Text(hex), false, TRead::Header,
         1024},
        {"a flipped data byte", flipped, true, TRead::DataCrcError, 1024},
        {"a subpacket beyond the block size", overlong, true, TRead::DataTooLong, 39},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStringSource source(c.Wire);
        source.Open();
        zm::TReader reader(false, c.MaxBlock);
        TRead r = reader.ReadHeader(source);
        if (c.Data) {
            ASSERT_EQ(r, TRead::Header);
            r = reader.ReadData(source);
        }
        EXPECT_EQ(r, c.Want);
    }
}

TEST(ZmodemFramesTest, FileInfoParsesAsItIsBuilt) {
    std::vector<uint8_t> built = zm::BuildFileInfo({"dir\\name with blank.txt", 123456, 01234567});
    // The backslash goes out as a slash, the size in decimal and the time as twelve octal digits.
    // The length is given because of the zeros inside: 23 + 1 for the name, 19 + 1 for the rest.
    // The literal is split so that \0 does not take in the digits 12.
    EXPECT_EQ(Text(built), std::string("dir/name with blank.txt\0"
                                       "123456 000001234567\0",
                                       44));

    struct TCase {
        std::string Data;
        std::string Name;
        uint32_t Size;
        uint32_t Time;
        bool NameTooLong = false;
    };
    const uint32_t now = 1700000000;
    // Time is octal, so 10 reads as 8. A missing time or 000 gives now, while 9, which is no octal
    // digit, gives 0. A size that is malformed or beyond 32 bits becomes 0, and in the huge case
    // the time after it is still read. Names are cut at 254 characters, and NameTooLong is set
    // only when something was cut.
    const TCase cases[] = {
        {Text(built), "dir\\name with blank.txt", 123456, 01234567},
        {std::string("a/b\0"
                     "77 10 100644 0 1 77\0",
                     24),
         "a\\b", 77, 8},
        {std::string("plain\0"
                     "12\0",
                     9),
         "plain", 12, now},
        {std::string("bad\0"
                     "1x2 9\0",
                     10),
         "bad", 0, 0},
        {std::string("zeros\0"
                     "5     000\0",
                     16),
         "zeros", 5, now},
        {std::string("huge\0"
                     "99999999999 1\0",
                     18),
         "huge", 0, 1},
        {std::string(300, 'n'), std::string(254, 'n'), 0, now, true},
        {std::string(254, 'n') + std::string("\0"
                                             "3\0",
                                             3),
         std::string(254, 'n'), 3, now},
        {"", "", 0, now},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = zm::ParseFileInfo(reinterpret_cast<const uint8_t*>(c.Data.data()), c.Data.size(), now);
        EXPECT_EQ(info.Name, c.Name);
        EXPECT_EQ(info.Size, c.Size);
        EXPECT_EQ(info.FileTime, c.Time);
        EXPECT_EQ(info.NameTooLong, c.NameTooLong);
    }
}

} // namespace
