/*
 * Lets the user split the dial-up lines into those opened by hand and those opened at start, and
 * set the start-up options. The constructor copies the lines, ids and flags out of the
 * configuration under its lock, and the form then works on the copies manual_ and auto_; the list
 * widgets are refilled from them after a move. Changed derives ids and flags from the form and
 * compares them with the loaded ones, and Commit derives them again to store them. The ODBC switch
 * goes its own way: accept writes it to the registry, outside Changed and Commit.
 */
#include "dialogs/stupcfg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "config/Recs.h"
#include "config/ini/RegSwitches.h"
#include "config/ini/StartupSwitches.h"
#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "dialogs/ElementList.h"
#include "dialogs/HelpContext.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t StartupHelpContext = 1320;

template <typename T> T* Named(QWidget* parent, const char* name) {
    auto* widget = new T(parent);
    widget->setObjectName(name);
    return widget;
}

} // namespace

TStartupConfigForm::TStartupConfigForm(QWidget* parent)
    : TCfgDialog("StartupConfigForm", LngFormStartupConfig, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QGridLayout;
    manualList_ = Named<QListWidget>(this, "lbManual");
    autoList_ = Named<QListWidget>(this, "lbAuto");
    auto* toAuto = Named<QPushButton>(this, "bToAuto");
    auto* toManual = Named<QPushButton>(this, "bToManual");
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(toAuto);
    moves->addWidget(toManual);
    moves->addStretch();
    lists->addWidget(Named<QLabel>(this, "llManual"), 0, 0);
    lists->addWidget(Named<QLabel>(this, "llAuto"), 0, 2);
    lists->addWidget(manualList_, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(autoList_, 1, 2);
    layout->addLayout(lists);
    runDaemon_ = Named<QCheckBox>(this, "cbRunDaemon");
    fastLogging_ = Named<QCheckBox>(this, "cbFastLogging");
    logWz_ = Named<QCheckBox>(this, "cbLogWZ");
    odbc_ = Named<QCheckBox>(this, "cbOdbcLogging");
    for (QCheckBox* box : {runDaemon_, fastLogging_, logWz_, odbc_}) layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    auto* ok = Named<QPushButton>(this, "bOK");
    auto* cancel = Named<QPushButton>(this, "bCancel");
    auto* help = Named<QPushButton>(this, "bHelp");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);

    connect(toAuto, &QPushButton::clicked, this, [this] { MoveSelected(false); });
    connect(toManual, &QPushButton::clicked, this, [this] { MoveSelected(true); });
    connect(manualList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(false); });
    connect(autoList_, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(true); });
    // WidgetShortcut limits the key to the list that has the focus; with a wider context the two
    // Space shortcuts of this window would be ambiguous.
    connect(new QShortcut(Qt::Key_Space, manualList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(false); });
    connect(new QShortcut(Qt::Key_Space, autoList_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, this, [this] { MoveSelected(true); });
    connect(ok, &QPushButton::clicked, this, &TStartupConfigForm::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] {
        // Without a main window nobody could take the message, so the click does nothing.
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, StartupHelpContext);
    });
    SetHelpContext(this, StartupHelpContext);
    Translate();

    auto lines = std::make_unique<TElementColl>();
    {
        // The lines are copied and not referenced, because the form stays open long after this
        // lock is gone.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        cfg.Lines->CopyTo(*lines);
        loadedIds_ = cfg.Startup->LineIds;
        loadedFlags_ = cfg.Startup->Flags;
    }
    SplitLinkedElements(std::move(lines), auto_, manual_, loadedIds_);
    // What the lists show is what OK would store: only a move of the user's is a change.
    loadedIds_ = AutoIds();
    runDaemon_->setChecked(loadedFlags_ & StartupRunDaemon);
    fastLogging_->setChecked(loadedFlags_ & StartupFastLog);
    // The stored flag is negative and the box positive: a set StartupNoPartialLog shows as an
    // unchecked box. FlagsOfBoxes turns it round again.
    logWz_->setChecked(!(loadedFlags_ & StartupNoPartialLog));
    odbc_->setChecked(StartupSwitches.OdbcLogging);
    ShowLists(0, 0);
}

void TStartupConfigForm::ShowLists(int64_t manualSelected, int64_t autoSelected) {
    FillElementList(manualList_, manual_, manualSelected);
    FillElementList(autoList_, auto_, autoSelected);
}

void TStartupConfigForm::MoveSelected(bool fromAuto) {
    TElementColl& from = fromAuto ? auto_ : manual_;
    TElementColl& to = fromAuto ? manual_ : auto_;
    QListWidget* list = fromAuto ? autoList_ : manualList_;
    // The row is -1 when the list has no current line. A refused move leaves both lists as they
    // are.
    if (!CollMoveItem(from, to, list->currentRow())) return;
    // Both rows are read before ShowLists refills the widgets, so each selection is taken from the
    // lists as they stood at the move.
    ShowLists(manualList_->currentRow(), autoList_->currentRow());
}

// The ids come in the order of auto_, and the comparison in Changed respects order: 3, 5 against
// 5, 3 counts as a change.
std::vector<int32_t> TStartupConfigForm::AutoIds() const {
    std::vector<int32_t> ids;
    for (int64_t i = 0; i < auto_.Count(); ++i) ids.push_back(auto_.Element(i)->Id);
    return ids;
}

uint8_t TStartupConfigForm::FlagsOfBoxes() const {
    // Only the three flags with a box are cleared and set anew; other bits of the loaded value
    // pass through, so OK does not lose them and Changed does not see them as a difference. The
    // cast is needed because the operators widen the byte to int.
    auto flags =
        static_cast<uint8_t>(loadedFlags_ & ~(StartupRunDaemon | StartupFastLog | StartupNoPartialLog));
    if (runDaemon_->isChecked()) flags |= StartupRunDaemon;
    if (fastLogging_->isChecked()) flags |= StartupFastLog;
    if (!logWz_->isChecked()) flags |= StartupNoPartialLog;
    return flags;
}

bool TStartupConfigForm::Changed() const {
    return AutoIds() != loadedIds_ || FlagsOfBoxes() != loadedFlags_;
}

void TStartupConfigForm::Commit() {
    {
        // Ids and flags are stored under one lock, so that no holder of the lock sees the new ids
        // with the old flags.
        TCfgLock lock;
        Cfg().Startup->LineIds = AutoIds();
        Cfg().Startup->Flags = FlagsOfBoxes();
    }
    SaveConfig();
}

void TStartupConfigForm::accept() {
    TCfgDialog::accept();
    // The switch is read at start: it takes effect at the next one.
    if (odbc_->isChecked() != StartupSwitches.OdbcLogging) {
        // The value in memory is flipped before the registry is written, so the form shows the new
        // choice when opened again, even after a failed write.
        StartupSwitches.OdbcLogging = !StartupSwitches.OdbcLogging;
        if (!SetRegBool(RegSwitch::OdbcLogging, StartupSwitches.OdbcLogging))
            ShowError(Format("Can't write the registry value \"%s\"", RegSwitch::OdbcLogging));
    }
}

bool ConfigureStartup(QWidget* parent) {
    TStartupConfigForm form(parent);
    return RunModal(form);
}
