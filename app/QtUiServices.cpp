#include "app/QtUiServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "core/base/xBase.h"

namespace {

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
class THelpKeyFilter : public QObject {
public:
    explicit THelpKeyFilter(uint32_t context) : context_(context) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, context_);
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
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    return out;
}

} // namespace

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
    notice.setAttribute(Qt::WA_ShowWithoutActivating);
    notice.setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* panel = new QLabel(QString::fromStdString(text), &notice);
    panel->setObjectName("NoticePanel");
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    layout->addWidget(panel);
    int width = std::max(7 * static_cast<int>(text.size()), 120);
    notice.resize(width, 100);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        notice.move(screen->geometry().center() - notice.rect().center());
    notice.setWindowTitle("5");
    notice.show();
    for (int left = 5; left > 1; --left) {
        notice.setWindowTitle(QString::number(left - 1));
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

void TQtUiServices::ReleaseNotices(bool write) {
    holding_ = false;
    if (write)
        for (const std::string& text : held_) std::fprintf(stderr, "%s\n", Printable(text).c_str());
    held_.clear();
}

int TQtUiServices::MessageBox(const TMsgBoxRequest& request) {
    if (unattended_) {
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
    if (request.HelpContext != 0)
        box.installEventFilter(&help);
    else
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    int pressed = box.exec();
    return IdOf(pressed);
}

int TQtUiServices::WheelScrollLines() {
    return QApplication::wheelScrollLines();
}
