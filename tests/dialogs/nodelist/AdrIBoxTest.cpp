/*
 * Drives the box that asks for one or several FTN addresses, both through the functions that run
 * it modally and as a form built directly. For a modal call the test first leaves an answer with
 * AnswerNextBox or OnNextModal, then makes the call, and afterwards looks at the returned
 * addresses and the recorded notices. The box keeps what was entered in a history list that
 * outlives it, so the fixture empties that list around each test.
 */
#include <QGroupBox>
#include <QPushButton>

#include "core/base/xBase.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "resources/LngIds.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"
#include "widgets/History.h"
#include "widgets/HistoryLine.h"

namespace {

// Number of the history list the box shares with these tests; with another number they would clear
// and fill a list the box does not look at.
constexpr uint16_t AddressHistory = 22;

class AddressBox : public testing::Test {
protected:
    // Cleared before as well as after the test, so entries left by other tests cannot be offered
    // here and none are passed on.
    AddressBox() { ClearHistory(); }
    ~AddressBox() override { ClearHistory(); }

    static void ClearHistory() {
        // The lookup can give no list, and then there is nothing to clear.
        if (THistoryID* list = FindHistoryID(AddressHistory, false)) list->FreeAll();
    }

    // Types text into the next box and presses OK; when the box is still open afterwards
    // (refused), presses Cancel.
    static void AnswerNextBox(const std::string& text, bool* leftOpen = nullptr) {
        // This sets up the answer and returns; the lambda runs later, once the box is open. It
        // therefore keeps its own copy of the text, while leftOpen must point to a variable that
        // lives until the box has closed.
        OnNextModal([text, leftOpen](QWidget* box) {
            Part<THistoryLine>(box, "hlAddress")->setEditText(QString::fromStdString(text));
            Part<QPushButton>(box, "bOK")->click();
            if (leftOpen) *leftOpen = box->isVisible();
            // A refused box would otherwise stay open and the modal call in the test would not
            // return.
            if (box->isVisible()) Part<QPushButton>(box, "bCancel")->click();
        });
    }

    TRecordingUi ui;
};

TFidoAddress Addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    TFidoAddress a{};
    a.Zone = zone;
    a.Net = net;
    a.Node = node;
    a.Point = point;
    return a;
}

} // namespace

TEST_F(AddressBox, OkTakesTheTypedAddressesOrRefusesWithItsMessage) {
    struct Case {
        bool listMode;
        std::string text;
        std::string result; // the addresses taken, blank-separated; empty when refused
        std::string message;
    };
    // List mode takes several addresses in the order typed; single mode drops the blanks around
    // one address and refuses two. One bad word refuses the whole input, so nothing is returned
    // for the valid 2:5020/1 before "nonsense".
    const Case cases[] = {
        {true, "2:5020/1 2:5020/2.3", "2:5020/1 2:5020/2.3", ""},
        {true, "2:5020/9 1:1/1", "2:5020/9 1:1/1", ""}, // the order typed, not sorted
        {false, " 2:5020/1 ", "2:5020/1", ""},
        {false, "2:5020/1 2:5020/2", "", FormatLng(LngNoMultipleAddresses, "Poll nodes")},
        {true, "", "", LngStr(LngNoValidAddress)},
        {false, "   ", "", LngStr(LngNoValidAddress)},
        {true, "2:5020/1 nonsense", "", LngStr(LngNoValidAddress)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.Notices.clear();
        bool leftOpen = false;
        AnswerNextBox(c.text, &leftOpen);
        // A refusal ends in null, since the answer cancels the box that stayed open.
        std::unique_ptr<TFidoAddrColl> list = InputAddressList("Poll nodes", c.listMode);
        if (c.message.empty()) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->AddrsToStr(), c.result);
            EXPECT_TRUE(ui.Notices.empty());
        } else {
            EXPECT_EQ(list, nullptr);
            EXPECT_TRUE(leftOpen);
            ASSERT_EQ(ui.Notices.size(), 1u);
            EXPECT_EQ(ui.Notices[0], c.message);
        }
    }
}

TEST_F(AddressBox, SingleAddressIsCopiedAndCancelLeavesItAlone) {
    // Differs from the typed address in all four parts, so a part that is not copied shows.
    TFidoAddress addr = Addr(1, 2, 3);
    AnswerNextBox("2:5020/1.4");
    EXPECT_TRUE(InputSingleAddress("New node", addr));
    EXPECT_EQ(FidoAddrStr(addr), "2:5020/1.4");

    OnNextModal([](QWidget* box) { Part<QPushButton>(box, "bCancel")->click(); });
    EXPECT_FALSE(InputSingleAddress("New node", addr));
    // Still the address from the first call, as a cancelled box must not write to its argument.
    EXPECT_EQ(FidoAddrStr(addr), "2:5020/1.4");
}

TEST_F(AddressBox, OpensWithTheInitialAddressAndItsModesGroupCaption) {
    const TFidoAddress initial = Addr(2, 5020, 7);
    for (bool listMode : {true, false}) {
        TFidoAddressInput box("Attach files to address", listMode, &initial);
        box.show();
        EXPECT_EQ(box.windowTitle(), "Attach files to address");
        EXPECT_EQ(Part<THistoryLine>(&box, "hlAddress")->currentText(), "2:5020/7");
        EXPECT_EQ(Part<QGroupBox>(&box, "gbAddress")->title().toStdString(),
                  LngStr(listMode ? LngAddressList : LngAddressSingle));
        box.reject();
    }
}

TEST_F(AddressBox, SingleModeOffersNoListsFromTheHistory) {
    AddHistoryString(AddressHistory, "2:5020/1");
    // Added last, so it is the newest entry and has to be offered first.
    AddHistoryString(AddressHistory, "2:5020/2 2:5020/3");
    for (bool listMode : {true, false}) {
        SCOPED_TRACE(listMode);
        TFidoAddressInput box("Poll nodes", listMode, nullptr);
        box.show();
        auto* line = Part<THistoryLine>(&box, "hlAddress");
        QStringList offered;
        for (int i = 0; i < line->count(); ++i) offered << line->itemText(i);
        if (listMode) {
            EXPECT_EQ(offered, QStringList({"2:5020/2 2:5020/3", "2:5020/1"}));
            // List mode also puts the newest entry into the line; single mode leaves the line
            // empty, even though one address is offered.
            EXPECT_EQ(line->currentText(), "2:5020/2 2:5020/3");
        } else {
            EXPECT_EQ(offered, QStringList({"2:5020/1"}));
            EXPECT_EQ(line->currentText(), "");
        }
        line->setEditText(QString());
        box.reject();
    }
}

TEST_F(AddressBox, WhatWasEnteredIsOfferedNextTime) {
    AnswerNextBox("2:5020/42");
    ASSERT_NE(InputAddressList("Poll nodes", true), nullptr);
    ASSERT_GE(HistoryCount(AddressHistory), 1);
    // Index 0 is the newest entry, so what was just confirmed comes first in the next box.
    EXPECT_EQ(GetHistoryString(AddressHistory, 0), "2:5020/42");
}
