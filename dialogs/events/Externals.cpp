/*
 * Edits five tables of external commands, one grid on each tab, and can start the command of the
 * current row for a trial. Four tables are pairs of string collections from the main and the
 * alternative configuration; the tools come from the settings that MemVorIni gives. The
 * constructor loads copies into the grids, FirstBadItem checks the cron and tools grids and fills
 * tools_, and Commit then writes back and saves only what differs. Commit relies on tools_, so the
 * check has to come first.
 */
#include "dialogs/events/Externals.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/imports/ImportMerge.h"
#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "core/io/Dirs.h"
#include "core/io/Processes.h"
#include "core/text/PathUtil.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "engine/events/ExtProcesses.h"
#include "platform/CommandLine.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t ExternalsHelpContext = 1880;

// The object names of a tab page and its grid, and the language id of the grid's column titles.
struct TPageDesign {
    const char* Page;
    const char* Grid;
    int32_t Titles;
};

// The order here is the order of the tabs, and RunNow turns a tab index plus 1 into a
// TExternalsPage. Moving an entry therefore means moving the enum value with it.
constexpr TPageDesign PageDesigns[] = {
    {"tsPostprocessors", "gdPostprocessors", LngPostProcessorTitles},
    {"tsFlags", "gdFlags", LngFlagCommandTitles},
    {"tsDoors", "gdDoors", LngDoorTitles},
    {"tsCron", "gdCron", LngCronAppTitles},
    {"tsExtTools", "gdExtTools", LngExtToolTitles},
};

// A column pair of the configuration: the working copies of the grid and the live slots.
template <typename A, typename B> struct TPair {
    std::unique_ptr<A> First = std::make_unique<A>();
    std::unique_ptr<B> Second = std::make_unique<B>();

    // The order decides the grid columns: First goes with the first text column, Second with the
    // one after it.
    std::array<TStringColl*, 2> Colls() { return {First.get(), Second.get()}; }
    // The checksum of First is the start value for Second, so one number covers both columns.
    uint32_t Crc() const { return Second->CalcCrc(First->CalcCrc(uint32_t(-1))); }
};

template <typename A, typename B>
TPair<A, B> CopyOf(const std::unique_ptr<A>& a, const std::unique_ptr<B>& b) {
    TPair<A, B> pair;
    // A live slot that is null leaves an empty collection, so it compares equal to an empty one
    // and callers need no null checks.
    if (a) a->CopyTo(*pair.First);
    if (b) b->CopyTo(*pair.Second);
    return pair;
}

// The pair is taken by value, so the collections stay alive until the grid has been loaded from
// them.
template <typename A, typename B> void LoadPair(TAdvGrid& grid, TPair<A, B> pair) {
    const std::array<TStringColl*, 2> colls = pair.Colls();
    LoadGrid(grid, colls);
}

template <typename A, typename B> TPair<A, B> StorePair(TAdvGrid& grid) {
    TPair<A, B> pair;
    const std::array<TStringColl*, 2> colls = pair.Colls();
    grid.StoreToColls(colls);
    return pair;
}

// True when the grid's pair differs from the live one; then the live slots get it.
template <typename A, typename B>
bool Exchange(TPair<A, B>& pair, std::unique_ptr<A>& liveA, std::unique_ptr<B>& liveB) {
    // The caller must hold the lock of the configuration that owns the slots, from this comparison
    // through the swaps.
    const TPair<A, B> live = CopyOf(liveA, liveB);
    if (live.Crc() == pair.Crc()) return false;
    // The old collections move into the caller's pair and are freed with it, which in Commit is
    // after the lock has been released.
    std::swap(liveA, pair.First);
    std::swap(liveB, pair.Second);
    return true;
}

// The directory of the command's first word when it names one, else the home directory.
std::string StartDir(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::string dir, name, ext;
        SplitPath(args[0], dir, name, ext);
        dir = StripBackslash(dir);
        // A bare "tool.exe" has no directory part and starts in the home directory, as does a
        // command whose directory is not found.
        if (!dir.empty() && DirectoryState(dir) == 1) return dir;
    }
    return GetHomeDir();
}

} // namespace

TRunNowCommand RunNowCommand(TExternalsPage page, const std::string& command) {
    TRunNowCommand run;
    run.Args = plat::SplitCommandLine(TrimBlanks(command));
    // Worked out before the arguments may be replaced by the shell's, so the directory is that of
    // the command itself.
    run.Dir = StartDir(run.Args);
    // Outside the tools page, a first word that is no program file is handed to the shell. On the
    // tools page the command is run as written.
    if (page != TExternalsPage::Tools && !run.Args.empty() && !IsProgramFile(run.Args[0]))
        run.Args = ShellCommandArgs(command);
    return run;
}

TExternalsForm::TExternalsForm(QWidget* parent) : TCfgDialog("ExternalsForm", LngFormExternals, parent) {
    auto* layout = new QVBoxLayout(this);
    pages_ = NewNamed<QTabWidget>(this, "pcExternals");
    for (size_t i = 0; i < grids_.size(); ++i) {
        auto* page = NewNamed<QWidget>(pages_, PageDesigns[i].Page);
        auto* pageLayout = new QVBoxLayout(page);
        grids_[i] = NumberedGrid(page, PageDesigns[i].Grid, PageDesigns[i].Titles, 2);
        grids_[i]->SetColWidth(1, 160);
        pageLayout->addWidget(grids_[i]);
        pages_->addTab(page, QString());
    }
    layout->addWidget(pages_);
    auto* runNow = NewNamed<QPushButton>(this, "bRunNow");
    runNow->setAutoDefault(false);
    layout->addWidget(runNow, 0, Qt::AlignLeft);
    AddDialogButtons(this, layout, ExternalsHelpContext);
    Translate();
    resize(600, 400);

    {
        // The two configurations have separate locks, taken one after the other and never nested
        // here; Commit does the same.
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        LoadPair(*Grid(TExternalsPage::PostProcessors), CopyOf(cfg.ExtA, cfg.ExtB));
        LoadPair(*Grid(TExternalsPage::Doors), CopyOf(cfg.DrsA, cfg.DrsB));
        LoadPair(*Grid(TExternalsPage::Cron), CopyOf(cfg.CrnA, cfg.CrnB));
    }
    {
        TAltCfgLock lock;
        LoadPair(*Grid(TExternalsPage::Flags), CopyOf(AltCfg().FlagsA, AltCfg().FlagsB));
    }
    TAdvGrid& tools = *Grid(TExternalsPage::Tools);
    const std::vector<TExtApp> apps = MemVorIni()->ExtApps;
    // One heading row plus at least one row to type in: no tools give 2 rows, three tools give 4.
    tools.SetRowCount(1 + int(std::max<size_t>(1, apps.size())));
    for (size_t i = 0; i < apps.size(); ++i) {
        tools.SetCellText(1, int(i) + 1, apps[i].Caption);
        tools.SetCellText(2, int(i) + 1, apps[i].CmdLine);
    }

    connect(runNow, &QPushButton::clicked, this, [this] { RunNow(); });
}

std::optional<TBadItem> TExternalsForm::FirstBadItem() {
    TAdvGrid* cron = Grid(TExternalsPage::Cron);
    // Two rows are the heading and a single entry. If that entry is blank there are no cron
    // commands at all, and the cron check is skipped so that an empty table can be saved.
    const bool noCron = cron->RowCount() == 2 && TrimBlanks(cron->GetCellText(1, 1)).empty() &&
                        TrimBlanks(cron->GetCellText(2, 1)).empty();
    if (!noCron && !ValidCronGrid(*cron)) return TBadItem{cron, {}};

    TAdvGrid* grid = Grid(TExternalsPage::Tools);
    std::vector<TExtApp> tools;
    for (int r = grid->FixedRows(); r < grid->RowCount(); ++r) {
        TExtApp tool;
        tool.Caption = TrimBlanks(grid->GetCellText(1, r));
        tool.CmdLine = TrimBlanks(grid->GetCellText(2, r));
        // An empty row is no tool: the menu would show a blank item for it.
        if (tool.Caption.empty() && tool.CmdLine.empty()) continue;
        // mailer.ini keeps a tool as "command|caption": a "|" of either would split it elsewhere.
        for (int col : {1, 2})
            if ((col == 1 ? tool.Caption : tool.CmdLine).find('|') != std::string::npos) {
                // The cursor is put on the offending cell, so the user lands where the text must
                // be changed.
                grid->SetRow(r);
                grid->SetCol(col);
                return TBadItem{grid, FormatLng(LngExtToolBar, r)};
            }
        // Longer texts are cut to MaxExtAppText without a message. The min matters, because resize
        // alone would pad shorter texts with zero characters.
        tool.Caption.resize(std::min(tool.Caption.size(), MaxExtAppText));
        tool.CmdLine.resize(std::min(tool.CmdLine.size(), MaxExtAppText));
        tools.push_back(std::move(tool));
    }
    // Counted after blank rows were dropped, so only real tools use up the limit.
    if (tools.size() > MaxExtApps) return TBadItem{grid, FormatLng(LngTooManyExtTools, int(MaxExtApps))};
    // Set only when everything passed; Commit uses this list instead of reading the grid again.
    tools_ = std::move(tools);
    return std::nullopt;
}

void TExternalsForm::Commit() {
    // The grids are read before the lock is taken, which keeps the locked part down to comparing
    // and swapping.
    auto post = StorePair<TExtCollA, TExtCollB>(*Grid(TExternalsPage::PostProcessors));
    auto doors = StorePair<TDrsCollA, TDrsCollB>(*Grid(TExternalsPage::Doors));
    auto cron = StorePair<TCrnCollA, TCrnCollB>(*Grid(TExternalsPage::Cron));
    bool changed = false;
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        changed = Exchange(post, cfg.ExtA, cfg.ExtB);
        // Exchange has to stand on the left: with "changed ||" in front, a change in the first
        // pair would skip the call and the edits to this one would be lost.
        changed = Exchange(doors, cfg.DrsA, cfg.DrsB) || changed;
        changed = Exchange(cron, cfg.CrnA, cfg.CrnB) || changed;
    }
    // One save serves all three pairs, and none happens if they are as before.
    if (changed) SaveConfig(0);

    // The settings are updated only for a real difference in content or order of the tools.
    if (MemVorIni()->ExtApps != tools_) UpdateMemVorIni([this](TMemVorIni& ini) { ini.ExtApps = tools_; });

    auto flags = StorePair<TFlagsCollA, TFlagsCollB>(*Grid(TExternalsPage::Flags));
    bool flagsChanged = false;
    {
        TAltCfgLock lock;
        flagsChanged = Exchange(flags, AltCfg().FlagsA, AltCfg().FlagsB);
    }
    if (flagsChanged) SaveAltConfig(0);
}

void TExternalsForm::RunNow() {
    const int tag = pages_->currentIndex() + 1;
    // With no current tab the index is -1 and the tag 0, which fails here before it can be used to
    // pick a grid.
    if (tag < 1 || tag > int(grids_.size()))
        GlobalFail("PageControl.ActivePage.Tag = %d (out of range)", tag);
    const auto page = TExternalsPage(tag);
    TAdvGrid& grid = *Grid(page);
    // Nothing is run while the cursor is on a heading row.
    if (grid.Row() < grid.FixedRows()) return;
    // Takes the text as it stands in the grid, so a command can be tried before OK saves it.
    const std::string command = TrimBlanks(grid.GetCellText(2, grid.Row()));
    if (command.empty()) return;
    const TRunNowCommand run = RunNowCommand(page, command);
    TProcessInformation process;
    if (!ExecProcessArgs(run.Args, process, nullptr, ShowNoActivate, DetachedProcessFlag, {}, run.Dir)) {
        ShowError("Cannot run " + command + ": " + GetErrorMsg());
        return;
    }
    // Started to be tried: the dialog neither waits for it nor keeps it.
    CloseProcessInfo(process);
}

bool ConfigureExternals(QWidget* parent) {
    TExternalsForm form(parent);
    return RunModal(form);
}
