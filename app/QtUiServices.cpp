/*
 * Puts notices and questions on the screen or, when unattended, on stderr, where a question gets a
 * ready-made answer. The flag word of a question is translated to Qt's buttons, icon and default
 * button, and the pressed button back to the program's id. Both screen paths run a nested event
 * loop: the caller blocks, yet other handlers of the program can run meanwhile. Unattended notices
 * gather in held_ after HoldNotices and stay there until ReleaseNotices writes or discards them.
 */
#include "app/QtUiServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "core/base/xBase.h"

namespace {

// The button group is one number under the mask, not separate bits, so it is compared whole. A
// group added here needs its case in CancellingAnswer too, or an unattended run answers it with
// OK.
QMessageBox::StandardButtons ButtonsOf(uint32_t flags) {
    switch (flags & MbButtonsMask) {
    case MbOkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MbAbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MbYesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MbYesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MbRetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(uint32_t flags) {
    switch (flags & 0xF0) {
    case MbIconHand:
        return QMessageBox::Critical;
    case MbIconQuestion:
        return QMessageBox::Question;
    case MbIconExclamation:
        return QMessageBox::Warning;
    case MbIconAsterisk:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A button outside this list counts as Cancel.
int IdOf(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return IdOk;
    case QMessageBox::Cancel:
        return IdCancel;
    case QMessageBox::Abort:
        return IdAbort;
    case QMessageBox::Retry:
        return IdRetry;
    case QMessageBox::Ignore:
        return IdIgnore;
    case QMessageBox::Yes:
        return IdYes;
    case QMessageBox::No:
        return IdNo;
    default:
        return IdCancel;
    }
}

QMessageBox::StandardButton ButtonOf(int id) {
    switch (id) {
    case IdOk:
        return QMessageBox::Ok;
    case IdAbort:
        return QMessageBox::Abort;
    case IdRetry:
        return QMessageBox::Retry;
    case IdIgnore:
        return QMessageBox::Ignore;
    case IdYes:
        return QMessageBox::Yes;
    case IdNo:
        return QMessageBox::No;
    default:
        return QMessageBox::Cancel;
    }
}

// F1 in a box with a help context asks the program for that help page.
void PostHelpRequest(uint32_t context) {
    // Posted rather than called, so the box stays open and responsive; without a main window the
    // request is dropped.
    if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, context);
}

class THelpKeyFilter : public QObject {
public:
    explicit THelpKeyFilter(uint32_t context) : context_(context) {}

protected:
    // The filter sits on the box itself: F1 pressed on one of its buttons arrives here once the
    // button has ignored it and Qt passes it up to the parent.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            PostHelpRequest(context_);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    uint32_t context_;
};

// Control characters of outside text never reach a terminal raw.
std::string Printable(const std::string& text) {
    std::string out = text;
    // The cast matters where char is signed: the UTF-8 bytes of "é", 195 and 169, would count as
    // negative there and be blanked. Line breaks become spaces as well, so each text stays on one
    // line.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    return out;
}

constexpr int NoticeSeconds = 4;

// Wide enough for the text's longest line up to half the screen, high enough for it wrapped.
QSize NoticeSize(const QLabel& panel, const std::string& text) {
    const QFontMetrics metrics(panel.font());
    int widest = 0;
    for (const QString& line : QString::fromStdString(text).split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    int limit = 640;
    // The floor of 240 also keeps the limit above the 160 used as lower bound below; std::clamp is
    // undefined when its bounds cross.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        limit = std::max(240, screen->geometry().width() / 2);
    const int margins = 2 * 8;
    // On a screen 1920 wide the limit is 960: a longest line of 300 pixels gives 300 + 16 + 2 =
    // 318, one of 1200 is cut to 960 and wraps. The margins must match those ShowTimedNotice sets
    // on the layout.
    const int width = std::clamp(widest + margins + 2, 160, limit);
    const int height = std::max(panel.heightForWidth(width - margins) + margins, 60);
    return {width, height};
}

// A key anywhere in the program or a click on the notice takes it away at once; the key is
// spent on that.
class TNoticeDismissal : public QObject {
public:
    TNoticeDismissal(QWidget& notice, QEventLoop& wait) : notice_(notice), wait_(wait) {}
    bool Dismissed() const { return dismissed_; }

protected:
    // Installed on the application, so it sees the events of every object in the main thread. The
    // isWidgetType test guards the cast, as windows and other plain objects receive events too;
    // clicks outside the notice pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool key = event->type() == QEvent::KeyPress;
        const bool click = event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
                           (watched == &notice_ || notice_.isAncestorOf(static_cast<QWidget*>(watched)));
        if (!key && !click) return false;
        // Both steps are needed: quit ends only the current one-second wait, and the flag keeps
        // the countdown from starting another.
        dismissed_ = true;
        notice_.hide();
        wait_.quit();
        return true;
    }

private:
    QWidget& notice_;
    QEventLoop& wait_;
    bool dismissed_ = false;
};

} // namespace

// Each group gets an answer that its own box could have returned, so a caller needs no extra case
// for an unattended run.
int CancellingAnswer(uint32_t flags) {
    switch (flags & MbButtonsMask) {
    case MbOkCancel:
    case MbYesNoCancel:
    case MbRetryCancel:
        return IdCancel;
    case MbYesNo:
        return IdNo;
    case MbAbortRetryIgnore:
        return IdAbort;
    default:
        return IdOk;
    }
}

void TQtUiServices::ShowTimedNotice(const std::string& text) {
    // Recorded before the branch, so LastNotice also names a notice that was held or written to
    // stderr.
    lastNotice_ = text;
    if (unattended_) {
        if (holding_)
            held_.push_back(text);
        else
            std::fprintf(stderr, "%s\n", Printable(text).c_str());
        return;
    }
    QFrame notice(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    notice.setObjectName("TimedNotice");
    // The notice leaves the keyboard focus where it was, which is why the dismissing key is caught
    // on the whole application.
    notice.setAttribute(Qt::WA_ShowWithoutActivating);
    notice.setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* panel = new QLabel(QString::fromStdString(text), &notice);
    panel->setObjectName("NoticePanel");
    // Text with angle brackets is shown as written, not read as markup.
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    layout->addWidget(panel);
    notice.resize(NoticeSize(*panel, text));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        notice.move(screen->geometry().center() - notice.rect().center());
    QEventLoop wait;
    TNoticeDismissal dismissal(notice, wait);
    qApp->installEventFilter(&dismissal);
    notice.show();
    for (int left = NoticeSeconds; left > 0 && !dismissal.Dismissed(); --left) {
        // Says what it is (in a task bar) and how long it stays.
        notice.setWindowTitle(QString("%1 (%2)").arg(ProductName).arg(left));
        // The loop object is the timer's context: after an early dismissal the pending shot goes
        // with it and cannot call a dead loop.
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    qApp->removeEventFilter(&dismissal);
}

// Ends the holding in either case, so later unattended notices are written at once; the kept ones
// come out in the order they arrived.
void TQtUiServices::ReleaseNotices(bool write) {
    holding_ = false;
    if (write)
        for (const std::string& text : held_) std::fprintf(stderr, "%s\n", Printable(text).c_str());
    held_.clear();
}

int TQtUiServices::MessageBox(const TMsgBoxRequest& request) {
    if (unattended_) {
        // A Yes/No question "Delete?" with the caption "Poll" is written as "Poll: Delete? [nobody
        // to answer: No]" and returns IdNo.
        int answer = CancellingAnswer(request.Flags);
        std::fprintf(stderr, "%s%s%s [nobody to answer: %s]\n", Printable(request.Caption).c_str(),
                     request.Caption.empty() ? "" : ": ", Printable(request.Text).c_str(),
                     answer == IdCancel  ? "Cancel"
                     : answer == IdNo    ? "No"
                     : answer == IdAbort ? "Abort"
                                         : "OK");
        return answer;
    }
    QString caption = QString::fromStdString(request.Caption);
    // The active window's title replaces the request's caption, cut to 80 characters; with no
    // active window the caption is empty.
    if (request.CaptionFromOwner) {
        QWidget* owner = QApplication::activeWindow();
        caption = owner ? owner->windowTitle().left(80) : QString();
    }
    QMessageBox box(IconOf(request.Flags), caption, QString::fromStdString(request.Text),
                    ButtonsOf(request.Flags), QApplication::activeWindow());
    box.setObjectName("MessageBox");
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(ButtonOf(DefaultButton(request.Flags)));
    THelpKeyFilter help(request.HelpContext);
    QPushButton* helpButton = nullptr;
    if (request.HelpContext != 0) {
        box.installEventFilter(&help);
        helpButton = box.addButton(QMessageBox::Help);
    } else {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    // The Help button shows the topic and leaves the question open: a message box ends at any
    // of its buttons, so it is shown again until one of the answers is pressed.
    int pressed = box.exec();
    while (helpButton && box.clickedButton() == helpButton) {
        PostHelpRequest(request.HelpContext);
        pressed = box.exec();
    }
    return IdOf(pressed);
}

int TQtUiServices::WheelScrollLines() {
    return QApplication::wheelScrollLines();
}
