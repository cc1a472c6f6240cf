/*
 * Drives the Qt message box and the timed notice as a user would, on an offscreen application.
 * Both calls block in an event loop of their own, so a test first queues a single-shot timer and
 * then makes the call; the timer fires inside that loop, inspects the window and presses a button
 * or key. What it saw goes into locals of the test, which are checked after the call returns. A
 * timer queued after the call would come too late.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "app/QtUiServices.h"
#include "core/base/Notices.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/RecordingSink.h"

namespace {

// Presses the button of the open box once it is shown; records what the box looked like.
struct BoxAnswer {
    explicit BoxAnswer(QMessageBox::StandardButton b) : button(b) {}
    QMessageBox::StandardButton button;
    QString text, caption;
    bool topmost = false;
    QPushButton* defaultButton = nullptr;
    QMessageBox::StandardButton defaultWas = QMessageBox::NoButton;

    // Must run before the blocking MessageBox call. The timer keeps a plain this pointer, so the
    // object has to stay alive until the box has been answered.
    void Arm() {
        QTimer::singleShot(50, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal window yet, or one that is not a message box: look again in another 50 ms.
            if (!box) return Arm();
            // The box is read before the click, because the click ends its loop and the box may be
            // gone afterwards.
            text = box->text();
            caption = box->windowTitle();
            topmost = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            defaultWas = box->standardButton(box->defaultButton());
            box->button(button)->click();
        });
    }
};

} // namespace

TEST(QtUiServices, QuestionBoxAnswersWithThePressedButton) {
    EnsureWindowTestApplication();
    TQtUiServices ui;
    BoxAnswer answer(QMessageBox::No);
    answer.Arm();
    TMsgBoxRequest request;
    request.Text = "Delete <b>all</b>?";
    // MbDefButton2 makes the second button the default. In a Yes/No box that is No, which
    // defaultWas must show.
    request.Flags = MbYesNo | MbIconQuestion | MbDefButton2;
    request.Caption = "Polls";
    EXPECT_EQ(ui.MessageBox(request), IdNo);
    EXPECT_EQ(answer.text, "Delete <b>all</b>?");
    EXPECT_EQ(answer.caption, "Polls");
    EXPECT_TRUE(answer.topmost);
    EXPECT_EQ(answer.defaultWas, QMessageBox::No);

    BoxAnswer retry(QMessageBox::Retry);
    retry.Arm();
    request.Text = "Can't write";
    request.Flags = MbRetryCancel;
    request.Caption = "Error";
    request.HelpContext = 7;
    EXPECT_EQ(ui.MessageBox(request), IdRetry);
    EXPECT_FALSE(retry.topmost); // a box with a help context is not topmost
}

// A question with a help context offers Help beside its answers: Help asks the window for the
// topic and the question stays until it is answered; one without a context has no Help button.
TEST(QtUiServices, HelpButtonShowsTheTopicAndKeepsTheQuestionOpen) {
    EnsureWindowTestApplication();
    TQtUiServices ui;
    TRecordingDispatcher window;
    BoxAnswer yes(QMessageBox::Yes);
    int shown = 0;
    // A std::function rather than auto, so that the lambda can name itself when it has to be
    // queued again. It lives in the test's frame, which outlasts the MessageBox call below.
    std::function<void()> pressHelpOnce = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return QTimer::singleShot(50, pressHelpOnce);
        ++shown;
        ASSERT_NE(box->button(QMessageBox::Help), nullptr);
        // Armed before Help is pressed: its timer fires 50 ms later and then finds the question
        // still waiting. Arming it from the start would let Yes close the box before Help was
        // tried.
        yes.Arm();
        box->button(QMessageBox::Help)->click();
    };
    QTimer::singleShot(50, pressHelpOnce);
    TMsgBoxRequest request;
    request.Text = "Set up the master password?";
    request.Flags = MbYesNo | MbIconExclamation;
    request.HelpContext = 2050;
    EXPECT_EQ(ui.MessageBox(request), IdYes);
    // Counts the Help press alone; the later Yes goes through BoxAnswer.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(yes.text, "Set up the master password?"); // shown again after Help
    const std::vector<TRecordingSink::Entry> posted = window.Sink->Take();
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(posted[0].Msg, MsgBoxHelpMessage);

    // Starts as true so that the check below can pass only if the timer really ran and looked at
    // the box.
    bool hadHelp = true;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        hadHelp = box && box->button(QMessageBox::Help);
        if (box) box->button(QMessageBox::No)->click();
    });
    request.HelpContext = 0;
    EXPECT_EQ(ui.MessageBox(request), IdNo);
    EXPECT_FALSE(hadHelp);
}

// With nobody to answer (no display, or the program told to end) a question must not wait:
// a failing save at exit would otherwise hang the shutdown for ever.
TEST(QtUiServices, UnattendedQuestionsGetTheCancellingAnswerAtOnce) {
    EnsureWindowTestApplication();
    TQtUiServices ui;
    ui.SetUnattended(true);
    // Pairs a button set with its cancelling answer: Cancel where there is such a button,
    // otherwise No for Yes/No, Abort for Abort/Retry/Ignore and OK where it is the sole button.
    struct Row {
        uint32_t flags;
        int answer;
    } rows[] = {{MbRetryCancel, IdCancel}, {MbYesNoCancel, IdCancel},     {MbOkCancel, IdCancel},
                {MbYesNo, IdNo},           {MbAbortRetryIgnore, IdAbort}, {MbOk, IdOk}};
    for (const Row& r : rows) {
        TMsgBoxRequest request;
        request.Text = "Can't write config.bin";
        request.Flags = r.flags | MbIconHand;
        // No timer is queued here, so a box that waited would hang the test at this call. The
        // flags are printed to tell which row failed.
        EXPECT_EQ(ui.MessageBox(request), r.answer) << r.flags;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    ui.ShowTimedNotice("written to stderr instead");
    EXPECT_EQ(ui.LastNotice(), "written to stderr instead");
}

TEST(QtUiServices, TimedNoticeStaysAboutFourSecondsThenGoes) {
    EnsureWindowTestApplication();
    TQtUiServices ui;
    QString shown;
    bool frameless = false;
    // Fires 200 ms into the notice's stay. Nothing here closes the notice, so ShowTimedNotice
    // returns only when it ends by itself.
    QTimer::singleShot(200, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TimedNotice" && w->isVisible()) {
                shown = w->findChild<QLabel*>("NoticePanel")->text();
                frameless = w->windowFlags().testFlag(Qt::FramelessWindowHint);
            }
    });
    ui.ShowTimedNotice("Unable to write to mailer.ini");
    EXPECT_EQ(shown, "Unable to write to mailer.ini");
    EXPECT_TRUE(frameless);
    // Hidden windows are listed too, so the notice must be destroyed by now and not merely hidden.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "TimedNotice");
}

namespace {

// Returns null once the notice is hidden, even if its widget has not been deleted yet.
QWidget* ShownNotice() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "TimedNotice" && w->isVisible()) return w;
    return nullptr;
}

} // namespace

// A long notice is as wide as its longest line allows and as high as its wrapped text; its
// title says whose notice it is.
TEST(QtUiServices, TimedNoticeFitsItsTextAndNamesTheProgram) {
    EnsureWindowTestApplication();
    TQtUiServices ui;
    const std::string text = "Can't open communication port COM3\n" + std::string(300, 'x') + "\nlast line";
    bool fits = false;
    QString title;
    QTimer::singleShot(100, [&] {
        QWidget* notice = ShownNotice();
        ASSERT_NE(notice, nullptr);
        auto* panel = notice->findChild<QLabel*>("NoticePanel");
        // The label must be at least as high as its text needs at the given width, and wide enough
        // to hold the first line unbroken.
        fits = panel->height() >= panel->heightForWidth(panel->width()) &&
               panel->width() >= panel->fontMetrics().horizontalAdvance("Can't open communication port COM3");
        title = notice->windowTitle();
        // The test does not wait the four seconds out.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers at once, so the event may live on the stack.
        QApplication::sendEvent(notice, &key);
    });
    ui.ShowTimedNotice(text);
    EXPECT_TRUE(fits);
    EXPECT_TRUE(title.startsWith("Tamrel mailer")) << title.toStdString();
}

TEST(QtUiServices, TimedNoticeGoesAtAKeyOrAClick) {
    EnsureWindowTestApplication();
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "key" : "click");
        TQtUiServices ui;
        bool goneAtOnce = false;
        QTimer::singleShot(100, [&] {
            QWidget* notice = ShownNotice();
            ASSERT_NE(notice, nullptr);
            if (byKey) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
                QApplication::sendEvent(notice, &key);
            } else {
                // The click goes to the label that covers the notice, not to the notice itself, so
                // a press on the child must close the window as well.
                QWidget* panel = notice->findChild<QLabel*>("NoticePanel");
                QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), panel->mapToGlobal(QPointF(2, 2)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(panel, &click);
            }
            // Checked inside the timer, straight after the event: the notice has to vanish while
            // the event is handled, not when its time is up.
            goneAtOnce = ShownNotice() == nullptr;
        });
        ui.ShowTimedNotice("Configuration saved");
        EXPECT_TRUE(goneAtOnce);
    }
}
