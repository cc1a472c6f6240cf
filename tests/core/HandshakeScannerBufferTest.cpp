/*
 * Feeds handshake text to THandshakeScanner in pieces and compares the outcome with ScanFromStart,
 * which is run on the whole text. The scanner holds unfinished text between Append calls and drops
 * what it has used, so both the sequences found and the text left are checked. Further tests cover
 * long noise, a large packet and deletions made by the caller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/HandshakeScanner.h"
#include "tests/support/ScanFromStart.h"

namespace {

struct TFound {
    TEmsiSeqKind Kind;
    std::string Data;
    bool operator==(const TFound&) const = default;
};

// As the handshake stage does: scan until nothing more is consumed.
template <typename ScanOnce, typename TakeData, typename Text>
void ScanAll(ScanOnce scanOnce, TakeData takeData, Text text, std::vector<TFound>& found) {
    for (;;) {
        // This is a copy, because the scan may change the text that text() shows.
        const std::string before(text());
        const TEmsiSeqKind kind = scanOnce();
        if (kind == TEmsiSeqKind::None) {
            // None alone does not end the loop: the scan may have dropped a broken sequence and
            // left more to look at.
            if (text() == before) return;
            continue;
        }
        TFound f{kind, {}};
        // The data is fetched before the next scan, and only for kinds that carry some.
        if (EmsiSeqTable[static_cast<size_t>(kind)].HasData) f.Data = takeData();
        found.push_back(f);
    }
}

// Here 000A announces the 10 characters abcdefghij, and the four digits after them are the
// checksum.
const std::string Dat = "**EMSI_DAT000AabcdefghijB3A5";

} // namespace

TEST(HandshakeScannerBuffer, FindsWhatAScanFromTheStartFindsOverTheWholeText) {
    const std::string texts[] = {
        "xx**EMSI_INQC816",
        "junk-TZP16B2-rest**emsi_inqC816",
        "**EMSI_XYZ0000**EMSI_INQC816-PZT8AF6-",
        "a**EMSI_DAT0003abcBAD0**EMSI_ACKA490",
        "**EMSI_IN" + std::string(3, '*') + "EMSI_HBTEAEE",
        "noise" + Dat + "tail",
    };
    for (const std::string& text : texts) {
        // Size 1 puts a break at every place, 14 is the length of a whole **EMSI_INQC816, and 1000
        // gives each text in one go.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{14}, size_t{1000}}) {
            std::vector<TFound> inPieces;
            THandshakeScanner scanner;
            for (size_t at = 0; at < text.size(); at += piece) {
                scanner.Append(std::string_view(text).substr(at, piece));
                ScanAll([&] { return scanner.Scan(); }, [&] { return scanner.TakePacketData(); },
                        [&] { return scanner.Text(); }, inPieces);
            }
            std::string rest = text;
            std::vector<TFound> reference;
            ScanAll([&] { return ScanFromStart(rest); }, [&] { return TakeEmsiPacketData(rest); },
                    [&] { return std::string_view(rest); }, reference);
            EXPECT_EQ(inPieces, reference) << text << " in pieces of " << piece;
            EXPECT_EQ(scanner.Text(), rest) << text << " in pieces of " << piece;
        }
    }
}

TEST(HandshakeScannerBuffer, NoiseIsBoundedAndASequenceAcrossReadsStillFound) {
    THandshakeScanner scanner;
    const std::string noise(256, 'n');
    for (int i = 0; i < 4096; ++i) {
        scanner.Append(noise);
        EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::None);
        // In all 4096 * 256 bytes, a mebibyte, go in, yet the kept text stays bounded.
        ASSERT_LE(scanner.Text().size(), 2 * THandshakeScanner::NoiseKept + noise.size());
    }
    scanner.Append("**EMSI_I");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::None);
    scanner.Append("NQC816");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::INQ);
    EXPECT_EQ(scanner.Text(), "");

    // A pending packet is never cut for being long.
    std::string big = "**EMSI_DATFFFF" + std::string(0xFFFF, 'd');
    scanner.Append(big);
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::None);
    EXPECT_EQ(scanner.Text().size(), big.size());
    // Until now the 65535 announced characters lacked only their checksum; 0000 completes the
    // packet with a wrong one, so it is reported as bad and dropped.
    scanner.Append("0000");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::BadDat);
    EXPECT_EQ(scanner.Text(), "");
}

TEST(HandshakeScannerBuffer, TheStagesOwnDeletionsKeepTheScanRight) {
    THandshakeScanner scanner;
    scanner.Append("abc\r**EMS");
    // The scan has seen all nine characters. Erasing four must keep any remembered place in step,
    // or the rest of the sequence could be missed.
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::None);
    // The answer-wait check deletes up to each CR.
    scanner.Erase(scanner.Text().find('\r') + 1);
    EXPECT_EQ(scanner.Text(), "**EMS");
    scanner.Append("I_INQC816");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::INQ);
    scanner.Append("x-TZP16B2-");
    // The count is larger than the 10 characters held, so everything goes, including a sequence
    // not yet scanned.
    scanner.Erase(100);
    EXPECT_EQ(scanner.Text(), "");
    scanner.Append("-TZP16B2-");
    EXPECT_EQ(scanner.Scan(), TEmsiSeqKind::TZP);
    scanner.Append("left");
    scanner.Clear();
    EXPECT_EQ(scanner.Text(), "");
}
