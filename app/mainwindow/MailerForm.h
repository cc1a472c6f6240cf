#pragma once
// The main window and its mirrors: one view at a time (a running line, the polls, the outbound,
// the TCP/IP daemon) chosen by the tab control, refreshed once a second from the engine's
// copies through the window's own refresh cache. Worker threads never reach it: the dispatcher
// calls it on the main thread.

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/mainwindow/RefreshCache.h"
#include "app/mainwindow/ThrottledCall.h"
#include "core/ftn/FidoAddress.h"
#include "engine/Mailer.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QVBoxLayout;
class TAdvGrid;
class TLogger;
class TMainFolderMonitors;
class TMicroTerm;
class TModemLamp;
class TNavyGauge;
class TNavyGraph;
class TOutboundView;
class TSmartMenu;
class TTrayIcon;
class TxGauge;
class TxOutlin;

// What a window shows besides a line.
enum class TViewKind : int8_t { Line = 0, Polls = -1, Daemon = -3, Outbound = -5 };

class TMailerForm : public QMainWindow {
public:
    // The first window made is the main window; later ones are mirrors.
    TMailerForm(bool mainWindow, TViewKind view, TMailerThread* line);
    ~TMailerForm() override;

    bool IsMainWindow() const { return main_; }
    TViewKind View() const { return view_; }
    TMailerThread* ActiveLine() const { return view_ == TViewKind::Line ? line_ : nullptr; }
    void SetActiveLine(TMailerThread* line);

    void RebuildTabs();
    // RebuildTabs for the lines that came and went, at most ten times a second.
    void RequestTabsRebuild();
    void MainTabControlChange();
    void UpdateView(bool skipPolls);
    void ShowLamps();
    void RebuildOpenLineMenu();
    // Shows new lines of the log pane, at most ten times a second.
    void RepaintLog();
    void RepaintTerminals(TMailerThread* line, bool transmit, const QRect& dirty);
    // Language and colours from mailer.ini.
    void Translate();
    void SetColors();
    void ApplyTimeoutShortcut();
    void FillExternalTools();
    // The bad-wazoo list afresh; the check posts WM_BADWAZOO_CHANGED when badwazoo.lst changed
    // since the last fill.
    void FillBadWazooList();
    void CheckBadWazooFile();
    // The line commands go to the line this window shows; dropped when it ended meanwhile.
    void PostLineEvent(TLineCommand command);
    // The client size of the terminal pane that a new line gets.
    QSize TermPaneSize() const;
    const TRefreshCache& Cache() const { return cache_; }
    // Saves placement and column widths to [Sizes] (the main window at its close).
    void SaveSizes();
    // The outbound view takes the Outbound Manager's latest snapshot.
    void RefreshOutMgr();
    TOutboundView& OutboundView() const { return *outbound_; }
    TSmartMenu& SmartMenu() const { return *smartMenu_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Layout (MailerLayout.cpp).
    void BuildMenus();
    void BuildLineMenu(QMenu* menu);
    void BuildPollMenu(QMenu* menu);
    void BuildToolAndConfigMenus();
    void BuildHelpMenu(QMenu* menu);
    void BuildTrayMenu();
    void BuildLinePanels(QVBoxLayout* layout);
    QWidget* BuildPollsPanel();
    QWidget* BuildDaemonPanel();
    QWidget* BuildOutboundPanel();
    void BuildButtonPanels(QVBoxLayout* layout);
    QWidget* BuildTransferSide(bool send);
    void ShowTopPanel(int n);
    void ShowButtonPanel(int n);
    void RestoreSizes();
    // Views (LineView.cpp, PollsView.cpp, DaemonView.cpp).
    void ShowLineView();
    void ShowLineStatus(const TLineSnapshot& snapshot);
    void ShowTransferInfo(const TLineSnapshot& snapshot, bool& receiving);
    void ShowTransferSide(bool send, const TLineSnapshot& snapshot, bool& receiving);
    void ShowDaemonView();
    void FillPollsList();
    void SetLineCommands(bool isLine);
    // Commands (MailerCommands.cpp).
    void ConnectCommands();
    // The tab bar, the line's reset and the polls list's keys (ViewCommands.cpp).
    void ConnectViewCommands();
    void SetResetCommand(bool line);
    // The outbound view's and the SmartMenu's commands, the attaches and the file dialogs
    // (OutboundCommands.cpp).
    void ConnectOutboundCommands();
    void AttachFilesTo(const TFidoAddress& addr);
    void AttachFileList(const std::vector<std::string>& files, const TFidoAddress& addr);
    void EditRequestFor(const TFidoAddress& addr);
    void CreateFlagCommand();
    // The daemon's configuration and the modem command box (DaemonCommands.cpp).
    void ConnectDaemonCommands();
    // Config -> Events, Polls and Externals (ConfigCommands.cpp).
    void ConnectConfigCommands();
    // The nodelist browser, the nodelist configuration and the node inspector
    // (NodelistCommands.cpp).
    void ConnectNodelistCommands();
    // SecurityCommands.cpp.
    void ConnectSecurityCommands();
    // The bad-wazoo list's popup and its delete button (BadWazooView.cpp).
    void ConnectBadWazooCommands();
    void DeleteBadWazooCommand();
    bool SelectedPollAddress(TFidoAddress& addr, const char* command);
    void CrashPollCommand();
    void NormalPollCommand();
    void PausePollCommand();
    void PollInfoCommand();
    void ResetPollCommand();
    void DeletePollCommand();
    void DeleteAllPollsCommand();
    void OpenLineCommand(int32_t lineId);
    void AskedLineCommand(TLineCommand command, size_t flagIndex, const char* question);
    void HelpTopicsCommand();
    // Help language (HelpCommands.cpp).
    void ConnectHelpLanguageCommands();
    void AboutCommand();
    void MinimizeToTray();
    void RestoreFromTray();
    void TrayIconClick();

    bool main_;
    TViewKind view_ = TViewKind::Polls;
    TMailerThread* line_ = nullptr;
    bool closing_ = false;
    int suppressChange_ = 0;
    TRefreshCache cache_;
    TThrottledCall tabsRebuild_;
    TThrottledCall logRepaint_;
    // The controls a refresh sets by name, each looked up once: searching the window's tree for
    // each of the forty or so at every refresh of every window costs more than setting them. The
    // name is a literal: the map keeps a view of it.
    template <typename T> T* ByName(std::string_view name) {
        QPointer<QObject>& slot = named_[name];
        if (T* known = qobject_cast<T*>(slot.data())) return known;
        T* found = findChild<T*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        slot = found;
        return found;
    }
    std::unordered_map<std::string_view, QPointer<QObject>> named_;
    std::array<int32_t, 2001> historyIn_{};
    std::array<int32_t, 2001> historyOut_{};
    std::unique_ptr<TMainFolderMonitors> folderMonitors_;
    std::unique_ptr<TTrayIcon> tray_;
    std::unique_ptr<TOutboundView> outbound_;
    std::unique_ptr<TSmartMenu> smartMenu_;
    // badwazoo.lst's write time and size at the last fill.
    std::pair<int64_t, int64_t> bwzStamp_{-1, -1};

public:
    // The controls, by their design names.
    QTabBar* MainTabControl = nullptr;
    std::array<QWidget*, 5> TopPanels{};
    std::array<QWidget*, 4> ButtonPanels{};
    // Line view, idle.
    QLabel* lStatus = nullptr;
    QGroupBox* TimeoutBox = nullptr;
    QLabel* lTimeout = nullptr;
    QWidget* LampsPanel = nullptr;
    std::array<TModemLamp*, 5> Lamps{};
    TMicroTerm* TermTx = nullptr;
    TMicroTerm* TermRx = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QTreeWidget* bwListView = nullptr;
    QPushButton* bKillBWZ = nullptr;
    // Line view, session.
    TAdvGrid* gTitles = nullptr;
    TAdvGrid* gNfo = nullptr;
    QLabel* lSndFile = nullptr;
    QLabel* lSndSize = nullptr;
    QLabel* lSndCPS = nullptr;
    QLabel* lSndTime = nullptr;
    QLabel* llSndSize = nullptr;
    QLabel* llSndCPS = nullptr;
    QLabel* llSndTime = nullptr;
    QProgressBar* SndBar = nullptr;
    TxGauge* SndTot = nullptr;
    QLabel* lRcvFile = nullptr;
    QLabel* lRcvSize = nullptr;
    QLabel* lRcvCPS = nullptr;
    QLabel* lRcvTime = nullptr;
    QLabel* llRcvSize = nullptr;
    QLabel* llRcvCPS = nullptr;
    QLabel* llRcvTime = nullptr;
    QProgressBar* RcvBar = nullptr;
    TxGauge* RcvTot = nullptr;
    QLabel* Label2 = nullptr;
    TNavyGraph* MHistO = nullptr;
    TNavyGraph* MHistI = nullptr;
    // Polls view.
    QTreeWidget* PollsListView = nullptr;
    QMenu* PollPopupMenu = nullptr;
    // Outbound view.
    TxOutlin* OutMgrOutline = nullptr;
    // Daemon view.
    TNavyGauge* gOutput = nullptr;
    TNavyGauge* gInput = nullptr;
    TNavyGraph* gOutputGraph = nullptr;
    TNavyGraph* gInputGraph = nullptr;
    QLabel* lDaemonPorts = nullptr;
    // The log view.
    TLogger* LogBox = nullptr;
    QMenu* msOpenDialup = nullptr;
    QMenu* tExternal = nullptr;
    QMenu* TrayPopupMenu = nullptr;
};

// The daemon's listening ports and those it could not take, for the daemon view.
std::string DaemonPortsText();

// A window's menu action or control by its design name; nil when there is none.
QAction* FormAction(QWidget* form, const char* name);
