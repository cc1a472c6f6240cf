/*
 * Checks the path names dialog against the ini settings it edits, partly on a form built directly
 * and partly through ConfigurePathNames. The fixture first writes known paths and a zone, which
 * the tests then expect to see in the grid or to find unchanged. For a modal run the handler is
 * registered before the call, types into the grid and clicks a button; the outcome, the notices
 * and the ini are compared after the call returns.
 */
#include <QSpinBox>

#include <filesystem>

#include "config/ini/MemVorIni.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "dialogs/paths/PathNames.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace fs = std::filesystem;

namespace {

// The order must match the grid's rows, as an enumerator plus 1 is used as the row index: Home is
// 0 and sits in row 1, Flags is 7 and sits in row 8.
enum TRow { Home, Config, Secure, Insecure, Temporary, Out, Log, Flags };

class PathNames : public DialupTest {
protected:
    PathNames() {
        UpdateMemVorIni([&](TMemVorIni& ini) {
            ini.HomeDir = Temp.Path().string();
            ini.Config = Dirs.Config;
            ini.Outbound = "out";
            ini.DefaultZone = 2;
        });
    }
    static TAdvGrid* Grid(QWidget* form) { return Part<TAdvGrid>(form, "gPaths"); }
    static void Type(QWidget* form, TRow row, const std::string& text) {
        Grid(form)->SetCellText(1, row + 1, text);
    }
};

TEST_F(PathNames, TheRowsShowTheIniPathsUnderTheirTitles) {
    TPathNamesForm form;
    TAdvGrid* grid = Grid(&form);
    EXPECT_EQ(grid->RowCount(), 1 + TPathNamesForm::Rows);
    EXPECT_EQ(TrimBlanks(grid->GetCellText(0, Home + 1)), "HomeDir");
    EXPECT_EQ(TrimBlanks(grid->GetCellText(0, Flags + 1)), "Flags");
    EXPECT_EQ(grid->GetCellText(1, Home + 1), Temp.Path().string());
    EXPECT_EQ(grid->GetCellText(1, Out + 1), "out");
    EXPECT_EQ(Part<QSpinBox>(&form, "seZone")->value(), 2);
    // The form is never shown here, so isVisible would be false for every child; isVisibleTo tells
    // whether the button would appear along with the form.
    EXPECT_FALSE(Part<QWidget>(&form, "bBrowse")->isVisibleTo(&form));
}

TEST_F(PathNames, OkWritesTheWorkingDirectoriesAndRestartsOnlyForTheHomeOrConfig) {
    const std::string newHome = Temp / "new-home";
    struct Case {
        const char* what;
        std::function<void(QWidget*)> change;
        TPathNamesOutcome outcome;
        int32_t notice; // 0: none
        std::string home, config;
    };
    // Typing a new home also changes the config directory, yet only the home notice is expected:
    // the whole notice list is compared, so a second notice would fail the case.
    const Case cases[] = {
        {"outbound and zone",
         [](QWidget* form) {
             Type(form, Out, "outbound2");
             Type(form, Log, "logs2");
             Part<QSpinBox>(form, "seZone")->setValue(3);
         },
         TPathNamesOutcome::Changed, 0, Temp.Path().string(), Dirs.Config},
        {"config directory", [](QWidget* form) { Type(form, Config, "/elsewhere/cfg"); },
         TPathNamesOutcome::Restart, LngConfigDirChanged, Temp.Path().string(), "/elsewhere/cfg"},
        {"home directory",
         [&](QWidget* form) {
             Type(form, Home, newHome);
             Type(form, Config, newHome);
         },
         TPathNamesOutcome::Restart, LngHomeDirChanged, newHome, newHome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the two paths that each case checks are put back. The outbound, log and zone values
        // typed in the first case stay, and the checks after the loop rely on that.
        UpdateMemVorIni([&](TMemVorIni& ini) {
            ini.HomeDir = Temp.Path().string();
            ini.Config = Dirs.Config;
        });
        Ui.Notices.clear();
        // Capturing by reference is sound because the dialog runs inside ConfigurePathNames, while
        // c is still alive.
        OnModal("PathNamesForm", [&](QWidget* form) {
            c.change(form);
            Click(form, "bOK");
        });
        EXPECT_EQ(ConfigurePathNames(), c.outcome);
        auto ini = MemVorIni();
        EXPECT_EQ(ini->HomeDir, c.home);
        EXPECT_EQ(ini->Config, c.config);
        EXPECT_EQ(Ui.Notices,
                  c.notice ? std::vector<std::string>{LngStr(c.notice)} : std::vector<std::string>{});
    }
    auto ini = MemVorIni();
    EXPECT_EQ(ini->Outbound, "outbound2");
    EXPECT_EQ(ini->Logs, "logs2");
    EXPECT_EQ(ini->DefaultZone, 3);
    // The test only types this path, so finding a directory there shows that accepting a new home
    // creates it.
    EXPECT_TRUE(fs::is_directory(newHome));
}

TEST_F(PathNames, CancelKeepsEveryPath) {
    // Home would ask for a restart and Out would not; changing both shows that Cancel drops either
    // kind.
    OnModal("PathNamesForm", [](QWidget* form) {
        Type(form, Home, "/somewhere");
        Type(form, Out, "x");
        Click(form, "bCancel");
    });
    EXPECT_EQ(ConfigurePathNames(), TPathNamesOutcome::Cancelled);
    EXPECT_EQ(MemVorIni()->HomeDir, Temp.Path().string());
    EXPECT_EQ(MemVorIni()->Outbound, "out");
    EXPECT_TRUE(Ui.Notices.empty());
}

} // namespace
