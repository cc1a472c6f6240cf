#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/BitReversal.h"
#include "engine/fax/T4Lines.h"
#include "tests/engine/fax/FaxTools.h"
#include "tests/support/TempDir.h"

namespace {

std::span<const uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string Reversed(std::string s) {
    ReverseBits(reinterpret_cast<uint8_t*>(s.data()), s.size());
    return s;
}

struct TLibtiffRows {
    int Bad = 0;
    int Consecutive = 0;
};

// The rows that libtiff's one-dimensional decoder finds bad in the data (a row longer than the
// page or a code that is none): fax2tiff -v names each of them with its row number, and the
// short rows too. (Its own total of bad rows counts only rows cut short by the end of the data.)
// A run of bad rows goes on over short rows, as ours does.
TLibtiffRows Fax2TiffBadRows(const std::string& dir, const std::string& g3, bool msbFirst) {
    WriteWholeFile(dir + "/in.g3", g3);
    std::string command = "fax2tiff -v";
    if (msbFirst) command += " -M";
    command += " -o '" + dir + "/out.tif' '" + dir + "/in.g3' 2> '" + dir + "/err.txt'";
    if (RunShell(command) != 0) return {-1, -1};
    std::istringstream err(ReadWholeFile(dir + "/err.txt"));
    std::map<int, bool> rows; // row: bad (else short)
    for (std::string line; std::getline(err, line);) {
        size_t at = line.find(" at line ");
        if (at == std::string::npos || line.find("(got 0,") != std::string::npos) continue;
        int row = std::stoi(line.substr(at + 9));
        bool bad = line.find("Line length mismatch") != std::string::npos ||
                   line.find("Bad code word") != std::string::npos;
        rows[row] = rows[row] || bad;
    }
    TLibtiffRows result;
    int run = 0, last = -1;
    for (const auto& [row, bad] : rows) {
        if (row != last + 1) run = 0;
        last = row;
        if (!bad) continue;
        ++result.Bad;
        result.Consecutive = std::max(result.Consecutive, ++run);
    }
    return result;
}

class T4LinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTool("pbmtog3")) GTEST_SKIP() << "pbmtog3 (package netpbm) is not installed";
    }
    TempDir dir_;
};

} // namespace

// Pages of known heights in both bit orders: the line count, no bad line, the page's end found
// before the last bytes, and the data starting at the first EOL.
TEST_F(T4LinesTest, CountsTheLinesOfCleanPagesInEitherBitOrder) {
    for (int height : {1, 10, 97}) {
        for (bool reversed : {false, true}) {
            std::string g3 = PbmToG3(dir_.Path(), MakePbm(1728, height), reversed);
            ASSERT_FALSE(g3.empty());
            std::string lsbFirst = reversed ? g3 : Reversed(g3);
            TT4PageScan scan = ScanT4Page(Bytes(lsbFirst), 0);
            SCOPED_TRACE(std::to_string(height) + (reversed ? " reversed" : ""));
            EXPECT_EQ(scan.Lines, height);
            EXPECT_EQ(scan.BadLines, 0);
            EXPECT_EQ(scan.ConsecutiveBadLines, 0);
            EXPECT_EQ(scan.Width, 1728);
            EXPECT_EQ(scan.WidestLine, 1728);
            EXPECT_TRUE(scan.PageEndSeen);
            EXPECT_EQ(scan.DataStart, 0u);
            EXPECT_LT(scan.DataEnd, lsbFirst.size());
            EXPECT_GT(scan.DataEnd, lsbFirst.size() - 10);

            // Read in the wrong order the same page has bad lines: the order with fewer wins.
            if (height > 1) {
                EXPECT_GT(ScanT4Page(Bytes(Reversed(lsbFirst)), 0).BadLines, 0);
            }
        }
    }
}

// The byte in the middle of each line of LSB-first data: between two EOLs, far from both.
std::vector<size_t> LineMiddles(const std::string& lsbFirst) {
    std::vector<size_t> eols;
    int zeros = 0;
    for (size_t i = 0; i < lsbFirst.size() * 8; ++i) {
        if ((static_cast<uint8_t>(lsbFirst[i / 8]) >> (i % 8)) & 1) {
            if (zeros >= 11) eols.push_back(i / 8);
            zeros = 0;
        } else {
            ++zeros;
        }
    }
    std::vector<size_t> middles;
    for (size_t i = 1; i < eols.size(); ++i)
        if (eols[i] - eols[i - 1] > 8) middles.push_back((eols[i - 1] + eols[i]) / 2);
    return middles;
}

// Lines damaged on purpose, away from their EOLs: the bad lines are the rows that libtiff's
// decoder finds bad (too long, or a code that is none). The damage leaves no run of more than
// eleven zeros before an EOL: T.4 allows that fill and so do we, where libtiff calls it a bad
// code word.
TEST_F(T4LinesTest, BadLinesAreTheRowsThatLibtiffFindsBad) {
    if (!HaveTool("fax2tiff")) GTEST_SKIP() << "fax2tiff (package libtiff-tools) is not installed";
    struct Damage {
        std::vector<size_t> Lines;
        uint8_t Mask;
    };
    const std::vector<Damage> cases = {
        {{3}, 0xFF},
        {{5, 6, 7}, 0x5A},
        {{2, 9, 20, 41}, 0x01},
        {{10, 11, 30, 31, 32, 33, 50}, 0x18},
    };
    for (bool reversed : {true, false}) {
        std::string g3 = PbmToG3(dir_.Path(), MakePbm(1728, 60), reversed);
        ASSERT_FALSE(g3.empty());
        std::vector<size_t> middles = LineMiddles(reversed ? g3 : Reversed(g3));
        ASSERT_EQ(middles.size(), 60u);
        for (const Damage& damage : cases) {
            std::string hurt = g3;
            for (size_t line : damage.Lines)
                hurt[middles[line]] = static_cast<char>(hurt[middles[line]] ^ damage.Mask);
            SCOPED_TRACE(std::to_string(damage.Lines.front()) + (reversed ? " reversed" : ""));
            TLibtiffRows libtiff = Fax2TiffBadRows(dir_.Path(), hurt, !reversed);
            ASSERT_GE(libtiff.Bad, 1);
            TT4PageScan scan = ScanT4Page(Bytes(reversed ? hurt : Reversed(hurt)), 0);
            EXPECT_EQ(scan.Lines, 60);
            EXPECT_EQ(scan.BadLines, libtiff.Bad);
            EXPECT_EQ(scan.ConsecutiveBadLines, libtiff.Consecutive);
        }
    }
}

// The wide pages need the make-up codes both colours share; a page of another width than the
// DCS's is bad on every line, and an unlimited width takes any.
TEST_F(T4LinesTest, WidePagesAndWidthsOtherThanTheDcs) {
    std::string wide = PbmToG3(dir_.Path(), MakePbm(2432, 12), true, true);
    ASSERT_FALSE(wide.empty());
    TT4PageScan scan = ScanT4Page(Bytes(wide), 2);
    EXPECT_EQ(scan.Lines, 12);
    EXPECT_EQ(scan.BadLines, 0);
    EXPECT_EQ(scan.Width, 2432);

    TT4PageScan narrow = ScanT4Page(Bytes(wide), 0);
    EXPECT_EQ(narrow.Lines, 12);
    EXPECT_EQ(narrow.BadLines, 12);
    EXPECT_EQ(narrow.ConsecutiveBadLines, 12);

    TT4PageScan unlimited = ScanT4Page(Bytes(wide), 7);
    EXPECT_EQ(unlimited.Width, -1);
    EXPECT_EQ(unlimited.BadLines, 0);
    EXPECT_EQ(unlimited.WidestLine, 2432);
}

// Data that ends before the page's end keeps everything from the first EOL; data without any
// EOL has no page and no lines.
TEST_F(T4LinesTest, CutAndEmptyData) {
    std::string g3 = PbmToG3(dir_.Path(), MakePbm(1728, 20), true);
    std::string cut = "\xFF\xFF" + g3.substr(0, g3.size() / 2);
    TT4PageScan scan = ScanT4Page(Bytes(cut), 0);
    EXPECT_FALSE(scan.PageEndSeen);
    EXPECT_EQ(scan.DataStart, 2u);
    EXPECT_EQ(scan.DataEnd, cut.size());
    EXPECT_GT(scan.Lines, 5);
    EXPECT_LT(scan.Lines, 20);

    for (const std::string& none : {std::string(), std::string(100, '\xFF'), std::string(3, '\0')}) {
        TT4PageScan empty = ScanT4Page(Bytes(none), 0);
        EXPECT_EQ(empty.Lines, -1);
        EXPECT_EQ(empty.DataStart, 0u);
        EXPECT_EQ(empty.DataEnd, 0u);
        EXPECT_FALSE(empty.PageEndSeen);
    }
}
