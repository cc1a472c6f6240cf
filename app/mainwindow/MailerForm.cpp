/*
 * Builds a mailer window and switches what it shows. view_ and line_ hold the current choice:
 * RebuildTabs turns them into a tab index and MainTabControlChange turns the index back into them,
 * so both must agree on the tab order, which is dial-up lines, Polls, Outbound, then Daemon and
 * the remaining lines while the daemon runs. MainTabControlChange picks the button panel, log and
 * terminal buffers and ends in UpdateView, which also serves the periodic refresh. The constructor
 * registers the window in MailerForms and the destructor removes it. Closing the main window saves
 * its sizes and quits the program; closing a mirror deletes just that window.
 */
#include "app/mainwindow/MailerForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/FlagFiles.h"
#include "app/ProgramTitle.h"
#include "app/QtMainThreadCalls.h"
#include "app/mainwindow/CacheSlots.h"
#include "app/mainwindow/LineUiData.h"
#include "app/mainwindow/MailerForms.h"
#include "app/mainwindow/MainTabBar.h"
#include "app/mainwindow/OutboundView.h"
#include "app/mainwindow/SmartMenu.h"
#include "app/mainwindow/TabTexts.h"
#include "app/mainwindow/WindowStrings.h"
#include "config/ini/MemVorIni.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/MainFolderMonitors.h"
#include "core/base/Version.h"
#include "core/base/xBase.h"
#include "core/text/GlobalFail.h"
#include "engine/WindowFeed.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"
#include "widgets/Logger.h"
#include "widgets/MicroTerm.h"
#include "widgets/ModemLamp.h"
#include "widgets/TColors.h"
#include "widgets/TranslateForm.h"
#include "widgets/TrayIcon.h"
#include "widgets/xGauge.h"
#include "widgets/xOutlin.h"

namespace {

// The value 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF; bits above the lowest 24 are
// ignored.
QColor IniColor(uint32_t value) {
    // Stored as the design's colour numbers: blue in the high byte.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

} // namespace

// The view and line passed in are a wish: the final MainTabControlChange reads them back from the
// tab that RebuildTabs could find, so a line that is no longer listed opens as Polls. The
// throttled lambdas read the members when they run, which is why logRepaint_ can be made before
// LogBox exists.
TMailerForm::TMailerForm(bool mainWindow, TViewKind view, TMailerThread* line)
    : main_(mainWindow), view_(view), line_(line), cache_(LabelSlots),
      tabsRebuild_(100, [this] { RebuildTabs(); }), logRepaint_(100, [this] { LogBox->Refresh(false); }) {
    setObjectName("MailerForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildMenus();
    auto* central = new QWidget(this);
    central->setObjectName("MainPanel");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    MainTabControl = new TMainTabBar(central);
    MainTabControl->setObjectName("MainTabControl");
    MainTabControl->setExpanding(false);
    layout->addWidget(MainTabControl);
    BuildLinePanels(layout);
    layout->addWidget(BuildPollsPanel(), 3);
    layout->addWidget(BuildDaemonPanel(), 3);
    layout->addWidget(BuildOutboundPanel(), 3);
    BuildButtonPanels(layout);
    auto* bottom = new QWidget(central);
    bottom->setObjectName("BottomPanel");
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    LogBox = new TLogger(bottom);
    LogBox->setObjectName("LogBox");
    LogBox->setMinimumHeight(120);
    bottomLayout->addWidget(LogBox);
    layout->addWidget(bottom, 2);
    setCentralWidget(central);
    outbound_ = std::make_unique<TOutboundView>(OutMgrOutline);
    ConnectCommands();
    Translate();
    SetColors();
    ApplyTimeoutShortcut();
    FillExternalTools();
    resize(760, 560);
    if (main_) RestoreSizes();
    setMinimumSize(560, 420);
    // Registration has to come before the first MainTabControlChange, because a mirror's title
    // takes its number from the window's place in this list.
    MailerForms().push_back(this);
    RebuildTabs();
    RebuildOpenLineMenu();
    // Mirrors get neither folder monitors nor a tray icon; otherwise one folder change would be
    // handled once per window.
    if (main_) {
        // The outbound change recomputes the polls; the flags change runs the flag check.
        folderMonitors_ = std::make_unique<TMainFolderMonitors>(
            std::make_shared<TQtMainThreadCalls>(), [] { PeriodicFlagFiles(true); },
            [] { RecalcAllPolls(); });
        auto ini = MemVorIni();
        folderMonitors_->Apply({ini->FlagsDir, GetOutboundDir(), ini->QuickScan},
                               [](const std::string& error) { std::fprintf(stderr, "%s\n", error.c_str()); });
        tray_ = std::make_unique<TTrayIcon>(this);
        tray_->SetHint("Tamrel mailer");
        // Without an icon the tray shows nothing, and a minimized program could not be found
        // again: the style's computer icon stands in until the program has one of its own.
        tray_->SetIcon(QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                                           : QApplication::windowIcon());
        tray_->PopupMenu = TrayPopupMenu;
        tray_->SetSeparateIcon(ini->AlwaysInTray);
        tray_->OnClick = [this] { TrayIconClick(); };
        // Activated after the hint, icon, menu and click handler are set, so the icon does not
        // appear half prepared.
        tray_->SetActive(true);
        // The lines' hint and balloon reach the tray only while it exists.
        SetTrayTextSink([this](const std::string& hint, const std::string& balloon) {
            tray_->SetHint(QString::fromStdString(hint));
            if (!balloon.empty())
                tray_->ShowBalloon(QString::fromStdString(ProductName), QString::fromStdString(balloon));
        });
    }
    // RebuildTabs above has only selected a tab; this call brings the panels, log, terminals and
    // title in line with it.
    MainTabControlChange();
}

// The window leaves the list first, so that a loop over the forms can't reach it while it is being
// destroyed. The tray text sink captures this window and uses tray_, so it is removed before the
// icon goes. A mirror has no tray_ and leaves the main window's sink in place.
TMailerForm::~TMailerForm() {
    auto& forms = MailerForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (tray_) SetTrayTextSink(nullptr);
    tray_.reset();
}

// Records the choice without drawing anything: RebuildTabs must then select the matching tab and
// MainTabControlChange show it. A null line means Polls.
void TMailerForm::SetActiveLine(TMailerThread* line) {
    view_ = line ? TViewKind::Line : TViewKind::Polls;
    line_ = line;
}

QSize TMailerForm::TermPaneSize() const {
    return TermTx->contentsRect().size();
}

// Sets the tab texts from the current line list and selects the tab of view_ and line_, leaving
// both unchanged. With two dial-up lines, the daemon running and two other lines, the tabs are 0
// and 1 for the dial-ups, 2 Polls, 3 Outbound, 4 Daemon, and 5 and 6 for the others.
void TMailerForm::RebuildTabs() {
    const std::vector<TLineEntry> lines = ListedLines();
    QStringList texts;
    for (const TLineEntry& line : lines)
        if (line.Dialup) texts << QString::fromStdString(line.Name);
    texts << QString::fromStdString(LngStr(LngTabPolls)) << QString::fromStdString(LngStr(LngTabOutbound));
    if (DaemonRunning()) {
        texts << QString::fromStdString(LngStr(LngTabDaemon));
        for (const TLineEntry& line : lines)
            if (!line.Dialup) texts << QString::fromStdString(line.Name);
    }
    // Changing texts and index here must not count as the user picking a tab. It is a counter and
    // not a flag, so that nested sections can't end the suppression early; closeEvent raises it
    // too.
    ++suppressChange_;
    (void)SetTabTexts(*MainTabControl, texts);
    // The tab of the view shown; Polls when its line is gone.
    int dialups = 0;
    for (const TLineEntry& line : lines) dialups += line.Dialup ? 1 : 0;
    // Polls comes right after the dial-ups. It stays the choice when the daemon view is asked for
    // but the daemon has stopped, or when line_ is not found below.
    int index = dialups;
    if (view_ == TViewKind::Outbound) index = dialups + 1;
    if (view_ == TViewKind::Daemon && DaemonRunning()) index = dialups + 2;
    if (view_ == TViewKind::Line) {
        int dial = 0;
        int ip = 0;
        // The two counters hold how many lines of each kind came before this one, which is its
        // place within its own group. With two dial-ups, the second line of the other kind has ip
        // = 1 and gets index 2 + 3 + 1 = 6. Without the daemon such a line has no tab, so Polls is
        // selected.
        for (const TLineEntry& line : lines) {
            if (line.Line == line_) {
                index = line.Dialup ? dial : (DaemonRunning() ? dialups + 3 + ip : dialups);
                break;
            }
            (line.Dialup ? dial : ip) += 1;
        }
    }
    MainTabControl->setCurrentIndex(index);
    --suppressChange_;
}

void TMailerForm::RequestTabsRebuild() {
    tabsRebuild_.Request();
}

// Takes the view from the selected tab and points the whole window at it. The index is read
// against a fresh line list, so after lines came or went RebuildTabs has to run first; otherwise
// the same index could mean another line.
void TMailerForm::MainTabControlChange() {
    // Which view the tab stands for.
    const std::vector<TLineEntry> lines = ListedLines();
    std::vector<TMailerThread*> dialups;
    std::vector<TMailerThread*> ips;
    // Splitting the list keeps its order within both groups, which is the order RebuildTabs used
    // for the texts.
    for (const TLineEntry& line : lines) (line.Dialup ? dialups : ips).push_back(line.Line);
    const int d = static_cast<int>(dialups.size());
    const int k = MainTabControl->currentIndex();
    // Polls is the fallback for index d, for no tab at all (-1), and for an index whose daemon or
    // line has gone since the tabs were built.
    view_ = TViewKind::Polls;
    line_ = nullptr;
    if (k >= 0 && k < d) {
        view_ = TViewKind::Line;
        line_ = dialups[static_cast<size_t>(k)];
    } else if (k == d + 1) {
        view_ = TViewKind::Outbound;
    } else if (k == d + 2 && DaemonRunning()) {
        view_ = TViewKind::Daemon;
    } else if (k >= d + 3 && k - d - 3 < static_cast<int>(ips.size()) && DaemonRunning()) {
        view_ = TViewKind::Line;
        line_ = ips[static_cast<size_t>(k - d - 3)];
    }

    std::string title;
    switch (view_) {
    case TViewKind::Outbound:
        ShowTopPanel(4);
        ShowButtonPanel(3);
        title = LngStr(LngTitleOutboundManager);
        // The outbound has no log of its own, so the pane is detached from the lines of the
        // previous view.
        LogBox->SetLines(nullptr);
        break;
    case TViewKind::Daemon:
        ShowTopPanel(3);
        ShowButtonPanel(2);
        title = LngStr(LngTitleDaemon);
        LogBox->SetLines(&DaemonLogLines());
        break;
    case TViewKind::Polls:
        ShowTopPanel(2);
        ShowButtonPanel(1);
        title = LngStr(LngTitlePollManager);
        LogBox->SetLines(&PollsLogLines());
        break;
    case TViewKind::Line: {
        ShowButtonPanel(0);
        // The pane size goes to LineUi for the case that the line has no terminal data yet.
        const QSize pane = TermPaneSize();
        TLineUiData& lineData = LineUi(line_, pane.width(), pane.height());
        LogBox->SetLines(&lineData.Log);
        ShowLamps();
        TermTx->SetTermData(lineData.Tx.get());
        TermRx->SetTermData(lineData.Rx.get());
        title = LineNameOf(*line_);
        break;
    }
    }
    // The terminals hold plain pointers into the shown line's data. They are detached when another
    // view comes up, so that they don't keep pointing at buffers of a line that may end.
    if (view_ != TViewKind::Line) {
        TermTx->SetTermData(nullptr);
        TermRx->SetTermData(nullptr);
    }
    // Marked by hand because the pane now has another source, even if the number of lines happens
    // to be equal.
    LogBox->LinesChanged = true;
    LogBox->Refresh(true);
    const std::string window =
        main_ ? LngStr(LngMainWindowName) : FormatLng(LngMirrorTitle, MailerFormIndex(this));
    setWindowTitle(QString::fromStdString(FormatLng(LngWindowTitle, window, title)));
    // The polls list is not refilled on a tab change; UpdateAllViews passes false and fills it at
    // the next refresh.
    UpdateView(true);
}

// Does nothing for the main window while the program is minimized; mirrors go on refreshing.
void TMailerForm::UpdateView(bool skipPolls) {
    if (AppMinimized && main_) return;
    // About once in 43 s: the free space of the secure inbound and the colour of the day.
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 86400000.0;
    // A day times 100000 counts steps of 0.864 s, and 50 steps make 43.2 s. The free space is
    // asked for in one step out of 50, which spares a file system query at each refresh.
    if (static_cast<int64_t>(std::trunc(now * 100000)) % 50 == 0) {
        const QStorageInfo storage(QString::fromStdString(MemVorIni()->SecureInbound));
        if (storage.isValid()) {
            // Adding half a megabyte rounds to the nearest one: 1572864 bytes, which is 1.5 Mb,
            // show as 2, and 1500000 show as 1.
            const int64_t mb = (storage.bytesAvailable() + 524288) / 1048576;
            GroupBox2->setTitle(
                QString::fromStdString(" badwazoo / free at inbound: " + std::to_string(mb) + " Mb"));
        }
    }
    // Done before the view is drawn, so that the graphs include what moved since the last call.
    if (view_ == TViewKind::Line) ShiftLineGraphs(line_);
    switch (view_) {
    case TViewKind::Outbound:
        break;
    case TViewKind::Daemon:
        ShowDaemonView();
        break;
    case TViewKind::Line:
        // A window must not stay on an ended line: LeaveEndedLine has to move it away before the
        // next refresh, or the program fails here.
        if (!LineListed(line_)) GlobalFail("TMailerForm.UpdateView, MailerThreads.IndexOf(ActiveLine) = -1");
        ShowLineView();
        break;
    case TViewKind::Polls:
        if (!skipPolls) FillPollsList();
        break;
    }
    ByName<QAction>("mtOutSmartMenu")->setEnabled(view_ == TViewKind::Outbound);
    SetLineCommands(view_ == TViewKind::Line);
    // The menu's check mark follows the daemon's real state, whichever way it was started or
    // stopped.
    if (QAction* daemon = ByName<QAction>("mfRunIPDaemon"); daemon->isChecked() != DaemonRunning())
        daemon->setChecked(DaemonRunning());
}

void TMailerForm::ShowLamps() {
    // The port's lamp bits are not published by the lines yet: the lamps stay dark.
}

// The mark is set at once and the drawing is throttled, so a burst of log lines ends up in one
// repaint.
void TMailerForm::RepaintLog() {
    LogBox->LinesChanged = true;
    logRepaint_.Request();
}

// Ignores lines this window doesn't show, so callers can offer the update to all forms. An empty
// rectangle means the whole pane, as ClearLineTerminals uses it.
void TMailerForm::RepaintTerminals(TMailerThread* line, bool transmit, const QRect& dirty) {
    if (view_ != TViewKind::Line || line_ != line) return;
    TMicroTerm* term = transmit ? TermTx : TermRx;
    if (dirty.isEmpty())
        term->update();
    else
        term->InvalidateTerm(dirty);
}

void TMailerForm::Translate() {
    TranslateForm(this, LngFormMainWindow);
    TAdvGrid& titles = *gTitles;
    LngGridRowTitles(titles.CellSetter(), LngSessionRowTitles);
    PollsListView->header()->setStretchLastSection(true);
}

// Each palette is copied, changed in the roles concerned and set back, which keeps its other
// colours. It can be called again after the settings change.
void TMailerForm::SetColors() {
    auto ini = MemVorIni();
    for (TxGauge* gauge : {SndTot, RcvTot}) {
        gauge->SetBackColor(IniColor(ini->GaugeBack));
        gauge->SetForeColor(IniColor(ini->GaugeFore));
    }
    QPalette bwz = bwListView->palette();
    bwz.setColor(QPalette::Base, IniColor(ini->BadWazooBack));
    bwz.setColor(QPalette::Text, IniColor(ini->BadWazooFore));
    bwListView->setPalette(bwz);
    LogBox->SetBackground(IniColor(ini->LoggerBack));
    QPalette log = LogBox->palette();
    log.setColor(QPalette::Text, IniColor(ini->LoggerFore));
    LogBox->setPalette(log);
    LogBox->Refresh(true);
}

void TMailerForm::ApplyTimeoutShortcut() {
    FormAction(this, "mlResetTimeout")
        ->setShortcut(MemVorIni()->UseSpace ? QKeySequence(Qt::Key_Space)
                                            : QKeySequence(Qt::CTRL | Qt::Key_PageDown));
}

// The saved placement is used only if width and height are positive and none of the four numbers
// is 32767; otherwise the constructor's 760 by 560 stays. The constructor sets the minimum size
// afterwards, so a smaller saved window grows to 560 by 420. A column width of zero or less keeps
// the default.
void TMailerForm::RestoreSizes() {
    auto ini = MemVorIni();
    const TMainFormPos& pos = ini->MainForm;
    if (pos.Width > 0 && pos.Height > 0 && pos.Left != 32767 && pos.Top != 32767 && pos.Width != 32767 &&
        pos.Height != 32767)
        setGeometry(pos.Left, pos.Top, pos.Width, pos.Height);
    // Applied after the geometry, so that leaving the maximized state returns to the saved
    // placement.
    if (pos.State == 1) setWindowState(windowState() | Qt::WindowMaximized);
    for (int i = 0; i < 8; ++i)
        if (ini->PollsListView[static_cast<size_t>(i)] > 0)
            PollsListView->setColumnWidth(i, ini->PollsListView[static_cast<size_t>(i)]);
    for (int i = 0; i < 5; ++i)
        if (ini->BWZListView[static_cast<size_t>(i)] > 0)
            bwListView->setColumnWidth(i, ini->BWZListView[static_cast<size_t>(i)]);
    PollsListView->setHeaderHidden(false);
    bwListView->setRootIsDecorated(false);
}

void TMailerForm::SaveSizes() {
    const QRect normal = normalGeometry();
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
    const bool maximized = isMaximized();
    // A maximized window saves its normal size, since the maximized state is stored separately.
    // The width also serves the left edge test below: at 760 wide, a left edge of -744 is kept and
    // -745 becomes 0.
    const QSize size = maximized ? normal.size() : this->size();
    TMainFormPos pos;
    // A window placed off-screen comes back at the edge.
    pos.Left = static_cast<int16_t>(
        normal.left() > 15 - size.width() && normal.left() < screen.width() - 5 ? normal.left() : 0);
    // On a screen 1080 high, a top of 900 is kept, while 5 or less and 1075 or more become 0.
    pos.Top = static_cast<int16_t>(normal.top() > 5 && normal.top() < screen.height() - 5 ? normal.top() : 0);
    pos.Width = static_cast<int16_t>(size.width());
    pos.Height = static_cast<int16_t>(size.height());
    pos.State = maximized ? 1 : 0;
    std::array<int16_t, 8> polls{};
    for (int i = 0; i < 8; ++i)
        polls[static_cast<size_t>(i)] = static_cast<int16_t>(PollsListView->columnWidth(i));
    std::array<int32_t, 5> bwz{};
    for (int i = 0; i < 5; ++i) bwz[static_cast<size_t>(i)] = bwListView->columnWidth(i);
    // The three values are gathered first and stored in one update.
    UpdateMemVorIni([&](TMemVorIni& ini) {
        ini.MainForm = pos;
        ini.PollsListView = polls;
        ini.BWZListView = bwz;
    });
}

// closing_ lets the saving and signalling happen once even if several close events arrive.
// suppressChange_ is raised and not lowered again, as the window won't come back. A mirror saves
// nothing, because the stored sizes belong to the main window.
void TMailerForm::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        ++suppressChange_;
        if (main_) {
            if (ClosingEvent) SetEvt(ClosingEvent);
            SaveSizes();
            ExitRequested = true;
        }
    }
    event->accept();
    if (main_) {
        QApplication::quit();
    } else {
        // A mirror goes at once; the others show their views again.
        deleteLater();
        PostMainMsg(WM_TAB_CHANGE);
    }
}

void TMailerForm::keyPressEvent(QKeyEvent* event) {
    // Qt reports Shift+Tab as Key_Backtab, so both keys are accepted.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        const int count = MainTabControl->count();
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Going back adds count - 1 instead of subtracting 1, which keeps the remainder from
        // turning negative: with five tabs, tab 0 goes to (0 + 4) % 5 = 4. The count is not zero,
        // as RebuildTabs puts in Polls and Outbound in any case.
        MainTabControl->setCurrentIndex((MainTabControl->currentIndex() + (back ? count - 1 : 1)) % count);
        return;
    }
    QMainWindow::keyPressEvent(event);
}
