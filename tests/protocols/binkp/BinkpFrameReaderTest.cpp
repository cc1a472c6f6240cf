/*
 * Feeds hand-made bytes to the BinkP frame reader and hand-made text to the file line functions,
 * and compares the results with tables. The reader is driven one byte at a time, as from a line,
 * so the cases show where a frame ends as well as what it holds. The file line cases cover
 * decoding, building and comparing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocols/binkp/BinkpFileLine.h"
#include "protocols/binkp/BinkpFrameReader.h"

namespace {

// The defaulted comparison lets whole frame lists be compared at once. Data frames carry -1 as
// their command, so they differ from a command frame with the same body.
struct TFrame {
    bool IsData;
    int Command;
    std::string Body;
    bool operator==(const TFrame&) const = default;
};

std::vector<TFrame> Frames(const std::string& wire) {
    TBinkpFrameReader reader;
    reader.Reset();
    std::vector<TFrame> frames;
    for (char c : wire) {
        // Take returns true on the byte that completes a frame; the frame is copied out before the
        // next byte goes in. Bytes left over at the end add nothing to the list.
        if (!reader.Take(static_cast<uint8_t>(c))) continue;
        if (reader.IsData)
            frames.push_back(
                {true, -1, std::string(reinterpret_cast<const char*>(reader.Data()), reader.Length)});
        else
            frames.push_back({false, reader.Command(), reader.Argument()});
    }
    return frames;
}

TEST(BinkpFrameReaderTest, CutsCraftedStreamsIntoFrames) {
    // With its command byte this makes 32767, the largest length 15 bits hold, hence the header ff
    // ff.
    const std::string big(32766, 'n');
    struct TCase {
        const char* what;
        std::string wire;
        std::vector<TFrame> frames;
    };
    // The explicit lengths keep NUL bytes inside the strings. Some literals are split because a
    // hex escape takes every hex digit after it: "\x05abcde" would be one escape.
    const std::vector<TCase> cases = {
        {"data frame of 5",
         std::string("\x00\x05"
                     "abcde",
                     7),
         {{true, -1, "abcde"}}},
        {"M_OK without argument", std::string("\x80\x01\x04", 3), {{false, 4, ""}}},
        {"argument ends at its NUL",
         std::string("\x80\x06\x07"
                     "ab\0cd",
                     8),
         {{false, 7, "ab"}}},
        {"empty data frame ends a file", std::string("\x00\x00", 2), {{true, -1, ""}}},
        // Without the skip the zero-length frame would read as the M_EOB before it.
        {"zero-length command frame is skipped",
         std::string("\x80\x01\x05\x80\x00\x80\x02\x00x", 9),
         {{false, 5, ""}, {false, 0, "x"}}},
        {"longest command frame", std::string("\xff\xff\x00", 3) + big, {{false, 0, big}}},
        {"bit 15 alone says command",
         std::string("\x80\x02\x0a"
                     "z",
                     4),
         {{false, 10, "z"}}},
        {"unknown command number kept", std::string("\x80\x01\x33", 3), {{false, 0x33, ""}}},
        {"cut-off frame gives nothing",
         std::string("\x00\x09"
                     "abc",
                     5),
         {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Frames(c.wire), c.frames) << c.what;
}

TEST(BinkpFileLineTest, DecodesBothEscapeFormsAndRefusesBadLines) {
    struct TCase {
        const char* line;
        int words;
        bool ok;
        const char* name;
    };
    // The second column is the number of words the line must have. A bare blank in a name
    // therefore makes one word too many, and the same three-word line fails for 4 but passes for
    // 3. The size 99999999999 is beyond 32 bits.
    const TCase cases[] = {
        {"with\\20blank.txt 6 1700000000 0", 4, true, "with blank.txt"},
        {"with\\x20blank.txt 6 1700000000 0", 4, true, "with blank.txt"},
        {"back\\5Cslash 6 1700000000 0", 4, true, "back\\slash"},
        {"odd\\2 6 1700000000 0", 4, false, ""},
        {"odd\\zz 6 1700000000 0", 4, false, ""},
        {"odd\\x2g 6 1700000000 0", 4, false, ""},
        {"five words 6 1700000000 0 9", 4, false, ""},
        {"name 6 1700000000", 4, false, ""},
        {"name 6 1700000000", 3, true, "name"},
        {"name -6 1700000000 0", 4, false, ""},
        {"name 99999999999 1700000000 0", 4, false, ""},
    };
    for (const auto& c : cases) {
        auto parsed = ParseBinkpFileLine(c.line, c.words);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.line;
        // Reads the name only if there is one; a wrong verdict is already reported above.
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->Name, c.name) << c.line;
        }
    }
}

TEST(BinkpFileLineTest, ComparesNamesAfterDecodingAndWithoutCase) {
    // Building a line escapes the blank as \20 and the backslash as \5C, the form without the x;
    // comparing accepts both forms.
    EXPECT_EQ(BinkpShortLine("with blank.txt", 6, 7), "with\\20blank.txt 6 7");
    EXPECT_EQ(BinkpLongLine("a\\b", 1, 2, 3), "a\\5Cb 1 2 3");
    EXPECT_TRUE(SameBinkpFile("with\\x20blank.txt 6 7", "with blank.txt", 6, 7));
    EXPECT_TRUE(SameBinkpFile("WITH\\20BLANK.TXT 6 7 0", "with blank.txt", 6, 7));
    EXPECT_FALSE(SameBinkpFile("with\\20blank.txt 6 8", "with blank.txt", 6, 7));
    EXPECT_FALSE(SameBinkpFile("with\\20blank.txt 5 7", "with blank.txt", 6, 7));
    // A line that cannot be decoded matches no file.
    EXPECT_FALSE(SameBinkpFile("with\\2", "with blank.txt", 6, 7));
}

} // namespace
