/*
 * Checks language selection, the lookup and formatting of texts, and the places where they are
 * shown: grids, notices and questions. The selected language is process-wide state held in
 * ResLngBase, so a lookup depends on the latest SetLanguage call, and the fixture puts English
 * back after each test. The LngText tests at the end work on plain strings and need no fixture.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "core/base/LngTools.h"
#include "core/text/GlobalFail.h"
#include "resources/LngIds.h"
#include "tests/support/RecordingUi.h"

namespace {

// Every test leaves the language English, as the program starts.
class LngTools : public ::testing::Test {
protected:
    // Runs even when a test fails halfway, so Russian does not leak into the next test.
    void TearDown() override { SetLanguage(0); }
};

} // namespace

TEST_F(LngTools, SetLanguageSelectsTheBase) {
    SetLanguage(1);
    EXPECT_EQ(ResLngBase, LngBaseRussian);
    // LngKeepLanguage changes nothing, while other unknown values such as 7 or -1 select English.
    SetLanguage(LngKeepLanguage);
    EXPECT_EQ(ResLngBase, LngBaseRussian);
    SetLanguage(0);
    EXPECT_EQ(ResLngBase, LngBaseEnglish);
    SetLanguage(1);
    SetLanguage(7);
    EXPECT_EQ(ResLngBase, LngBaseEnglish);
    SetLanguage(-1);
    EXPECT_EQ(ResLngBase, LngBaseEnglish);
}

TEST_F(LngTools, LngStrReadsTheItemOfTheCurrentLanguage) {
    SetLanguage(1);
    EXPECT_EQ(LngStr(LngCalling), "Вызов %s");
    SetLanguage(0);
    EXPECT_EQ(LngStr(LngCalling), "Calling %s");
    EXPECT_EQ(LngStr(LngAnd), " and ");
}

TEST_F(LngTools, MissingItemIsAnInternalError) {
    // Item 9 exists in neither table. The error names the item and the current base, so the same
    // kind of gap reads differently per language.
    try {
        (void)LngStr(9);
        FAIL() << "no error raised";
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF LoadString Idx 9 Error 1814 (ResLngBase=1000)");
    }
    SetLanguage(1);
    try {
        (void)LngStr(459);
        FAIL() << "no error raised";
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF LoadString Idx 459 Error 1814 (ResLngBase=3000)");
    }
}

TEST_F(LngTools, FormatLngFormatsTheItemWithOutsideTextAsArguments) {
    EXPECT_EQ(FormatLng(LngWindowTitle, "Main", "Poll Manager"), "Tamrel [Main] - Poll Manager");
    EXPECT_EQ(FormatLng(LngNotInRange, 60, 0, 59), "Value \"60\" is not in allowed range (0-59)");
    EXPECT_EQ(FormatLng(LngPercentOfMaxCps, 80), "80% of Max.CPS");
    // A percent sign inside an argument must come out unchanged: "100%s" is inserted as text and
    // not formatted again.
    EXPECT_EQ(FormatLng(LngNotFidoAddr, "100%s"), "\"100%s\" is not a valid FTN address");
    SetLanguage(1);
    EXPECT_EQ(FormatLng(LngMirrorTitle, 2), "Зеркало №2");
}

TEST_F(LngTools, GridTitlesGoWithABlankIntoRowOrColumnZero) {
    std::map<std::pair<int, int>, std::string> cells;
    // The setter records writes by column and row, so the maps below show exactly which cells were
    // touched.
    const TGridCellSetter set = [&](int col, int row, const std::string& text) { cells[{col, row}] = text; };

    LngGridColTitles(set, 127); // "|File|Password"
    // The leading bar makes an empty first title, which still reaches column 0 as a single blank.
    EXPECT_EQ(cells, (std::map<std::pair<int, int>, std::string>{
                         {{0, 0}, " "}, {{1, 0}, " File"}, {{2, 0}, " Password"}}));

    cells.clear();
    LngGridRowTitles(set, 249); // "Init|Answer|Dial prefix|Dial suffix|Hangup|Info"
    // Checked before the lookups, because operator[] on the map would add a missing cell.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[std::make_pair(0, 0)], " Init");
    EXPECT_EQ(cells[std::make_pair(0, 5)], " Info");
}

TEST_F(LngTools, NoticesAndQuestionsShowTheItemOfTheCurrentLanguage) {
    // The calls below do not receive this object, yet their notices and questions arrive in it, so
    // it must be alive before the first of them.
    TRecordingUi ui;
    ShowErrorLng(LngCantWriteConfig);
    ShowInfoLng(LngMasterPasswordSet, 5);
    ShowErrorFmtLng(LngCantOpenPort, 0, "COM3");
    SetLanguage(1);
    ShowErrorLng(LngCantWriteConfig);
    EXPECT_EQ(ui.Notices, (std::vector<std::string>{
                              "Can't write configuration", "Master Password has been set up",
                              "Can't open communication port COM3", "Не удаётся записать конфигурацию"}));

    // Answers are used up in order, one per question: Yes and OK give true, No and Cancel give
    // false. Russian is still selected from above.
    ui.Answers = {IdYes, IdNo, IdOk, IdCancel};
    EXPECT_TRUE(ConfirmLng(LngDeleteAllRows));
    EXPECT_FALSE(ConfirmLng(LngDeleteAllRows, 7));
    EXPECT_TRUE(OkCancelLng(LngShutdownDaemon));
    EXPECT_FALSE(OkCancelLng(LngShutdownDaemon));
    ASSERT_EQ(ui.Boxes.size(), 4u);
    EXPECT_EQ(ui.Boxes[0].Text, "Удалить все строки?");
    // The second argument of ConfirmLng arrives as the owner of the box.
    EXPECT_EQ(ui.Boxes[1].Owner, 7);
    EXPECT_EQ(ui.Boxes[1].Flags & MbButtonsMask, MbYesNo);
    EXPECT_EQ(ui.Boxes[2].Flags & MbButtonsMask, MbOkCancel);
    EXPECT_EQ(ui.Boxes[3].Text, "Демон TCP/IP будет остановлен");
}

TEST(LngText, SplitLngTokensCutsUntilNothingIsLeft) {
    // A leading or doubled bar gives an empty piece, but a trailing one adds nothing: "a||b|"
    // gives three pieces.
    EXPECT_EQ(SplitLngTokens("|a|b"), (std::vector<std::string>{"", "a", "b"}));
    EXPECT_EQ(SplitLngTokens("a||b|"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitLngTokens("a"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(SplitLngTokens("").empty());
}

TEST(LngText, ParseFormTextSplitsCaptionAndComponentLines) {
    // CR LF, LF and a lone CR each end a line. The first line is the caption; in the others the
    // first piece is the component, the second its text and the rest go to further.
    const TFormText form = ParseFormText("Caption\r\nbOK|OK\ncbList||A|B\nlabel\rllName|&Name|extra");
    EXPECT_EQ(form.caption, "Caption");
    ASSERT_EQ(form.lines.size(), 4u);
    EXPECT_EQ(form.lines[0].component, "bOK");
    EXPECT_EQ(form.lines[0].first, "OK");
    EXPECT_TRUE(form.lines[0].further.empty());
    EXPECT_EQ(form.lines[1].first, "");
    EXPECT_EQ(form.lines[1].further, (std::vector<std::string>{"A", "B"}));
    // A line without a bar is kept, with an empty first text.
    EXPECT_EQ(form.lines[2].component, "label");
    EXPECT_EQ(form.lines[2].first, "");
    EXPECT_EQ(form.lines[3].further, (std::vector<std::string>{"extra"}));

    const TFormText captionOnly = ParseFormText("Only a caption");
    EXPECT_EQ(captionOnly.caption, "Only a caption");
    EXPECT_TRUE(captionOnly.lines.empty());
}
