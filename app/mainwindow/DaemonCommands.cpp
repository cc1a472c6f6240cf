// The commands of the TCP/IP daemon's configuration and of the modem command box.

#include <QAction>

#include "app/mainwindow/MailerForm.h"
#include "core/base/xBase.h"
#include "dialogs/daemon/IpCfg.h"

void TMailerForm::ConnectDaemonCommands() {
    QAction* daemon = FormAction(this, "mcDaemon");
    if (!daemon) GlobalFail("TMailerForm: no menu item %s", "mcDaemon");
    connect(daemon, &QAction::triggered, this, [this] { (void)ConfigureIPDaemon(0, this); });
}
