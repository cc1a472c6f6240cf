// The commands that follow the view: the tab bar switching it, the line's reset, and the keys of
// the polls list.

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include "app/mainwindow/CacheSlots.h"
#include "app/mainwindow/MailerForm.h"

namespace {

// Enter asks for the selected poll's information and Delete deletes it, as the menu items do;
// every other key keeps its meaning in the list.
class TPollsListKeys : public QObject {
public:
    TPollsListKeys(QObject* parent, std::function<void()> info, std::function<void()> remove)
        : QObject(parent), info_(std::move(info)), remove_(std::move(remove)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                info_();
                return true;
            }
            if (key == Qt::Key_Delete) {
                remove_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> info_;
    std::function<void()> remove_;
};

} // namespace

void TMailerForm::ConnectViewCommands() {
    // A tab picked by the user or by Ctrl+Tab shows its view; the tab list's own rebuilds do not.
    connect(MainTabControl, &QTabBar::currentChanged, this, [this] {
        if (suppressChange_ == 0) MainTabControlChange();
    });

    auto reset = [this] { PostLineEvent(TLineCommand::Cancel); };
    connect(FormAction(this, "mlAbortOperation"), &QAction::triggered, this, reset);
    connect(findChild<QPushButton*>("bAbort"), &QPushButton::clicked, this, reset);

    PollsListView->installEventFilter(new TPollsListKeys(
        this, [this] { PollInfoCommand(); }, [this] { DeletePollCommand(); }));
}

void TMailerForm::SetResetCommand(bool line) {
    cache_.SetEnabled(ByName<QAction>("mlAbortOperation"), BitAbort, line);
    cache_.SetEnabled(ByName<QPushButton>("bAbort"), BitAbortButton, line);
}
