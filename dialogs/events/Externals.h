#pragma once
// The external programs: post-processors of received files, the commands of flag files, doors,
// cron commands and the tools of the main window's menu, each a table of two columns; "Run now"
// starts the command of the current row to try it.

#include <array>
#include <string>
#include <vector>

#include "config/ini/VorIni.h"
#include "dialogs/DlgBase.h"

class QTabWidget;
class TAdvGrid;

enum class TExternalsPage { PostProcessors = 1, Flags = 2, Doors = 3, Cron = 4, Tools = 5 };

class TExternalsForm : public TCfgDialog {
public:
    explicit TExternalsForm(QWidget* parent = nullptr);

    // The tools as OK stores them: rows blank in both cells are no tool.
    const std::vector<TExtApp>& Tools() const { return tools_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    TAdvGrid* Grid(TExternalsPage page) const { return grids_[size_t(page) - 1]; }
    void RunNow();

    std::vector<TExtApp> tools_;
    QTabWidget* pages_;
    std::array<TAdvGrid*, 5> grids_{};
};

// The program and its arguments that "Run now" starts for a command of the page, and the
// directory it starts in. A tool runs as the tools menu runs it, without a shell; the other
// pages run a program file by itself and anything else through the shell, as the engine does.
struct TRunNowCommand {
    std::vector<std::string> Args;
    std::string Dir;
};
TRunNowCommand RunNowCommand(TExternalsPage page, const std::string& command);

// True when closed with OK; then "Cronner" takes its commands anew.
bool ConfigureExternals(QWidget* parent = nullptr);
