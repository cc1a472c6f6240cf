// The window's controls as designed: the menu bar, the tab control over the five top panels,
// the four button panels and the log view below.

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/mainwindow/MailerForm.h"
#include "widgets/AdvGrid.h"
#include "widgets/Logger.h"
#include "widgets/MicroTerm.h"
#include "widgets/ModemLamp.h"
#include "widgets/NavyGauge.h"
#include "widgets/NavyGraph.h"
#include "widgets/xGauge.h"
#include "widgets/xOutlin.h"

namespace {

// The action starts with empty text and is known by its object name alone, which is what
// FormAction searches for. An item built without a key gets no shortcut at all.
QAction* Item(QMenu* menu, const char* name, const QKeySequence& key = {}) {
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    if (!key.isEmpty()) action->setShortcut(key);
    return action;
}

// A menu and the action that opens it are two objects, so the action gets a name of its own:
// "tExternal" is the menu and "tExternalItem" its entry in the parent. Enabling or hiding the
// entry goes through the second name.
QMenu* SubMenu(QMenu* parent, const char* name) {
    QMenu* menu = parent->addMenu(QString());
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(QString(name) + "Item");
    return menu;
}

// T needs a constructor that takes just the parent. The parent owns the widget and deletes it, so
// the pointers kept in the window's members must not be deleted by hand.
template <typename T> T* Named(const char* name, QWidget* parent) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

QLabel* Caption(const char* name, QWidget* parent) {
    return Named<QLabel>(name, parent);
}

// A button starts disabled and without a caption. A caller that wants it usable at once enables
// the returned pointer, as BuildButtonPanels does for bNewPoll.
QPushButton* Button(const char* name, QWidget* parent, QHBoxLayout* row) {
    auto* button = Named<QPushButton>(name, parent);
    button->setEnabled(false);
    row->addWidget(button);
    return button;
}

// With uniform heights Qt measures one row and takes the others to be as high, so no row may be
// given a height of its own. The custom policy makes the view emit customContextMenuRequested for
// a right click, and whoever connects to it has to open the menu.
QTreeWidget* ListView(const char* name, int columns, QWidget* parent) {
    auto* list = Named<QTreeWidget>(name, parent);
    list->setColumnCount(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

} // namespace

// Searches the whole object tree below the form by type and name, and gives null when nothing
// fits. Names must be unique within a window, since the first match wins. A submenu's own name
// finds nothing here because a QMenu is no QAction; its "Item" name does.
QAction* FormAction(QWidget* form, const char* name) {
    return form->findChild<QAction*>(name);
}

// Menus stand in the bar in the order they are added here, so BuildToolAndConfigMenus has to run
// between Poll and Help. The tray menu comes last but is no part of the bar.
void TMailerForm::BuildMenus() {
    QMenu* system = menuBar()->addMenu(QString());
    system->setObjectName("mSystem");
    QAction* daemon = Item(system, "mfRunIPDaemon");
    // A click flips the check mark before the triggered signal goes out, so a handler that reads
    // isChecked() sees the new state, not the old one.
    daemon->setCheckable(true);
    system->addSeparator();
    Item(system, "mwCreateMirror", Qt::Key_F4);
    Item(system, "mwClose", QKeySequence(Qt::ALT | Qt::Key_F4));
    system->addSeparator();
    Item(system, "mfRestart");
    Item(system, "mfExit", QKeySequence(Qt::ALT | Qt::Key_X));

    QMenu* line = menuBar()->addMenu(QString());
    line->setObjectName("mLine");
    BuildLineMenu(line);
    QMenu* poll = menuBar()->addMenu(QString());
    poll->setObjectName("mPoll");
    BuildPollMenu(poll);
    BuildToolAndConfigMenus();
    QMenu* help = menuBar()->addMenu(QString());
    help->setObjectName("mHelp");
    BuildHelpMenu(help);
    BuildTrayMenu();
}

void TMailerForm::BuildLineMenu(QMenu* menu) {
    // Built empty; the member keeps the pointer so that the entries can be filled in without a
    // search by name.
    msOpenDialup = SubMenu(menu, "msOpenDialup");
    menu->addSeparator();
    // Enabled by the refresh while the shown line's modem can take commands.
    Item(menu, "mlSendMdmCmds", Qt::Key_F9)->setEnabled(false);
    menu->addSeparator();
    // A disabled action's shortcut does not fire, so Escape does nothing through this item until
    // something enables it. The same holds for the other keys of this menu that start disabled.
    Item(menu, "mlAbortOperation", Qt::Key_Escape)->setEnabled(false);
    Item(menu, "mlAnswer", QKeySequence(Qt::CTRL | Qt::Key_A))->setEnabled(false);
    Item(menu, "mlResetTimeout", QKeySequence(Qt::CTRL | Qt::Key_PageDown))->setEnabled(false);
    Item(menu, "mlIncTimeout", QKeySequence(Qt::CTRL | Qt::Key_PageUp))->setEnabled(false);
    menu->addSeparator();
    Item(menu, "mlSkip", QKeySequence(Qt::CTRL | Qt::Key_L))->setEnabled(false);
    Item(menu, "mlRefuse", QKeySequence(Qt::CTRL | Qt::Key_R))->setEnabled(false);
    menu->addSeparator();
    Item(menu, "mlClose", QKeySequence(Qt::CTRL | Qt::Key_F3))->setEnabled(false);
}

// Fills the bar's menu and also builds the context menu for polls. The two share no actions: a
// command such as pausing is mpPause in one and ppPause in the other, so a change of the enabled
// state has to be made on both.
void TMailerForm::BuildPollMenu(QMenu* menu) {
    Item(menu, "mpCreate", Qt::Key_F5);
    Item(menu, "mpNormalPoll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F5));
    menu->addSeparator();
    Item(menu, "mpPause", Qt::Key_Period)->setEnabled(false);
    Item(menu, "mpTrace", QKeySequence(Qt::SHIFT | Qt::Key_F5))->setEnabled(false);
    Item(menu, "mpReset", QKeySequence(Qt::ALT | Qt::Key_F5))->setEnabled(false);
    Item(menu, "mpDelete", QKeySequence(Qt::CTRL | Qt::Key_F5))->setEnabled(false);
    menu->addSeparator();
    Item(menu, "mpDeleteAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5))->setEnabled(false);

    // The window is the parent and owner, but the menu is not added to the bar; it appears when
    // code pops it up through this member.
    PollPopupMenu = new QMenu(this);
    PollPopupMenu->setObjectName("PollPopupMenu");
    Item(PollPopupMenu, "ppCreatePoll");
    Item(PollPopupMenu, "ppNormalPoll");
    PollPopupMenu->addSeparator();
    Item(PollPopupMenu, "ppPause")->setEnabled(false);
    Item(PollPopupMenu, "ppTracePoll", QKeySequence(Qt::CTRL | Qt::Key_F5))->setEnabled(false);
    Item(PollPopupMenu, "ppResetPoll", QKeySequence(Qt::SHIFT | Qt::Key_F5))->setEnabled(false);
    Item(PollPopupMenu, "ppDeletePoll", QKeySequence(Qt::ALT | Qt::Key_F5))->setEnabled(false);
    PollPopupMenu->addSeparator();
    Item(PollPopupMenu, "ppDeleteAllPolls")->setEnabled(false);
}

void TMailerForm::BuildToolAndConfigMenus() {
    // The items whose dialogs come later stay disabled until those are wired.
    QMenu* tool = menuBar()->addMenu(QString());
    tool->setObjectName("mTool");
    Item(tool, "mtCompileNodelist", QKeySequence(Qt::SHIFT | Qt::Key_F6));
    Item(tool, "mtBrowseNodelist", Qt::Key_F6);
    Item(tool, "mtBrowseNodelistAt", QKeySequence(Qt::CTRL | Qt::Key_F6));
    tool->addSeparator();
    // Left empty here and kept in a member, like msOpenDialup in the line menu.
    tExternal = SubMenu(tool, "tExternal");
    tool->addSeparator();
    Item(tool, "mtEditFileRequest", Qt::Key_F7);
    Item(tool, "mtAttachFiles", Qt::Key_F8);
    Item(tool, "mtCreateFlag", QKeySequence(Qt::CTRL | Qt::Key_F8));
    tool->addSeparator();
    // Its key is not given here: ConnectOutboundCommands sets Space as the shortcut and connects
    // the item.
    Item(tool, "mtOutSmartMenu")->setEnabled(false);

    QMenu* config = menuBar()->addMenu(QString());
    config->setObjectName("mConfig");
    QMenu* master = SubMenu(config, "mcMasterPassword");
    Item(master, "mcMasterPwdCreate");
    Item(master, "mcMasterPwdChange");
    Item(master, "mcMasterPwdRemove");
    config->addSeparator();
    Item(config, "mcStartup", QKeySequence(Qt::CTRL | Qt::Key_S));
    Item(config, "mcPathnames", QKeySequence(Qt::CTRL | Qt::Key_P));
    Item(config, "mcNodelist", QKeySequence(Qt::CTRL | Qt::Key_N));
    Item(config, "mcPasswords", QKeySequence(Qt::CTRL | Qt::Key_W));
    Item(config, "mnuPref")->setEnabled(false);
    config->addSeparator();
    Item(config, "mcDialup", QKeySequence(Qt::CTRL | Qt::Key_D));
    Item(config, "mcDaemon", QKeySequence(Qt::CTRL | Qt::Key_T));
    config->addSeparator();
    Item(config, "mcFileBoxes", QKeySequence(Qt::CTRL | Qt::Key_B));
    Item(config, "mcPolls", QKeySequence(Qt::CTRL | Qt::Key_O));
    Item(config, "maFileRequests", QKeySequence(Qt::CTRL | Qt::Key_F));
    Item(config, "maExternals", QKeySequence(Qt::CTRL | Qt::Key_X));
    Item(config, "maEvents", QKeySequence(Qt::CTRL | Qt::Key_V));
    Item(config, "maEncryptedLinks", QKeySequence(Qt::CTRL | Qt::Key_E));
    Item(config, "maNodes", QKeySequence(Qt::CTRL | Qt::Key_I));
}

void TMailerForm::BuildHelpMenu(QMenu* menu) {
    Item(menu, "mhContents", Qt::Key_F1);
    QMenu* language = SubMenu(menu, "mhLanguage");
    // An action group is exclusive by default, so checking one language unchecks the one before
    // it.
    auto* group = new QActionGroup(this);
    for (const char* name : {"hlEnglish", "hlRussian", "hlDutch", "hlSpanish", "hlDanish", "hlGerman"}) {
        QAction* item = Item(language, name);
        item->setCheckable(true);
        item->setEnabled(false);
        group->addAction(item);
        // The comparison goes through QByteArray because == on two plain char pointers would
        // compare addresses, not text. The four languages that fail the test are still created,
        // only hidden, so a search by name finds all six.
        const bool shown = QByteArray(name) == "hlEnglish" || QByteArray(name) == "hlRussian";
        item->setVisible(shown);
    }
    menu->addSeparator();
    Item(menu, "mhAbout", QKeySequence(Qt::ALT | Qt::Key_F1));
}

// These commands have actions of their own with the tp prefix, apart from the bar's, so each must
// be connected separately even where it does the same work as a menu item.
void TMailerForm::BuildTrayMenu() {
    TrayPopupMenu = new QMenu(this);
    TrayPopupMenu->setObjectName("TrayPopupMenu");
    Item(TrayPopupMenu, "tpRestore");
    Item(TrayPopupMenu, "tpMinimize");
    TrayPopupMenu->addSeparator();
    Item(TrayPopupMenu, "tpCreatePoll");
    Item(TrayPopupMenu, "tpCreateNormalPoll");
    TrayPopupMenu->addSeparator();
    Item(TrayPopupMenu, "tpEditFileRequest");
    Item(TrayPopupMenu, "tpBrowseNodelist");
    TrayPopupMenu->addSeparator();
    Item(TrayPopupMenu, "tpExit");
    TrayPopupMenu->addSeparator();
    Item(TrayPopupMenu, "tpCancel");
}

// Builds top panels 0 and 1 straight into the given layout. The layout must already be set on a
// widget, since the panels take that widget as their parent. Both have stretch 3, and as a hidden
// widget takes no room, the one that is shown gets the space.
void TMailerForm::BuildLinePanels(QVBoxLayout* layout) {
    QWidget* host = layout->parentWidget();

    // Idle: the status, the time-out, the lamps, the two terminals and the bad-wazoo list.
    auto* idle = Named<QWidget>("MailerAPanel", host);
    auto* idleLayout = new QGridLayout(idle);
    lStatus = Named<QLabel>("lStatus", idle);
    // By default a label guesses whether its text is rich text; plain format shows any angle
    // brackets in the status as they are.
    lStatus->setTextFormat(Qt::PlainText);
    idleLayout->addWidget(lStatus, 0, 0);
    TimeoutBox = Named<QGroupBox>("TimeoutBox", idle);
    auto* timeoutLayout = new QHBoxLayout(TimeoutBox);
    lTimeout = Named<QLabel>("lTimeout", TimeoutBox);
    timeoutLayout->addWidget(lTimeout);
    TimeoutBox->setVisible(false);
    idleLayout->addWidget(TimeoutBox, 0, 1);
    LampsPanel = Named<QWidget>("LampsPanel", idle);
    auto* lampsLayout = new QHBoxLayout(LampsPanel);
    const char* lampNames[] = {"mlDCD", "mlDSR", "mlCTS", "mlTXD", "mlRXD"};
    // The loop runs to the size of Lamps, so that array must not grow beyond the five names listed
    // above without a name being added for each new lamp.
    for (size_t i = 0; i < Lamps.size(); ++i) {
        Lamps[i] = Named<TModemLamp>(lampNames[i], LampsPanel);
        // The visible caption is the object name without its first two letters: "mlDCD" gives
        // "DCD".
        auto* name = new QLabel(QString(lampNames[i]).mid(2), LampsPanel);
        lampsLayout->addWidget(Lamps[i]);
        lampsLayout->addWidget(name);
    }
    // Index 3 is mlTXD in the order of lampNames. Reordering the names would give the red kind to
    // another lamp.
    Lamps[3]->SetKind(TModemLampKind::mlkRed);
    LampsPanel->setVisible(false);
    idleLayout->addWidget(LampsPanel, 0, 2);
    TermTx = Named<TMicroTerm>("TermTx", idle);
    TermRx = Named<TMicroTerm>("TermRx", idle);
    TermTx->setMinimumSize(240, 120);
    TermRx->setMinimumSize(240, 120);
    // The grid has four columns: TermTx covers 0 and 1, TermRx 2 and 3, and the list below spans
    // all four. The stretch set on columns 0 and 2 shares extra width between the two terminals.
    idleLayout->addWidget(TermTx, 1, 0, 1, 2);
    idleLayout->addWidget(TermRx, 1, 2, 1, 2);
    GroupBox2 = Named<QGroupBox>("GroupBox2", idle);
    auto* bwzLayout = new QVBoxLayout(GroupBox2);
    bwListView = ListView("bwListView", 5, GroupBox2);
    bwzLayout->addWidget(bwListView);
    bKillBWZ = Named<QPushButton>("bKillBWZ", GroupBox2);
    bKillBWZ->setEnabled(false);
    bwzLayout->addWidget(bKillBWZ, 0, Qt::AlignRight);
    idleLayout->addWidget(GroupBox2, 2, 0, 1, 4);
    idleLayout->setColumnStretch(0, 1);
    idleLayout->setColumnStretch(2, 1);
    layout->addWidget(idle, 3);
    // The index is what ShowTopPanel takes: 0 idle, 1 session, 2 polls, 3 daemon, 4 outbound.
    TopPanels[0] = idle;

    // Session: the remote's data, both transfer sides, the on-line time and the traffic graphs.
    auto* session = Named<QWidget>("MailerBPanel", host);
    auto* sessionLayout = new QGridLayout(session);
    gTitles = Named<TAdvGrid>("gTitles", session);
    gNfo = Named<TAdvGrid>("gNfo", session);
    // Both grids get the same shape, one column of eight rows without fixed cells, so that row n
    // of the titles stands beside row n of the data. A change of the row count must reach both.
    for (TAdvGrid* grid : {gTitles, gNfo}) {
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetColCount(1);
        grid->SetRowCount(8);
        grid->ReadOnly = true;
    }
    gTitles->setFixedWidth(90);
    // The remote's data fill the width beside the titles, not a default column's 64 pixels.
    gNfo->horizontalHeader()->setStretchLastSection(true);
    auto* grids = new QHBoxLayout;
    // Without the gap the two grids look like one table of two columns.
    grids->setSpacing(0);
    grids->addWidget(gTitles);
    grids->addWidget(gNfo, 1);
    sessionLayout->addLayout(grids, 0, 0, 1, 2);
    // The sending side goes into column 0 above MHistO, the receiving side into column 1 above
    // MHistI. Adding each side to this layout also moves it from the window to the session panel
    // as its parent.
    sessionLayout->addWidget(BuildTransferSide(true), 1, 0);
    sessionLayout->addWidget(BuildTransferSide(false), 1, 1);
    auto* online = new QHBoxLayout;
    online->addWidget(Caption("llOnline", session));
    Label2 = Named<QLabel>("Label2", session);
    online->addWidget(Label2);
    online->addStretch(1);
    sessionLayout->addLayout(online, 2, 0, 1, 2);
    MHistO = Named<TNavyGraph>("MHistO", session);
    MHistI = Named<TNavyGraph>("MHistI", session);
    MHistO->setMinimumHeight(60);
    MHistI->setMinimumHeight(60);
    sessionLayout->addWidget(MHistO, 3, 0);
    sessionLayout->addWidget(MHistI, 3, 1);
    session->setVisible(false);
    layout->addWidget(session, 3);
    TopPanels[1] = session;
}

// One routine builds both directions. The flag picks the object names, and near the end the
// members that receive the pointers, so a control added here appears on both sides and needs a
// name and a member for each. The result is not yet in a layout; the caller places it.
QWidget* TMailerForm::BuildTransferSide(bool send) {
    auto* side = Named<QWidget>(send ? "SndPanel" : "RcvPanel", this);
    auto* grid = new QGridLayout(side);
    grid->addWidget(Caption(send ? "llSndFile" : "llRcvFile", side), 0, 0);
    QLabel* file = Named<QLabel>(send ? "lSndFile" : "lRcvFile", side);
    // A file name may hold characters that Qt would take for markup; plain format shows the name
    // unchanged.
    file->setTextFormat(Qt::PlainText);
    grid->addWidget(file, 0, 1, 1, 2);
    QLabel* sizeCaption = Caption(send ? "llSndSize" : "llRcvSize", side);
    QLabel* size = Named<QLabel>(send ? "lSndSize" : "lRcvSize", side);
    grid->addWidget(sizeCaption, 1, 0);
    grid->addWidget(size, 1, 1);
    auto* bar = Named<QProgressBar>(send ? "SndBar" : "RcvBar", side);
    // Qt draws a bar whose range is 0 to 0 as a busy indicator, so a real maximum must be set
    // before it can show progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(12);
    grid->addWidget(bar, 2, 0, 1, 2);
    QLabel* cpsCaption = Caption(send ? "llSndCPS" : "llRcvCPS", side);
    QLabel* cps = Named<QLabel>(send ? "lSndCPS" : "lRcvCPS", side);
    grid->addWidget(cpsCaption, 3, 0);
    grid->addWidget(cps, 3, 1);
    QLabel* timeCaption = Caption(send ? "llSndTime" : "llRcvTime", side);
    QLabel* time = Named<QLabel>(send ? "lSndTime" : "lRcvTime", side);
    grid->addWidget(timeCaption, 4, 0);
    grid->addWidget(time, 4, 1);
    auto* pie = Named<TxGauge>(send ? "SndTot" : "RcvTot", side);
    pie->SetKind(TxGaugeKind::gkPie);
    pie->SetMaxValue(0);
    pie->setFixedSize(56, 56);
    // The pie stands in column 2 beside the size, bar, speed and time rows, 1 to 4. The file name
    // above runs over columns 1 and 2.
    grid->addWidget(pie, 1, 2, 4, 1);
    grid->setColumnStretch(1, 1);
    // These stay out of sight until a transfer has something to show; the file label and its
    // caption are not in the list and remain visible. The list's type is written out because the
    // pointers are of different classes, from which no common type can be deduced.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{sizeCaption, size, bar, cpsCaption, cps, timeCaption, time, pie})
        hidden->setVisible(false);
    (send ? lSndFile : lRcvFile) = file;
    (send ? lSndSize : lRcvSize) = size;
    (send ? llSndSize : llRcvSize) = sizeCaption;
    (send ? lSndCPS : lRcvCPS) = cps;
    (send ? llSndCPS : llRcvCPS) = cpsCaption;
    (send ? lSndTime : lRcvTime) = time;
    (send ? llSndTime : llRcvTime) = timeCaption;
    (send ? SndBar : RcvBar) = bar;
    (send ? SndTot : RcvTot) = pie;
    return side;
}

// Unlike the two line panels, this one is only created, hidden and entered as top panel 2; the
// caller has to put the returned widget into a layout. The daemon and outbound panels work the
// same way.
QWidget* TMailerForm::BuildPollsPanel() {
    auto* panel = Named<QWidget>("PollsListPanel", this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    PollsListView = ListView("PollsListView", 8, panel);
    layout->addWidget(PollsListView);
    panel->setVisible(false);
    TopPanels[2] = panel;
    return panel;
}

// Row 0 holds the captions, row 1 a gauge and its graph for each direction, row 2 the ports label
// across all four columns.
QWidget* TMailerForm::BuildDaemonPanel() {
    auto* panel = Named<QWidget>("DaemonPanel", this);
    auto* grid = new QGridLayout(panel);
    grid->addWidget(Caption("llOutput", panel), 0, 0);
    grid->addWidget(Caption("llInput", panel), 0, 2);
    gOutput = Named<TNavyGauge>("gOutput", panel);
    gInput = Named<TNavyGauge>("gInput", panel);
    gOutputGraph = Named<TNavyGraph>("gOutputGraph", panel);
    gInputGraph = Named<TNavyGraph>("gInputGraph", panel);
    for (QWidget* gauge : {static_cast<QWidget*>(gOutput), static_cast<QWidget*>(gInput)})
        gauge->setFixedSize(72, 40);
    gOutputGraph->setMinimumSize(200, 80);
    gInputGraph->setMinimumSize(200, 80);
    grid->addWidget(gOutput, 1, 0);
    grid->addWidget(gOutputGraph, 1, 1);
    grid->addWidget(gInput, 1, 2);
    grid->addWidget(gInputGraph, 1, 3);
    lDaemonPorts = Named<QLabel>("lDaemonPorts", panel);
    lDaemonPorts->setTextFormat(Qt::PlainText);
    // A long text wraps into more lines instead of forcing the window wider.
    lDaemonPorts->setWordWrap(true);
    grid->addWidget(lDaemonPorts, 2, 0, 1, 4);
    // The gauges have a fixed size, so extra width goes to the graph columns, 1 and 3, in equal
    // parts.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    panel->setVisible(false);
    TopPanels[3] = panel;
    return panel;
}

QWidget* TMailerForm::BuildOutboundPanel() {
    auto* panel = Named<QWidget>("OutMgrPanel", this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Not made by ListView, which creates a plain QTreeWidget and switches the root decoration
    // off; the other settings are repeated here and should be kept in step with it.
    OutMgrOutline = Named<TxOutlin>("OutMgrOutline", panel);
    OutMgrOutline->setColumnCount(5);
    OutMgrOutline->setUniformRowHeights(true);
    OutMgrOutline->setSelectionMode(QAbstractItemView::SingleSelection);
    OutMgrOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    OutMgrOutline->header()->setObjectName("OutMgrHeader");
    // Five labels for the five columns set above; Qt would widen the tree to fit a longer list of
    // labels.
    OutMgrOutline->setHeaderLabels({"Outbound", "Size", "Type", "On sent", "Age"});
    layout->addWidget(OutMgrOutline);
    panel->setVisible(false);
    TopPanels[4] = panel;
    return panel;
}

// Button panels have a numbering of their own: PollBtnPanel is 1 here while PollsListPanel is 2
// among the top panels, so an index for one set must not be used for the other.
void TMailerForm::BuildButtonPanels(QVBoxLayout* layout) {
    QWidget* host = layout->parentWidget();
    const char* panels[] = {"MailerBtnPanel", "PollBtnPanel", "DaemonBtnPanel", "OutMgrBtnPanel"};
    // The cases of the switch follow the order of the names above, and ButtonPanels must not hold
    // more entries than there are names.
    for (size_t i = 0; i < ButtonPanels.size(); ++i) {
        auto* panel = Named<QWidget>(panels[i], host);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 2, 4, 2);
        switch (i) {
        case 0:
            for (const char* name : {"bAbort", "bAnswer", "bStart", "bAdd", "bSkip", "bRefuse"})
                Button(name, panel, row);
            break;
        case 1:
            // The one button in these panels that is enabled from the start.
            Button("bNewPoll", panel, row)->setEnabled(true);
            for (const char* name : {"bPause", "bTracePoll", "bResetPoll", "bDeletePoll", "bDeleteAllPolls"})
                Button(name, panel, row);
            break;
        case 3:
            // Stays disabled until RefreshOutMgr has handed the first snapshot to the view.
            Button("bReread", panel, row);
            break;
        // Index 2, DaemonBtnPanel, gets no buttons, but the panel is still created so that
        // ShowButtonPanel finds a widget at every index.
        default:
            break;
        }
        // The stretch at the end keeps the buttons at the left at their own width.
        row->addStretch(1);
        panel->setVisible(false);
        layout->addWidget(panel);
        ButtonPanels[i] = panel;
    }
}

// Shows panel n and hides the others, touching only those whose state changes. Going from 0 to 2
// hides panel 0, shows panel 2 and leaves 1, 3 and 4 alone. isVisibleTo asks whether a panel would
// show if the window did, so the test also holds while the window is hidden, when isVisible is
// false for all. An index outside the array, such as -1, hides every panel. All five must have
// been built before the first call.
void TMailerForm::ShowTopPanel(int n) {
    for (int i = 0; i < static_cast<int>(TopPanels.size()); ++i)
        if (TopPanels[static_cast<size_t>(i)]->isVisibleTo(this) != (i == n))
            TopPanels[static_cast<size_t>(i)]->setVisible(i == n);
}

// Works as ShowTopPanel does, but n counts in the order of BuildButtonPanels; -1 leaves no button
// panel visible.
void TMailerForm::ShowButtonPanel(int n) {
    for (int i = 0; i < static_cast<int>(ButtonPanels.size()); ++i)
        if (ButtonPanels[static_cast<size_t>(i)]->isVisibleTo(this) != (i == n))
            ButtonPanels[static_cast<size_t>(i)]->setVisible(i == n);
}
