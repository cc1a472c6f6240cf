/*
 * Exercises the user interface helpers against recording fakes instead of a window system. Notices
 * and message boxes go through a TRecordingUi that takes effect by being alive in the test's
 * scope, and without one they fall back to default answers. List view and scroll bar updates go to
 * small fakes that log what they are told, so the tests can prove that unchanged data causes no
 * calls.
 */
#include <gtest/gtest.h>

#include "core/base/Notices.h"
#include "core/ui/ListViewSync.h"
#include "core/ui/ScrollBars.h"
#include "tests/support/RecordingUi.h"

TEST(Notices, EveryNoticeKindIsOneTimedNotice) {
    TRecordingUi ui;
    EXPECT_EQ(ShowTimedNotice("a"), 0);
    ShowError("b");
    ShowNote("c", 5);
    ShowInfo("d");
    ShowSysError("e");
    EXPECT_EQ(ui.Notices, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(Notices, BoxFlagsCaptionsAndAnswers) {
    TRecordingUi ui;
    // The answers are used up in the order the boxes are shown, one for each of the four calls
    // below, so a new question has to be added at the same place in both.
    ui.Answers = {IdYes, IdNo, IdCancel, IdOk};
    EXPECT_TRUE(AskYesNo("q1"));
    EXPECT_FALSE(AskYesNoWarn("q2", 7));
    EXPECT_FALSE(AskOkCancel("q3"));
    EXPECT_EQ(MsgBoxEx("t", MbOk, 9, "Cap", 1234), IdOk);
    ASSERT_EQ(ui.Boxes.size(), 4u);
    EXPECT_EQ(ui.Boxes[0].Flags, MbYesNo | MbIconQuestion | MbTaskModal | MbSetForeground | MbTopmost);
    EXPECT_TRUE(ui.Boxes[0].CaptionFromOwner);
    // The low byte holds the button set and the icon; masking with 0xFF keeps the modality and
    // topmost bits out of this comparison.
    EXPECT_EQ(ui.Boxes[1].Flags & 0xFF, MbYesNo | MbIconExclamation);
    EXPECT_EQ(ui.Boxes[1].Owner, 7);
    EXPECT_EQ(ui.Boxes[2].Flags & 0xFF, MbOkCancel | MbIconQuestion);
    // With a help context the box is not topmost and carries the context.
    EXPECT_EQ(ui.Boxes[3].Flags, MbOk | MbTaskModal | MbSetForeground);
    EXPECT_EQ(ui.Boxes[3].HelpContext, 1234u);
    EXPECT_EQ(ui.Boxes[3].Caption, "Cap");
    EXPECT_FALSE(ui.Boxes[3].CaptionFromOwner);
}

TEST(Notices, WithoutAGuiQuestionsGetTheirDefaultButton) {
    // No TRecordingUi may be alive here, since the fallback is taken just when there are no UI
    // services.
    ASSERT_EQ(UiServices(), nullptr);
    EXPECT_TRUE(AskYesNo("proceed?"));
    EXPECT_TRUE(AskOkCancel("proceed?"));
    EXPECT_EQ(MsgBoxCaption("x", MbYesNo | MbDefButton2, 0, "c"), IdNo);
    EXPECT_EQ(ShowTimedNotice("to stderr \x1b[2J"), 0);
    // The default button is picked by position within the box's own button set. A position past
    // the last button gives the last one: MbDefButton3 on a Yes/No box yields IdNo.
    struct Case {
        uint32_t flags;
        int button;
    } cases[] = {{MbOk, IdOk},
                 {MbOkCancel | MbDefButton2, IdCancel},
                 {MbYesNoCancel | MbDefButton3, IdCancel},
                 {MbAbortRetryIgnore | MbDefButton2, IdRetry},
                 {MbRetryCancel | MbIconExclamation, IdRetry},
                 {MbYesNo | MbDefButton3, IdNo}};
    for (const Case& c : cases) EXPECT_EQ(DefaultButton(c.flags), c.button) << c.flags;
}

namespace {

// Keeps each row as a vector of texts with the item's own text at index 0 and the sub-items after
// it, the same shape as TListRows, so a test can compare the whole view with the wanted rows
// directly.
class TFakeListView : public TListViewTarget {
public:
    int ItemCount() const override { return int(items.size()); }
    // The 1 is a vector size: a new row starts with one empty text for column 0 and no sub-items.
    void AddItem() override { items.emplace_back(1); }
    void DeleteItem(int index) override { items.erase(items.begin() + index); }
    // Shrinking to one element drops the sub-items but keeps the item's own text.
    void ClearSubItems(int index) override { items[size_t(index)].resize(1); }
    int SubItemCount(int index) const override { return int(items[size_t(index)].size()) - 1; }
    std::string Text(int index, int column) const override { return items[size_t(index)][size_t(column)]; }
    void SetText(int index, int column, const std::string& text) override {
        auto& item = items[size_t(index)];
        // A row grows by one column at a time, so columns must be written from left to right; a
        // column further out would index past the end.
        if (size_t(column) == item.size()) item.emplace_back();
        item[size_t(column)] = text;
        ++writes;
    }
    void BeginUpdate() override { ++begins; }
    void EndUpdate() override { ++ends; }

    std::vector<std::vector<std::string>> items;
    int writes = 0, begins = 0, ends = 0;
};

} // namespace

TEST(ListViewSync, WritesOnlyWhatDiffersInOneUpdate) {
    TFakeListView view;
    TListRows rows{{"a", "1", "x"}, {"b", "2"}};
    EXPECT_TRUE(SyncListView(view, rows));
    EXPECT_EQ(view.items, rows);
    EXPECT_EQ(view.begins, 1);
    EXPECT_EQ(view.ends, 1);
    // Resetting the counter lets the next sync show that equal rows cause no write and, as begins
    // stays at 1, not even an update bracket.
    view.writes = 0;
    EXPECT_FALSE(SyncListView(view, rows));
    EXPECT_EQ(view.writes, 0);
    EXPECT_EQ(view.begins, 1);
    rows[1][1] = "3";
    EXPECT_TRUE(SyncListView(view, rows));
    EXPECT_EQ(view.writes, 1);
    EXPECT_EQ(view.items, rows);
    rows.pop_back();
    EXPECT_TRUE(SyncListView(view, rows));
    EXPECT_EQ(view.items, rows);
    // Three of the four syncs changed something, and each of those opened and closed one update.
    EXPECT_EQ(view.begins, 3);
    EXPECT_EQ(view.ends, 3);
}

namespace {

class TFakeScrollBars : public TScrollBarTarget {
public:
    void SetScrollInfo(int bar, const TScrollInfo& info) override { calls.push_back({bar, info}); }
    std::vector<std::pair<int, TScrollInfo>> calls;
};

} // namespace

TEST(ScrollBars, CodesMoveWithinTheRange) {
    // SbThumbPosition leaves the position alone, while SbThumbTrack takes the track value and
    // clamps it, 99 to 85. SbBottom goes to the maximum of 100 itself, and an unknown code such as
    // 42 changes nothing.
    struct Case {
        int code, track, pos, expected;
    } cases[] = {
        {SbLineUp, 0, 0, 0},       {SbLineUp, 0, 5, 4},       {SbPageUp, 0, 5, 0},
        {SbLineDown, 0, 5, 6},     {SbLineDown, 0, 85, 85},   {SbPageDown, 0, 70, 85},
        {SbThumbTrack, 99, 1, 85}, {SbThumbTrack, 40, 1, 40}, {SbThumbPosition, 40, 1, 1},
        {SbTop, 0, 50, 0},         {SbBottom, 0, 50, 100},    {42, 0, 50, 50},
    };
    // min 0, max 100, page 20: the lowest top is 100 - (20 - 5) = 85.
    for (const Case& c : cases) {
        int pos = c.pos;
        ApplyScrollCode(c.code, c.track, pos, 20, 100, 0);
        EXPECT_EQ(pos, c.expected) << c.code;
    }
}

TEST(ScrollBars, OnlyChangesAreGiven) {
    TScrollBarState states[2];
    states[1].Max = 100;
    states[1].Page = 10;
    TFakeScrollBars window;
    // The first call reports both bars, even the one left at its defaults, because nothing has
    // been given to the window yet. The states remember what was given, which is why the second
    // call is silent.
    EXPECT_TRUE(SetScrollBars(states, window));
    ASSERT_EQ(window.calls.size(), 2u);
    EXPECT_TRUE(window.calls[1].second.SetRange);
    EXPECT_TRUE(window.calls[1].second.SetPos);
    window.calls.clear();
    EXPECT_FALSE(SetScrollBars(states, window));
    states[1].Pos = 7;
    EXPECT_TRUE(SetScrollBars(states, window));
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_EQ(window.calls[0].first, 1);
    // A change of position alone is sent without the range.
    EXPECT_FALSE(window.calls[0].second.SetRange);
    EXPECT_EQ(window.calls[0].second.Pos, 7);
    window.calls.clear();
    states[1].Max = 200;
    EXPECT_TRUE(SetScrollBars(states, window));
    ASSERT_EQ(window.calls.size(), 1u);
    EXPECT_TRUE(window.calls[0].second.SetRange);
    EXPECT_TRUE(window.calls[0].second.SetPos); // a new range forgets the position given
}

TEST(ScrollBars, WheelByLinesOrPages) {
    int code = -1, count = -1;
    {
        TRecordingUi ui;
        ui.WheelLines = -1;
        // One wheel notch is 120 units, so 240 is two steps up and -360 is three steps down. The
        // setting of -1 selects whole pages instead of lines.
        WheelToScroll(240, code, count);
        EXPECT_EQ(code, SbPageUp);
        EXPECT_EQ(count, 2);
        // The new value must have no effect. Because the first answer is kept, this test also
        // relies on no earlier WheelToScroll call in the same process.
        ui.WheelLines = 5; // asked once and kept
        WheelToScroll(-360, code, count);
        EXPECT_EQ(code, SbPageDown);
        EXPECT_EQ(count, 3);
    }
}
