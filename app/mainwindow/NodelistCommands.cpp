// The commands of the nodelist dialogs: browsing the nodelist from the Tool menu and the tray,
// its configuration and the node inspector from the Config menu.

#include <QAction>

#include <functional>

#include "app/mainwindow/MailerForm.h"
#include "core/base/LngTools.h"
#include "core/base/xBase.h"
#include "dialogs/nodelist/AdrIBox.h"
#include "dialogs/nodelist/NdlBrowser.h"
#include "dialogs/nodelist/NodeWizzard.h"
#include "dialogs/nodelist/NodelistCfg.h"
#include "resources/LngIds.h"

namespace {

void OnItem(QWidget* form, const char* name, const std::function<void()>& handler) {
    QAction* action = FormAction(form, name);
    if (!action) GlobalFail("TMailerForm: no menu item %s", name);
    QObject::connect(action, &QAction::triggered, form, [handler] { handler(); });
}

} // namespace

void TMailerForm::ConnectNodelistCommands() {
    OnItem(this, "mtBrowseNodelist", [this] { ShowNodelistBrowser(this); });
    OnItem(this, "mtBrowseNodelistAt", [this] {
        TFidoAddress addr;
        if (!InputSingleAddress(LngStr(LngBrowseNodelistAtCaption), addr)) return;
        if (!BrowseNodelistAt(addr, this)) ShowErrorFmtLng(LngNodeNotInNodelist, 0, FidoAddrStr(addr));
    });
    OnItem(this, "tpBrowseNodelist", [this] {
        RestoreFromTray();
        ShowNodelistBrowser(this);
        MinimizeToTray();
    });
    OnItem(this, "mcNodelist", [this] { (void)ConfigureNodelist(this); });
    OnItem(this, "maNodes", [this] { (void)InspectNodes(this); });
}
