/*
 * Tests the block protocol in three steps: writing blocks to the wire, parsing them back, and
 * putting their data in order. Encode builds a wire string and ParseAll feeds it to a parser byte
 * by byte, collecting the good blocks and counting the bad ones. Store and Drain work on the input
 * side alone, which takes blocks by sequence number and gives out a plain byte stream. Sequence
 * numbers run from 0 to 127 and wrap; a new input expects 1 first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coll/xColl.h"
#include "lines/NiagaraInput.h"
#include "lines/NiagaraParser.h"
#include "lines/NiagaraWire.h"

namespace {

const uint8_t* Bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Encode(uint8_t ack, uint8_t seq, const std::string& data, uint8_t xorByte = 0) {
    std::string wire;
    AppendNiagaraBlock(wire, ack, seq, Bytes(data), data.size(), xorByte);
    return wire;
}

struct TParsed {
    std::vector<std::string> Good;
    int Bad = 0;
};

// Takes the XOR off each byte before the parser sees it. The data is copied out as soon as a block
// is reported, before the next byte is fed.
TParsed ParseAll(TNiagaraParser& parser, const std::string& wire, uint8_t xorByte = 0) {
    TParsed out;
    for (char c : wire) {
        switch (parser.Feed(static_cast<uint8_t>(c) ^ xorByte)) {
        case TNiagaraParsed::GoodBlock:
            out.Good.emplace_back(reinterpret_cast<const char*>(parser.Data()), parser.Length());
            break;
        case TNiagaraParsed::BadBlock:
            ++out.Bad;
            break;
        case TNiagaraParsed::Nothing:
            break;
        }
    }
    return out;
}

TEST(NiagaraWireTest, SeqDiffWrapsAtTheWindow) {
    struct Case {
        uint8_t a, b;
        int diff;
    };
    // The rows follow the plain difference a - b: from 32 up it loses 128, from -32 down it gains
    // 128. So 31 - 0 stays 31, 32 - 0 becomes -96, and 10 - 120 = -110 becomes 18.
    const Case cases[] = {
        {5, 3, 2},   {3, 5, -2},    {0, 127, 1},   {127, 0, -1},   {31, 0, 31}, {32, 0, -96},
        {0, 32, 96}, {96, 64, -96}, {10, 120, 18}, {120, 10, -18}, {64, 64, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SeqDiff(c.a, c.b), c.diff) << int(c.a) << " " << int(c.b);
}

TEST(NiagaraWireTest, BlockLayoutEscapesEverySyncByteAfterTheSync) {
    // Length 0x18 and data 0x18 are both escaped; the CRC bytes follow low byte first.
    const std::string data(0x18, '\x18');
    const std::string wire = Encode(0x18, 0x18, data);
    ASSERT_EQ(wire.substr(0, 5), std::string(5, '\x18'));
    // Length, acknowledgement and sequence are all 0x18, and each goes out as the pair 18 58. That
    // takes bytes 5 to 10, so the 24 data pairs start at 11.
    EXPECT_EQ(wire.substr(5, 6), "\x18\x58\x18\x58\x18\x58");
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(wire.substr(11 + 2 * i, 2), "\x18\x58");
    const std::string plain = Encode(1, 2, "AB");
    // AB stands in a literal of its own because A and B are hex digits and would be read as part
    // of the escape before them.
    EXPECT_EQ(plain.substr(0, 10), std::string(5, '\x18') + "\x02\x01\x02"
                                                            "AB");
    // Five syncs, then length, ack, seq and two data bytes, then four CRC bytes, none of them
    // escaped here.
    EXPECT_EQ(plain.size(), 5u + 5u + 4u);
}

TEST(NiagaraWireTest, XorCoversSyncEscapesAndFields) {
    const uint8_t x = NiagaraOutXor(true);
    const std::string wire = Encode(1, 1, "\x18", x);
    EXPECT_EQ(static_cast<uint8_t>(wire[0]), 0x18 ^ x);
    // The XOR goes over the finished wire, syncs and escapes included, so no plain sync byte is
    // left in this block.
    EXPECT_EQ(wire.find('\x18'), std::string::npos);
    TStringColl log;
    TNiagaraParser parser(log);
    // What one side sends with its out value, the other reads with its in value, hence true above
    // and false here.
    EXPECT_EQ(ParseAll(parser, wire, NiagaraInXor(false)).Good, std::vector<std::string>{"\x18"});
    EXPECT_NE(NiagaraOutXor(true), NiagaraOutXor(false));
}

TEST(NiagaraParserTest, ReadsBlocksBackAfterNoiseAndPreambles) {
    TStringColl log;
    TNiagaraParser parser(log);
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    // The two sync bytes after the noise are too few to start a block and must be skipped like the
    // rest. The blocks of 255 bytes have the greatest length one byte can state, and the two
    // together carry every byte value.
    const std::string wire = "line noise\x18\x18" + std::string(NiagaraCallerPreamble) +
                             Encode(1, 1, all.substr(0, 255)) + "-PZT8AF6-" + Encode(2, 2, "") +
                             Encode(3, 3, all.substr(1));
    TParsed got = ParseAll(parser, wire);
    EXPECT_EQ(got.Good, (std::vector<std::string>{all.substr(0, 255), "", all.substr(1)}));
    EXPECT_EQ(got.Bad, 0);
    EXPECT_EQ(parser.Ack(), 3);
    EXPECT_EQ(parser.Seq(), 3);
    EXPECT_EQ(log.Count(), 0);
}

TEST(NiagaraParserTest, DamageIsLoggedAndTheNextBlockStillReads) {
    struct Case {
        const char* name;
        size_t at;
        uint8_t mask;
        const char* logLine;
        int bad;
    };
    // The wire of block 5 carrying "hello": sync 0-4, length 5, ack 6, seq 7, data 8-12, CRC 13-16.
    const Case cases[] = {
        {"data", 9, 0x01, "Block data CRC error, seq byte = 05??", 1},
        {"crc", 15, 0x80, "Block data CRC error, seq byte = 05??", 1},
        {"length longer", 5, 0x20, "Block data unexpected end, seq byte = 05??", 0},
        {"length shorter", 5, 0x04, "Block data CRC error, seq byte = 05??", 1},
    };
    for (const Case& c : cases) {
        TStringColl log;
        TNiagaraParser parser(log);
        std::string damaged = Encode(1, 5, "hello");
        // The offsets hold because no byte of this block needs an escape. Length 5 becomes 37 with
        // mask 0x20, so the next block's sync arrives in the middle of the data: that is logged
        // but not reported as a bad block. With mask 0x04 it becomes 1, so the CRC is taken from
        // "ello" and fails.
        damaged[c.at] = static_cast<char>(damaged[c.at] ^ c.mask);
        TParsed got = ParseAll(parser, damaged + Encode(1, 6, "world"));
        EXPECT_EQ(got.Good, std::vector<std::string>{"world"}) << c.name;
        EXPECT_EQ(got.Bad, c.bad) << c.name;
        ASSERT_EQ(log.Count(), 1) << c.name;
        EXPECT_EQ(log.StringAt(0), c.logLine) << c.name;
    }
}

// Reads only what is ready in sequence; blocks behind a gap stay waiting and are not returned.
std::string Drain(TNiagaraInput& in) {
    std::string out;
    uint8_t b;
    while (in.GetChar(b)) out.push_back(static_cast<char>(b));
    in.Compact();
    return out;
}

// True means the block was kept, either for reading or to wait; false means a duplicate, an old
// block or one too far ahead.
bool Store(TNiagaraInput& in, uint8_t seq, const std::string& data) {
    return in.Store(seq, Bytes(data), data.size());
}

TEST(NiagaraInputTest, BlocksOutOfOrderComeOutInOrderOnce) {
    TNiagaraInput in;
    EXPECT_TRUE(Store(in, 3, "three"));
    EXPECT_TRUE(Store(in, 2, "two"));
    EXPECT_FALSE(Store(in, 2, "two"));
    EXPECT_EQ(in.Waiting(), 2u);
    EXPECT_EQ(Drain(in), "");
    // Block 1 closes the gap and releases 2 and 3 with it.
    EXPECT_TRUE(Store(in, 1, "one"));
    EXPECT_EQ(Drain(in), "onetwothree");
    EXPECT_FALSE(Store(in, 2, "two"));
    EXPECT_EQ(in.Expected(), 4);
    EXPECT_EQ(in.Waiting(), 0u);
}

TEST(NiagaraInputTest, SequenceWrapsFrom127ToZero) {
    TNiagaraInput in;
    std::string expect;
    for (int i = 1; i <= 130; ++i) {
        // The text carries the full count, so block 129 differs from block 1 although both have
        // sequence 1.
        const std::string piece = "<" + std::to_string(i) + ">";
        EXPECT_TRUE(Store(in, static_cast<uint8_t>(i & 0x7F), piece));
        expect += piece;
    }
    EXPECT_EQ(Drain(in), expect);
    EXPECT_EQ(in.Expected(), 3);
}

TEST(NiagaraInputTest, FarFutureBlocksAreDroppedAndTheSessionGoesOn) {
    // 40 distinct sequences ahead of the expected one: only those within the slots are kept.
    for (uint8_t expected : {uint8_t{1}, uint8_t{64}, uint8_t{120}}) {
        TNiagaraInput in;
        std::string lead;
        // Brings the input to the wanted sequence by storing and reading all blocks before it.
        // From 120, the blocks ahead then run across the wrap to 0.
        for (uint8_t s = 1; s != expected; s = static_cast<uint8_t>((s + 1) & 0x7F)) {
            ASSERT_TRUE(Store(in, s, "x"));
            lead += "x";
        }
        ASSERT_EQ(Drain(in), lead);
        int kept = 0;
        for (int ahead = 1; ahead <= 40; ++ahead)
            kept += Store(in, static_cast<uint8_t>((expected + ahead) & 0x7F),
                          std::string(1, char('A' + ahead % 26)));
        // Sequences 1 to 30 ahead are kept and 31 to 40 are refused. With the expected block that
        // makes 31 in a row, the first being "@" and the next "B".
        EXPECT_EQ(kept, 30) << int(expected);
        EXPECT_LE(in.Waiting(), TNiagaraInput::Slots);
        EXPECT_TRUE(Store(in, expected, "@"));
        std::string got = Drain(in);
        ASSERT_EQ(got.size(), 31u);
        EXPECT_EQ(got.substr(0, 2), "@B");
        EXPECT_EQ(in.Waiting(), 0u);
        EXPECT_EQ(in.Expected(), (expected + 31) & 0x7F);
    }
}

TEST(NiagaraInputTest, FullBufferHoldsBlocksBackUntilRead) {
    TNiagaraInput in;
    const std::string block(255, 'b');
    // 32 blocks of 255 make 8160 bytes, all delivered to the buffer, so none waits in a slot.
    for (uint8_t s = 1; s <= 32; ++s) ASSERT_TRUE(Store(in, s, block));
    EXPECT_EQ(in.Waiting(), 0u);
    // A 33rd block would not fit whole: it waits for the reader.
    EXPECT_TRUE(Store(in, 33, std::string(255, 'c')));
    EXPECT_EQ(in.Waiting(), 1u);
    EXPECT_EQ(Drain(in), std::string(32 * 255, 'b'));
    // Reading frees the room but does not fetch the waiting block, as the Drain above returned
    // only the first 32; Deliver moves it in.
    in.Deliver();
    EXPECT_EQ(Drain(in), std::string(255, 'c'));
    EXPECT_EQ(in.Expected(), 34);
}

} // namespace
