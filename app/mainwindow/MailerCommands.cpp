// The commands of the menus, buttons, popups and the tray: each control found by its design
// name and connected to its handler.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "app/DaemonControl.h"
#include "app/HelpTopics.h"
#include "app/LineControl.h"
#include "app/Restart.h"
#include "app/mainwindow/MailerForm.h"
#include "app/mainwindow/MailerForms.h"
#include "app/mainwindow/PollDialogs.h"
#include "app/mainwindow/WindowStrings.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/Notices.h"
#include "core/base/Version.h"
#include "core/base/xBase.h"
#include "core/io/Processes.h"
#include "dialogs/dialup/DialupCfg.h"
#include "dialogs/pref.h"
#include "dialogs/stupcfg.h"
#include "engine/WindowFeed.h"
#include "resources/LngIds.h"
#include "widgets/TranslateForm.h"
#include "widgets/TrayIcon.h"

namespace {

// Connects a menu item by its name; a name that the form lacks goes to GlobalFail instead of
// leaving a dead item. The form is the context of the connection, so Qt drops it with the form and
// a handler that holds the form's pointer is not called afterwards.
void OnTriggered(QWidget* form, const char* name, const std::function<void()>& handler) {
    QAction* action = FormAction(form, name);
    if (!action) GlobalFail("TMailerForm: no menu item %s", name);
    QObject::connect(action, &QAction::triggered, form, [handler] { handler(); });
}

// The same for a button, searched through all children of the form. The inner lambda takes no
// argument, so the checked state that clicked carries is dropped.
void OnClicked(QWidget* form, const char* name, const std::function<void()>& handler) {
    auto* button = form->findChild<QPushButton*>(name);
    if (!button) GlobalFail("TMailerForm: no button %s", name);
    QObject::connect(button, &QPushButton::clicked, form, [handler] { handler(); });
}

} // namespace

// Wires up one window. It is meant to run once for each form, since a second call would connect
// the handlers again and each command would then run twice. The names must match those of the
// form's design exactly.
void TMailerForm::ConnectCommands() {
    ConnectViewCommands();
    ConnectBadWazooCommands();
    // System.
    OnTriggered(this, "mfRunIPDaemon", [] { (void)ToggleDaemon(true); });
    OnTriggered(this, "mwCreateMirror", [this] {
        // The mirror starts with this window's view and line. Nothing here keeps the pointer, so
        // the window has to delete itself when it is closed.
        auto* mirror = new TMailerForm(false, view_, line_);
        mirror->setAttribute(Qt::WA_DeleteOnClose);
        mirror->show();
        PostMainMsg(WM_OUTBOUND_CHANGED);
        PostMainMsg(WM_REBUILD_LINE_MENUS);
        PostMainMsg(WM_BADWAZOO_CHANGED);
    });
    OnTriggered(this, "mwClose", [this] { close(); });
    OnTriggered(this, "mfRestart", [] {
        if (!RestartProgram(MenuRestartDelayMs)) ShowError(GetErrorMsg());
    });
    OnTriggered(this, "mfExit", [] { PostMainMsg(WM_CLOSE); });
    OnTriggered(this, "tpExit", [] { PostMainMsg(WM_CLOSE); });

    // Line.
    const std::pair<const char*, TLineCommand> lineItems[] = {
        {"mlAnswer", TLineCommand::Answer},
        {"mlResetTimeout", TLineCommand::ClearTmrPublic},
        {"mlIncTimeout", TLineCommand::IncTmrPublic},
        {"mlClose", TLineCommand::OperatorTerminate}};
    // The command is copied into the handler, because the table is gone when this method returns.
    for (const auto& [name, command] : lineItems)
        OnTriggered(this, name, [this, command] { PostLineEvent(command); });
    const std::pair<const char*, TLineCommand> lineButtons[] = {{"bAnswer", TLineCommand::Answer},
                                                                {"bStart", TLineCommand::ClearTmrPublic},
                                                                {"bAdd", TLineCommand::IncTmrPublic}};
    for (const auto& [name, command] : lineButtons)
        OnClicked(this, name, [this, command] { PostLineEvent(command); });
    // The number is the position in FileAskFlags that decides whether the question is asked: 1 for
    // skip, 0 for refuse. Menu item and button share one handler, so both ask alike.
    auto skip = [this] { AskedLineCommand(TLineCommand::Skip, 1, "Do you really want to skip that file?"); };
    auto refuse = [this] {
        AskedLineCommand(TLineCommand::Refuse, 0, "Do you really want to reject that file?");
    };
    OnTriggered(this, "mlSkip", skip);
    OnClicked(this, "bSkip", skip);
    OnTriggered(this, "mlRefuse", refuse);
    OnClicked(this, "bRefuse", refuse);

    // Poll, its popup, its buttons and the tray.
    for (const char* name : {"mpCreate", "ppCreatePoll"})
        OnTriggered(this, name, [this] { CrashPollCommand(); });
    OnClicked(this, "bNewPoll", [this] { CrashPollCommand(); });
    OnTriggered(this, "tpCreatePoll", [this] {
        // The window is brought back before the address dialog opens over it, and goes to the tray
        // only after the command has returned.
        RestoreFromTray();
        CrashPollCommand();
        MinimizeToTray();
    });
    for (const char* name : {"mpNormalPoll", "ppNormalPoll", "tpCreateNormalPoll"})
        OnTriggered(this, name, [this] { NormalPollCommand(); });
    const std::pair<const char*, void (TMailerForm::*)()> pollItems[] = {
        {"Pause", &TMailerForm::PausePollCommand},
        {"Trace", &TMailerForm::PollInfoCommand},
        {"Reset", &TMailerForm::ResetPollCommand},
        {"Delete", &TMailerForm::DeletePollCommand},
        {"DeleteAll", &TMailerForm::DeleteAllPollsCommand}};
    // Builds the three control names from one suffix: "Reset" gives mpReset, ppResetPoll and
    // bResetPoll. Pause takes no "Poll" at its end and DeleteAll takes "Polls", so these two are
    // spelled out.
    for (const auto& [suffix, handler] : pollItems) {
        auto run = [this, handler] { (this->*handler)(); };
        OnTriggered(this, ("mp" + std::string(suffix)).c_str(), run);
        const std::string popup = std::string(suffix) == "Pause"       ? "ppPause"
                                  : std::string(suffix) == "DeleteAll" ? "ppDeleteAllPolls"
                                                                       : "pp" + std::string(suffix) + "Poll";
        OnTriggered(this, popup.c_str(), run);
        const std::string button = std::string(suffix) == "Pause"       ? "bPause"
                                   : std::string(suffix) == "DeleteAll" ? "bDeleteAllPolls"
                                                                        : "b" + std::string(suffix) + "Poll";
        OnClicked(this, button.c_str(), run);
    }
    // Qt gives the position in the coordinates of the list's viewport, so the viewport maps it to
    // the screen; the list itself would be off by its header and frame. The view is updated before
    // the menu opens.
    connect(PollsListView, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateView(false);
        PollPopupMenu->popup(PollsListView->viewport()->mapToGlobal(at));
    });
    connect(PollsListView, &QTreeWidget::itemSelectionChanged, this, [this] {
        // A count above zero mutes this handler, so code that changes the list can keep its own
        // selection changes from updating the view.
        if (suppressChange_ == 0) UpdateView(true);
    });
    connect(PollsListView, &QTreeWidget::itemDoubleClicked, this, [this] { PollInfoCommand(); });

    // Tool and Config: what exists now.
    OnTriggered(this, "mtCompileNodelist", [] {
        if (AskYesNo(LngStr(LngAskCompileNodelist))) PostMainMsg(WM_COMPILE_NODELIST);
    });
    ConnectNodelistCommands();
    OnTriggered(this, "mcStartup", [this] { (void)ConfigureStartup(this); });
    OnTriggered(this, "mcDialup", [this] { (void)ConfigureDialup(0, this); });
    ConnectDaemonCommands();
    ConnectSecurityCommands();
    OnTriggered(this, "mnuPref", [this] {
        // The dialog edits this copy. A cancelled dialog returns before anything is applied, and
        // the comparison with the stored value afterwards tells whether the language was changed.
        int32_t language = GetIniLanguage();
        if (!EditPreferences(language, this)) return;
        for (TMailerForm* form : MailerForms()) form->SetColors();
        if (language != GetIniLanguage()) {
            // The new language is stored and loaded before the forms translate themselves, as they
            // would otherwise pick up the old strings.
            SetIniLanguage(language);
            SetLanguage(language);
            for (TMailerForm* form : MailerForms()) form->Translate();
            RebuildAllTabs();
            ReselectAllViews();
        }
        // Windows without a tray icon have no tray_ to tell.
        if (tray_) tray_->SetSeparateIcon(MemVorIni()->AlwaysInTray);
        for (TMailerForm* form : MailerForms()) form->ApplyTimeoutShortcut();
    });
    // Only the main window offers the preferences, whose handler then updates the mirrors as well.
    FormAction(this, "mnuPref")->setEnabled(main_);
    ConnectConfigCommands();

    ConnectOutboundCommands();

    // Help.
    OnTriggered(this, "mhContents", [this] { HelpTopicsCommand(); });
    OnTriggered(this, "mhAbout", [this] { AboutCommand(); });
    ConnectHelpLanguageCommands();

    // Tray.
    OnTriggered(this, "tpRestore", [this] { RestoreFromTray(); });
    OnTriggered(this, "tpMinimize", [this] { TrayIconClick(); });
    connect(TrayPopupMenu, &QMenu::aboutToShow, this, [this] {
        // Set each time the menu opens, since the window can be minimized by other ways than this
        // menu. Just one of the two items is enabled.
        FormAction(this, "tpRestore")->setEnabled(AppMinimized);
        FormAction(this, "tpMinimize")->setEnabled(!AppMinimized);
    });
}

// The way by which the line menu items and buttons of this file reach a line. The pointer is
// looked up in the list before it is dereferenced.
void TMailerForm::PostLineEvent(TLineCommand command) {
    // A line that ended meanwhile takes nothing.
    if (view_ == TViewKind::Line && LineListed(line_)) PostLineCommand(*line_, command);
}

// Asks first if the flag at flagIndex is '1'. With flags "01" a skip is asked about and a refusal
// is not; a string too short for the index means no question. The command goes through
// PostLineEvent, which checks the line again, because it may have ended while the box was open.
void TMailerForm::AskedLineCommand(TLineCommand command, size_t flagIndex, const char* question) {
    const std::string flags = MemVorIni()->FileAskFlags;
    if (flags.size() > flagIndex && flags[flagIndex] == '1' &&
        MsgBoxCaption(question, MbOkCancel | MbIconQuestion, 0, "Mailer") != IdOk)
        return;
    PostLineEvent(command);
}

void TMailerForm::OpenLineCommand(int32_t lineId) {
    // A line that runs already is said so and shown.
    if (TMailerThread* line = OpenDialupLine(lineId, 0)) SetActiveLine(line);
    // Posted also when no line came back; in that case the active line stays as it was.
    PostLinesChanged();
}

// Makes the menu anew from the configured dial-up lines, ticking and disabling those that run.
// Clearing the menu deletes its old actions together with their connections, so a rebuild does not
// pile up handlers.
void TMailerForm::RebuildOpenLineMenu() {
    msOpenDialup->clear();
    const std::vector<TLineEntry> running = ListedLines();
    for (const TConfiguredLine& line : ConfiguredDialupLines()) {
        QAction* item = msOpenDialup->addAction(QString::fromStdString(line.Name));
        const bool runs = std::any_of(running.begin(), running.end(), [&](const TLineEntry& entry) {
            // Both parts must match, so that an entry which is not dial-up does not tick an item
            // that has the same id.
            return entry.Dialup && entry.LineId == line.Id;
        });
        item->setCheckable(true);
        item->setChecked(runs);
        item->setEnabled(!runs);
        // Copied for the handler: the configured line is a temporary of this loop and is gone when
        // the item is clicked.
        const int32_t id = line.Id;
        connect(item, &QAction::triggered, this, [this, id] { OpenLineCommand(id); });
    }
}

// Rebuilds the tools menu from the settings. An empty list gets one disabled entry, so that the
// menu still opens with something in it.
void TMailerForm::FillExternalTools() {
    tExternal->clear();
    auto ini = MemVorIni();
    if (ini->ExtApps.empty()) {
        tExternal->addAction("-none-")->setEnabled(false);
        return;
    }
    for (const TExtApp& app : ini->ExtApps) {
        QAction* item = tExternal->addAction(QString::fromStdString(app.Caption));
        // A copy, so that the handler does not depend on the settings entry after they are changed
        // or released.
        const std::string command = app.CmdLine;
        connect(item, &QAction::triggered, this, [command] {
            // No shell: the words of the stored command are the program and its arguments.
            TProcessInformation process;
            if (!ExecProcess(command, process, nullptr, ShowNoActivate, DetachedProcessFlag, {}, {})) {
                ShowError("Cannot run " + command);
                return;
            }
            // The program is not waited for; what ExecProcess returned about it is released at
            // once. A failed start has left before this point.
            CloseProcessInfo(process);
        });
    }
}

// Creates a poll for each address entered; a cancelled dialog changes nothing. An error is shown
// and the loop goes on with the next address, so one bad node does not hold up the others. The
// polls are recalculated once, after the last address.
void TMailerForm::CrashPollCommand() {
    std::optional<std::vector<TFidoAddress>> addresses = AskAddressList(LngStr(LngPollNodesCaption));
    if (!addresses) return;
    for (const TFidoAddress& addr : *addresses) {
        const std::string error =
            CreatePollFor(addr, [](const std::string& question) { return AskYesNo(question); });
        if (!error.empty()) ShowError(error);
    }
    RecalcAllPolls();
    PostMainMsg(WM_UPDATE_VIEWS);
}

// Works through the addresses like CrashPollCommand but creates flag files, so it ends with a
// rescan of the outbound and not just an update of the views.
void TMailerForm::NormalPollCommand() {
    std::optional<std::vector<TFidoAddress>> addresses = AskAddressList(LngStr(LngCreateFileFlagCaption));
    if (!addresses) return;
    for (const TFidoAddress& addr : *addresses) {
        const std::string error = CreateFlagFile(addr, 6);
        if (!error.empty()) ShowError(error);
    }
    RecalcAllPolls();
    RescanOutbound();
}

// Like the reset and delete commands below, it uses addr only when SelectedPollAddress returns
// true, and posts the view update in either case.
void TMailerForm::PausePollCommand() {
    TFidoAddress addr;
    if (SelectedPollAddress(addr, "mpPauseClick")) (void)TogglePollPause(addr);
    PostMainMsg(WM_UPDATE_VIEWS);
}

// Without a selected poll the views are updated instead; a poll with no information opens no box.
void TMailerForm::PollInfoCommand() {
    TFidoAddress addr;
    if (!SelectedPollAddress(addr, "bTracePollClick")) {
        PostMainMsg(WM_UPDATE_VIEWS);
        return;
    }
    const std::vector<std::string> lines = PollInformation(addr);
    if (!lines.empty()) ShowPollInfo(FormatLng(LngPollInfoCaption, FidoAddrStr(addr)), lines);
}

void TMailerForm::ResetPollCommand() {
    TFidoAddress addr;
    if (SelectedPollAddress(addr, "bResetPollClick")) ResetPollOf(addr);
    PostMainMsg(WM_UPDATE_VIEWS);
}

void TMailerForm::DeletePollCommand() {
    TFidoAddress addr;
    if (SelectedPollAddress(addr, "bDeletePollClick")) {
        // A returned owner is not empty when there is something to tell the user; it goes into the
        // message about who owns the poll.
        const std::string owner = DeletePollOf(addr);
        if (!owner.empty()) ShowInfo(FormatLng(LngPollOwnedByOwner, owner));
    }
    PostMainMsg(WM_UPDATE_VIEWS);
}

void TMailerForm::DeleteAllPollsCommand() {
    DeleteAllPolls();
    PostMainMsg(WM_UPDATE_VIEWS);
}

// Sent to the main window's handle also from a mirror; without a handle nothing happens.
void TMailerForm::HelpTopicsCommand() {
    if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, HelpCommandContents, 0);
}

void TMailerForm::AboutCommand() {
    // __DATE__ is the day on which this file was compiled, so it can lag behind a build that
    // recompiled only other files.
    const std::string text = std::string(ProductName) + ", " + LngStr(LngDaemonProduct) + "\r\n" +
                             FormatLng(LngVersionFmt, VersionText) + ", " + __DATE__ + "\r\n" +
                             "Free software for FTN stations.";
    (void)MsgBoxCaption(text, MbOk | MbIconAsterisk, 0, "About Mailer");
}

// Does nothing in a window without a tray icon or when already minimized, so callers need not
// check first.
void TMailerForm::MinimizeToTray() {
    if (!tray_ || AppMinimized) return;
    tray_->AppMinimize();
}

void TMailerForm::RestoreFromTray() {
    if (!tray_ || !AppMinimized) return;
    // The window must be back before it can be raised and given the focus. The outbound is
    // rescanned last.
    tray_->AppRestore();
    raise();
    activateWindow();
    RescanOutbound();
}

// Toggles by AppMinimized; the tray menu's minimize item uses it too, and that item is enabled
// only while the window is not minimized.
void TMailerForm::TrayIconClick() {
    if (AppMinimized)
        RestoreFromTray();
    else
        MinimizeToTray();
}
