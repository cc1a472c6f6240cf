// The commands of the TCP/IP daemon's configuration and of the modem command box.

#include <QAction>
#include <QCoreApplication>
#include <QLabel>

#include <memory>

#include "app/QtWindowSink.h"
#include "app/mainwindow/MailerForm.h"
#include "core/base/Messages.h"
#include "core/base/xBase.h"
#include "dialogs/daemon/IpCfg.h"
#include "dialogs/daemon/ModemCmd.h"
#include "engine/WindowFeed.h"

namespace {

// The window that a line answers when it has entered modem command mode: a window of its own
// for each main window or mirror, so that the box opens where it was asked for.
class TModemCmdWindow : public QObject {
public:
    explicit TModemCmdWindow(TMailerForm& form) : QObject(&form), form_(form) {
        sink_ = std::make_shared<TQtWindowSink>(this, [this](TWinMsg& msg) {
            if (msg.Msg == WM_MODEM_COMMAND_MODE) ShowModemCmdDialog(msg.Line);
        });
        handle_ = RegisterWindow(sink_);
    }
    ~TModemCmdWindow() override {
        UnregisterWindow(handle_);
        QCoreApplication::removePostedEvents(this);
    }
    TModemCmdWindow(const TModemCmdWindow&) = delete;
    TModemCmdWindow& operator=(const TModemCmdWindow&) = delete;

    HWND Handle() const { return handle_; }

protected:
    bool event(QEvent* e) override {
        if (e->type() < QEvent::User) return QObject::event(e);
        sink_->Deliver(static_cast<TMsgEvent&>(*e));
        return true;
    }

private:
    // The box sends to the line that asked, and only while it is listed: the dispatcher frees an
    // ended line on this thread, also while the box is open, so the pointer is only compared
    // until the list holds it.
    void ShowModemCmdDialog(TMailerThread* line) {
        while (LineListed(line)) {
            const QPoint at = form_.lStatus->mapToGlobal(QPoint(-32, form_.lStatus->height() + 8));
            std::optional<std::string> command = AskModemCommand(&form_, at);
            if (!LineListed(line)) return;
            if (!command) {
                PostLeaveModemCommands(*line);
                return;
            }
            PostSendModemCommand(*line, *command);
        }
    }

    TMailerForm& form_;
    std::shared_ptr<TQtWindowSink> sink_;
    HWND handle_ = 0;
};

} // namespace

void TMailerForm::ConnectDaemonCommands() {
    auto connectItem = [this](const char* name, const std::function<void()>& handler) {
        QAction* action = FormAction(this, name);
        if (!action) GlobalFail("TMailerForm: no menu item %s", name);
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    connectItem("mcDaemon", [this] { (void)ConfigureIPDaemon(0, this); });
    auto* window = new TModemCmdWindow(*this);
    connectItem("mlSendMdmCmds", [this, window] {
        TMailerThread* line = ActiveLine();
        if (line && LineListed(line)) PostEnterModemCommands(*line, window->Handle());
    });
}
