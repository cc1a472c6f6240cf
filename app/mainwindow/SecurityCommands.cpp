// The Config menu's security items: node passwords, encrypted links, the path names and the
// master password.

#include <QAction>
#include <QMenu>

#include "app/MlrForm.h"
#include "app/Restart.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/ErrorMsg.h"
#include "core/base/MainFolderMonitors.h"
#include "core/base/Notices.h"
#include "core/base/xBase.h"
#include "dialogs/paths/PathNames.h"
#include "dialogs/security/EncLinks.h"
#include "dialogs/security/MasterPwd.h"
#include "dialogs/security/PwdCfg.h"
#include "engine/outbound/ReopenOutbound.h"

namespace {

void OnSecurityItem(QWidget* form, const char* name, const std::function<void()>& handler) {
    QAction* action = FormAction(form, name);
    if (!action) GlobalFail("TMailerForm: no menu item %s", name);
    QObject::connect(action, &QAction::triggered, form, [handler] { handler(); });
}

// Set Up without a master key, Change and Remove with one.
void ShowMasterPasswordItems(QWidget* form) {
    const bool set = MasterPasswordSet();
    FormAction(form, "mcMasterPwdCreate")->setEnabled(!set);
    FormAction(form, "mcMasterPwdChange")->setEnabled(set);
    FormAction(form, "mcMasterPwdRemove")->setEnabled(set);
}

} // namespace

void TMailerForm::ConnectSecurityCommands() {
    OnSecurityItem(this, "mcPasswords", [this] { (void)ConfigureNodePasswords(this); });
    OnSecurityItem(this, "mcPathnames", [this] {
        switch (ConfigurePathNames(this)) {
        case TPathNamesOutcome::Cancelled:
            return;
        case TPathNamesOutcome::Restart:
            if (!RestartProgram(PathsRestartDelayMs)) ShowError(GetErrorMsg());
            return;
        case TPathNamesOutcome::Changed:
            break;
        }
        // The scan, and the window's watch of the flags and outbound folders, follow the paths
        // in force now.
        (void)ReopenOutbound();
        if (TMailerForm* main = MainForm(); main && main->folderMonitors_) {
            auto ini = MemVorIni();
            main->folderMonitors_->Apply({ini->FlagsDir, GetOutboundDir(), ini->QuickScan},
                                         [](const std::string& error) { ShowError(error); });
        }
        RescanOutbound();
        RecalcAllPolls();
    });
    OnSecurityItem(this, "maEncryptedLinks", [this] {
        // The keys of the links are guarded as the master key is.
        if (MasterPasswordSet() && !AskCurrentMasterPassword(this)) return;
        (void)ConfigureEncryptedLinks(this);
    });
    const std::pair<const char*, void (*)(QWidget*)> masterItems[] = {
        {"mcMasterPwdCreate", MasterPasswordSetUpCommand},
        {"mcMasterPwdChange", MasterPasswordChangeCommand},
        {"mcMasterPwdRemove", MasterPasswordRemoveCommand}};
    for (const auto& [name, command] : masterItems)
        OnSecurityItem(this, name, [this, command] {
            command(this);
            for (TMailerForm* form : MailerForms()) ShowMasterPasswordItems(form);
        });
    if (auto* master = findChild<QMenu*>("mcMasterPassword"))
        connect(master, &QMenu::aboutToShow, this, [this] { ShowMasterPasswordItems(this); });
    ShowMasterPasswordItems(this);
}
