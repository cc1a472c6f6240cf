/*
 * Drives the spin edit, its button pair and the repeating button with synthetic key, mouse and
 * wheel events, then checks the values, texts and click counts that result. The fixture supplies
 * an edit ranging from 0 to 10, a neighbour that can take the focus away and a beep counter. The
 * button tests stand alone and call the repeat tick directly, so nothing waits for real time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/ui/ScrollBars.h"

#include "widgets/SpinButton.h"
#include "widgets/xSpinEdit.h"

namespace {

class SpinEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&form);
        spin = new TxSpinEdit(&form);
        other = new QPushButton(&form);
        layout->addWidget(spin);
        layout->addWidget(other);
        spin->MinValue = 0;
        spin->MaxValue = 10;
        spin->Beep = [this] { ++beeps; };
        form.show();
        form.activateWindow();
        // Qt gives a widget the keyboard focus only in an active window, so the focus checks would
        // mean nothing if this wait failed.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        spin->setFocus();
        // With everything selected, the first typed key replaces the initial text instead of being
        // added to it.
        spin->selectAll();
    }

    // The form is the parent of both widgets and deletes them, so the raw pointers below own
    // nothing.
    QWidget form;
    TxSpinEdit* spin = nullptr;
    QPushButton* other = nullptr;
    int beeps = 0;
};

TEST_F(SpinEditTest, LetterBeepsAndChangesNothing) {
    QTest::keyClicks(spin, "7");
    QTest::keyClicks(spin, "x");
    EXPECT_EQ(spin->text().toStdString(), "7");
    EXPECT_EQ(beeps, 1);
}

// Typing may leave the range for a while: "-5" stands as typed and becomes "0" only when the other
// widget takes the focus. Setting "abc" from code gets past the key filter that the letter test
// relies on.
TEST_F(SpinEditTest, OutOfRangeValueIsClampedWhenTheFocusLeaves) {
    QTest::keyClicks(spin, "-5");
    EXPECT_EQ(spin->text().toStdString(), "-5");
    other->setFocus();
    EXPECT_EQ(spin->text().toStdString(), "0");
    spin->setText(QStringLiteral("abc"));
    EXPECT_EQ(spin->Value(), 0) << "not a number reads as MinValue";
}

TEST_F(SpinEditTest, KeysAndButtonsStep) {
    spin->SetValue(5);
    spin->Increment = 2;
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 7);
    QTest::keyClick(spin, Qt::Key_PageDown);
    EXPECT_EQ(spin->Value(), 9);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 10) << "clamped";
    // Page Up and Down both step down, as Up and Page Down both step up. The run is 5, 7, 9, then
    // 11 cut to 10, then 8 and 6.
    QTest::keyClick(spin, Qt::Key_PageUp);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->Value(), 6);
    QTest::mouseClick(spin->Button()->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin->Value(), 8);
    QTest::mouseClick(spin->Button()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(spin->Value(), 6);
    EXPECT_TRUE(spin->hasFocus()) << "a press on a button focuses the edit";
    spin->setReadOnly(true);
    spin->UpClick();
    EXPECT_EQ(spin->Value(), 6);
    // One beep covers the whole test, the step cut off at 10 and the click on the read-only edit
    // included.
    EXPECT_EQ(beeps, 1);
}

TEST_F(SpinEditTest, WheelAwayFromTheUserIncrements) {
    // The wider range keeps the clamp out of the way, so 50 plus the steps of one notch is reached
    // exactly.
    spin->MaxValue = 100;
    spin->SetValue(50);
    int code = 0;
    int steps = 0;
    WheelToScroll(120, code, steps);
    QWheelEvent away(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(spin, &away);
    EXPECT_EQ(spin->Value(), 50 + steps);
    QWheelEvent toward(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(spin, &toward);
    EXPECT_EQ(spin->Value(), 50);
}

// With both bounds at 0 the range counts as not set, so 500 is kept.
TEST_F(SpinEditTest, EqualBoundsDoNotClamp) {
    spin->MaxValue = 0;
    spin->SetValue(500);
    EXPECT_EQ(spin->Value(), 500);
}

TEST_F(SpinEditTest, DisabledEditorRefusesTyping) {
    spin->SetEditorEnabled(false);
    QTest::keyClicks(spin, "5");
    // The "0" is still selected, so an accepted Backspace would have emptied the text. Each of the
    // two refused keys beeps once.
    QTest::keyClick(spin, Qt::Key_Backspace);
    EXPECT_EQ(spin->text().toStdString(), "0");
    EXPECT_EQ(beeps, 2);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->Value(), 1) << "stepping still works";
}

TEST(TimerSpeedButton, RepeatsAfter400ThenEvery100WhileHeld) {
    QWidget form;
    auto* button = new TTimerSpeedButton(&form);
    button->resize(15, 15);
    form.show();
    int clicks = 0;
    button->OnClick = [&clicks] { ++clicks; };
    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(button->RepeatTimer().isActive());
    EXPECT_EQ(button->RepeatTimer().interval(), TTimerSpeedButton::FirstRepeatMs);
    // The press starts the timer but does not click. The first tick clicks and shortens the
    // interval, the second clicks again, and the release makes three.
    button->RepeatTick();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->RepeatTimer().interval(), TTimerSpeedButton::RepeatMs);
    button->RepeatTick();
    EXPECT_EQ(clicks, 2);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(button->RepeatTimer().isActive());
    EXPECT_EQ(clicks, 3) << "the release is the ordinary click";
}

} // namespace

namespace {

TEST(SpinButton, KeysClickTheFocusedOrTheNamedButton) {
    TxSpinButton buttons;
    int ups = 0;
    int downs = 0;
    buttons.OnUpClick = [&ups] { ++ups; };
    buttons.OnDownClick = [&downs] { ++downs; };
    buttons.show();
    QTest::keyClick(&buttons, Qt::Key_Space);
    EXPECT_EQ(ups, 1) << "the up button is focused at first";
    // An arrow key both clicks the button it names and moves the focus there, so the Space that
    // follows clicks the down button again.
    QTest::keyClick(&buttons, Qt::Key_Down);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(buttons.FocusedButton(), buttons.DownButton());
    QTest::keyClick(&buttons, Qt::Key_Space);
    EXPECT_EQ(downs, 2);
    QTest::keyClick(&buttons, Qt::Key_Up);
    EXPECT_EQ(ups, 2);
}

} // namespace
