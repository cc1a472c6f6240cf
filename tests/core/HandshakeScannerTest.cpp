/*
 * Builds EMSI and TZP/PZT handshake text and checks what the scanner reports, what it removes from
 * the buffer and what it leaves for later input. Small helpers assemble valid frames, and Scan
 * feeds a stream in pieces while draining the buffer after each one. A kind that carries data has
 * to be followed by TakeEmsiPacketData, since the scan itself stops before the length field. The
 * last two tests cover splitting packet data into bracketed fields and undoing backslash escapes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/ftn/HandshakeScanner.h"
#include "core/io/Crc.h"
#include "core/text/NumUtil.h"
#include "tests/support/ScanFromStart.h"

namespace {

// The checksum covers the name, length and data but not the two leading asterisks, so callers pass
// the body without them.
std::string Crc4(std::string_view s) {
    return HexStr4(Crc16Block(s.data(), s.size()));
}

std::string Seq(std::string_view name) {
    const std::string body = "EMSI_" + std::string(name);
    return "**" + body + Crc4(body);
}

// The length is four hex digits between name and data: 16 bytes of data give "0010".
std::string DataSeq(std::string_view name, std::string_view data) {
    const std::string body =
        "EMSI_" + std::string(name) + HexStr4(static_cast<uint32_t>(data.size())) + std::string(data);
    return "**" + body + Crc4(body);
}

// What the scanner reports on a stream, fed in the given pieces: each kind, and for a kind with
// data the data as text.
std::vector<std::string> Scan(const std::string& stream, const std::vector<size_t>& pieces) {
    std::vector<std::string> found;
    std::string buffer;
    size_t at = 0;
    for (size_t piece : pieces) {
        buffer += stream.substr(at, piece);
        at += piece;
        for (;;) {
            // A result of None has two meanings. If the buffer shrank, a bad sequence was dropped
            // and more may follow, so the scan repeats. If the size is unchanged, the scanner
            // needs more input and the loop ends.
            const size_t before = buffer.size();
            const TEmsiSeqKind kind = ScanFromStart(buffer);
            if (kind != TEmsiSeqKind::None) {
                std::string item = std::to_string(static_cast<int>(kind));
                // The data must be taken before the next scan, because the buffer still begins
                // with its length field.
                if (EmsiSeqTable[static_cast<int>(kind)].HasData) item += ":" + TakeEmsiPacketData(buffer);
                found.push_back(item);
            } else if (buffer.size() == before) {
                break;
            }
        }
    }
    return found;
}

} // namespace

TEST(HandshakeScanner, InqCrcIsTheKnownValue) {
    EXPECT_EQ(Seq("INQ"), "**EMSI_INQC816");
    std::string text = "xy**EMSI_INQC816";
    EXPECT_EQ(ScanFromStart(text), TEmsiSeqKind::INQ);
    EXPECT_EQ(text, "");
}

TEST(HandshakeScanner, EdgeRows) {
    struct Case {
        std::string text;
        TEmsiSeqKind kind;
        std::string left;
    };
    // The frame is 34 characters: 10 up to the name, 4 of length, 16 of data and 4 of checksum.
    // Hence dat.substr(10) below is what remains after a DAT report.
    const std::string dat = DataSeq("DAT", "{EMSI}{2:5020/1}");
    std::string badDat = dat;
    // Index 20 falls inside the data, so the length still holds and the checksum does not.
    badDat[20] = 'X';
    // Names match by exact case, checksum digits in either case. An unfinished sequence stays in
    // the buffer; a complete one with a wrong checksum or unknown name is removed without a
    // report, except that DAT gives BadDat.
    const Case cases[] = {
        {"**EMSI_DAT00", TEmsiSeqKind::None, "**EMSI_DAT00"},
        {"junk-TZP16B2-rest", TEmsiSeqKind::TZP, "rest"},
        {"-PZT8AF6-**EMSI_INQC816", TEmsiSeqKind::PZT, "**EMSI_INQC816"},
        {"**EMSI_INQC816-TZP16B2-", TEmsiSeqKind::INQ, "-TZP16B2-"},
        {"-tzp16b2-", TEmsiSeqKind::None, "-tzp16b2-"},
        {"**emsi_inqC816", TEmsiSeqKind::None, ""},
        {"**EMSI_INQc816", TEmsiSeqKind::INQ, ""},
        {"**EMSI_INQC817z", TEmsiSeqKind::None, "z"},
        {"ab**EMSI_XYZ0000rest", TEmsiSeqKind::None, "rest"},
        {"**EMSI_XYZ", TEmsiSeqKind::None, "**EMSI_XYZ"},
        {"**EMSI_DATzz00", TEmsiSeqKind::None, ""},
        {"noise only", TEmsiSeqKind::None, "noise only"},
        {dat + "tail", TEmsiSeqKind::DAT, dat.substr(10) + "tail"},
        {dat.substr(0, dat.size() - 1), TEmsiSeqKind::None, dat.substr(0, dat.size() - 1)},
        {badDat + "tail", TEmsiSeqKind::BadDat, "tail"},
        {DataSeq("ISI", "x").substr(0, 18) + "0000", TEmsiSeqKind::None, "000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(ScanFromStart(text), c.kind);
        EXPECT_EQ(text, c.left);
    }
}

TEST(HandshakeScanner, PacketDataIsTakenWithItsFrame) {
    std::string text = DataSeq("DAT", "{EMSI}{2:5020/1}") + "**EMSI_ACK";
    ASSERT_EQ(ScanFromStart(text), TEmsiSeqKind::DAT);
    EXPECT_EQ(TakeEmsiPacketData(text), "{EMSI}{2:5020/1}");
    EXPECT_EQ(text, "**EMSI_ACK");
    // A length that is not hex yields no data and leaves the text untouched.
    std::string bad = "zz00rest";
    EXPECT_EQ(TakeEmsiPacketData(bad), "");
    EXPECT_EQ(bad, "zz00rest");
}

TEST(HandshakeScanner, FindsTheSameSequencesInAnyPieces) {
    const std::string stream = "\r\nlogin: " + Seq("REQ") + " noise " +
                               DataSeq("DAT", "{EMSI}{2:5020/1}{}}{x}") + "**EMSI_QQQ1234" + Seq("ACK") +
                               "**" + Seq("ACK") + "-TZP16B2-" + DataSeq("ISI", "{abc}") + "**EMSI_NAKFFFF" +
                               "-PZT8AF6-" + Seq("HBT") + "**EMSI_IN";
    // Numbers are the enum values of the kinds. The unknown QQQ, the NAK with a wrong checksum and
    // the unfinished tail add no item.
    const std::vector<std::string> expected{"1", "4:{EMSI}{2:5020/1}{}}{x}", "5", "5", "14", "10:{abc}", "15",
                                            "3"};
    ASSERT_EQ(Scan(stream, {stream.size()}), expected);
    EXPECT_EQ(Scan(stream, std::vector<size_t>(stream.size(), 1)), expected);
    // The fixed seed makes a failing round repeatable; pieces run from 1 to 23 characters.
    std::mt19937 random(20240601);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> pieces;
        for (size_t left = stream.size(); left > 0;) {
            const size_t piece = std::min(left, static_cast<size_t>(random() % 23 + 1));
            pieces.push_back(piece);
            left -= piece;
        }
        EXPECT_EQ(Scan(stream, pieces), expected) << "round " << round;
    }
}

TEST(EmsiFields, SplitTable) {
    struct Case {
        const char* data;
        bool ok;
        std::vector<std::string> fields;
    };
    // A doubled closing character stands for one literal character, so "{ab}}" never closes and
    // fails, while "{a}}b}" gives "a}b".
    const Case cases[] = {
        {"{EMSI}{2:5020/1 2:5020/2}{}", true, {"EMSI", "2:5020/1 2:5020/2", ""}},
        {"{a}}b}[c]}", true, {"a}b", "c]"}},
        {"", true, {}},
        {"{abc", false, {}},
        {"{ab}}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        TStringColl coll;
        // A successful split must replace earlier contents, not add to them.
        coll.Add("stale");
        EXPECT_EQ(SplitEmsiFields(c.data, coll, '}'), c.ok);
        if (!c.ok) continue;
        std::vector<std::string> fields;
        for (int64_t i = 0; i < coll.Count(); ++i) fields.push_back(coll.StringAt(i));
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(EmsiFields, UnescapeTable) {
    // A null result means the text is refused and left unchanged. An escaped control character
    // such as \0A becomes "?", but a raw tab or a raw high byte is refused.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\7Bb\\\\c", "a{b\\c"}, {"\\0A", "?"},     {"\\e9", "\xE9"}, {"plain", "plain"},
        {"\\G1", nullptr},         {"\\", nullptr},   {"\\4", nullptr}, {"tab\there", nullptr},
        {"\xE9", nullptr},         {"\\4x", nullptr},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        std::string text = in;
        EXPECT_EQ(UnescapeEmsiString(text), out != nullptr);
        EXPECT_EQ(text, out ? out : in);
    }
}
