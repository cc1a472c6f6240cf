/*
 * Feeds a TFaxmodem by hand and checks what it makes of the input: page bytes go through PageByte
 * and FlushBuffer into PageStream, response text goes through NextLine and ParseLine into the
 * fields, and KeepPage decides whether the stream becomes a page. The last test checks the texts
 * that the report functions give for known and unknown codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fax/FaxReports.h"
#include "engine/fax/Faxmodem.h"
#include "tests/engine/RecordingLogger.h"

namespace {

// The page bytes that a stream of modem bytes leaves, and whether DLE ETX ended it.
std::pair<std::string, bool> Unstuffed(TFaxmodem& fax, const std::string& modem) {
    bool ended = false;
    for (char c : modem)
        if (fax.PageByte(static_cast<uint8_t>(c))) {
            ended = true;
            break;
        }
    // PageStream is read only after the flush, so that bytes still held in a buffer are counted
    // too; with no stream at all the page is the empty string.
    fax.FlushBuffer();
    std::string page;
    if (fax.PageStream)
        page.assign(reinterpret_cast<const char*>(fax.PageStream->Bytes().data()),
                    fax.PageStream->Bytes().size());
    return {page, ended};
}

} // namespace

TEST(FaxmodemTest, DleUnstuffing) {
    struct Case {
        std::string Modem, Page;
        bool Ended;
    };
    // The literals are split after \x10 because a following b or c is a hex digit and would be
    // taken into the escape. A doubled DLE leaves one DLE in the page, a DLE before a letter such
    // as b drops both, and a DLE at the very end is held back, so that page is just "a".
    const std::vector<Case> cases = {
        {std::string("ab\x10\x10"
                     "c\x10\x03"
                     "zz",
                     7),
         std::string("ab\x10"
                     "c",
                     4),
         true},
        {std::string("a\x10"
                     "bc\x10\x03",
                     6),
         "ac", true},
        {std::string("a\x10", 2), "a", false},
        {std::string(5000, 'x') + "\x10\x03", std::string(5000, 'x'), true},
    };
    for (const Case& c : cases) {
        TFaxmodem fax;
        auto [page, ended] = Unstuffed(fax, c.Modem);
        EXPECT_EQ(page, c.Page);
        EXPECT_EQ(ended, c.Ended);
    }
    // An escape split between two reads still pairs.
    TFaxmodem fax;
    EXPECT_FALSE(fax.PageByte(16));
    EXPECT_TRUE(fax.PageByte(3));
}

TEST(FaxmodemTest, ResponseLinesOfBothClasses) {
    TFaxmodem fax;
    fax.Responses =
        "\r\nAT+FDR\r\r\n+FCO\r\n\r\n+FCI: \" REMOTE 1 \" \r\n+FCS:1,5,0,2,0,0,0,0\r\n+FPS:2\r\n"
        "+FDCS:0,3,4\r\n+FPTS:1,1100,3,2\r\n+FET:2\r\n+FHS:73\r\nCONNECT\r\nNO CARRIER\r\nOK\r\n+FCON\r\n+FXX"
        "\r\npartial";
    const std::vector<TFaxLine> expected = {
        TFaxLine::Echo,  TFaxLine::Fco, TFaxLine::StationId, TFaxLine::Dcs,    TFaxLine::Pts,
        TFaxLine::Dcs,   TFaxLine::Pts, TFaxLine::Et,        TFaxLine::Hangup, TFaxLine::Connect,
        TFaxLine::Error, TFaxLine::Ok,  TFaxLine::Fcon,      TFaxLine::Other};
    std::vector<TFaxLine> got;
    // Both command classes fill the same Dcs and Pts, so the values of +FCS, the fourth line, and
    // +FPS, the fifth, are copied before +FDCS and +FPTS overwrite them.
    TDcsValues class20Dcs{};
    std::array<int32_t, 4> class20Pts{};
    while (auto line = fax.NextLine()) {
        got.push_back(fax.ParseLine(*line));
        if (got.size() == 4) class20Dcs = fax.Dcs;
        if (got.size() == 5) class20Pts = fax.Pts;
    }
    EXPECT_EQ(got, expected);
    // Text without a line end stays in Responses until the rest arrives; blank lines have given no
    // entry in got.
    EXPECT_EQ(fax.Responses, "partial");
    EXPECT_EQ(fax.StationId, "REMOTE 1");
    EXPECT_EQ(class20Dcs, (TDcsValues{1, 5, 0, 2, 0, 0, 0, 0}));
    // Values that the modem leaves out become -1: +FPS:2 gives 2 and three times -1.
    EXPECT_EQ(class20Pts, (std::array<int32_t, 4>{2, -1, -1, -1}));
    EXPECT_EQ(fax.Dcs, (TDcsValues{0, 3, 4, -1, -1, -1, -1, -1}));
    EXPECT_EQ(fax.Pts, (std::array<int32_t, 4>{1, 1100, 3, 2}));
    EXPECT_EQ(fax.EtCode, 2);
    EXPECT_EQ(fax.HangupCode, 73);
    EXPECT_TRUE(fax.FcoSeen && fax.FconSeen && fax.ConnectSeen && fax.ErrorSeen && fax.OkSeen &&
                fax.DcsReceived);
}

// A page with no data, or with data in which no line ends, is no page.
TEST(FaxmodemTest, EmptyPagesAreNotKept) {
    // None of these holds an EOL, which needs at least eleven 0 bits and then a 1: 0xAA alternates
    // its bits, and the zero bytes never bring the 1.
    for (const std::string& data : {std::string(), std::string(300, '\xAA'), std::string(40, '\0')}) {
        TFaxmodem fax;
        fax.PageStream = std::make_unique<TxMemoryStream>();
        (void)fax.PageStream->Write(data.data(), data.size());
        TRecordingLogger logger;
        fax.KeepPage(logger);
        EXPECT_TRUE(fax.Pages.empty());
        EXPECT_FALSE(fax.PageStream);
        EXPECT_EQ(logger.Text(), "3 Empty page\n");
    }
}

TEST(FaxmodemTest, ReportTexts) {
    EXPECT_EQ(FaxHangupText(0), "Normal and proper end of connection");
    EXPECT_EQ(FaxHangupText(103), "Unable to continue after PIN or PIP");
    EXPECT_EQ(FaxHangupText(4), "HNG(4)");
    EXPECT_EQ(FaxPtsText(5), "Page good, interrupt requested");
    EXPECT_EQ(FaxPtsText(6), "PTS(6)");
    EXPECT_EQ(FaxEtText(3), "ET(3)");
    EXPECT_EQ(FaxEtText(6), "Procedure interrupt: end of document");
    // Without EC, DF and BF their lines are left out; unknown values show as they came.
    std::vector<std::string> lines = DcsReportLines({1, 4, 7, 1, -1, -1, -1, 2});
    // The values run VR, BR, WD, LN, EC, DF, BF, ST; -1 in the fifth to seventh drops their lines,
    // so five remain.
    EXPECT_EQ(lines, (std::vector<std::string>{"  V. resolution : Fine, 196 LPI",
                                               "       Bit rate : 9600 BPS", "     Page width : WD(7)",
                                               "    Page length : B4, 364 mm", "      Scan time : 5 ms"}));
    EXPECT_EQ(DcsReportLines({2, 1, 0, 0, 0, 2, 1, 9}).back(), "      Scan time : ST(9)");
    EXPECT_EQ(DcsReportLines({2, 1, 0, 0, 0, 2, 1, 9}).front(), "  V. resolution : VR(2)");
}
