// The Config menu's events, polls and externals commands and what the program takes anew after
// each of their dialogs.

#include <QAction>

#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "core/base/xBase.h"
#include "dialogs/events/EventsCfg.h"
#include "dialogs/events/Externals.h"
#include "dialogs/events/PollSetup.h"
#include "engine/events/CronThread.h"

void TMailerForm::ConnectConfigCommands() {
    auto on = [this](const char* name, const std::function<void()>& handler) {
        QAction* action = FormAction(this, name);
        if (!action) GlobalFail("TMailerForm: no menu item %s", name);
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    // The "Events" thread is woken by the dialog itself.
    on("maEvents", [this] { (void)ConfigureEvents(this); });
    // The try counters and time-outs are read from the settings' snapshot by the polls list and
    // the lines, so the dialog's new settings reach them with no copy of their own.
    on("mcPolls", [this] {
        if (ConfigurePolls(this)) RecalcCron();
    });
    on("maExternals", [this] {
        if (!ConfigureExternals(this)) return;
        RecalcCron();
        for (TMailerForm* form : MailerForms()) form->FillExternalTools();
    });
}
