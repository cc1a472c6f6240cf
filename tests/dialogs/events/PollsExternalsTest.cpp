// The polls set-up and the externals: what OK stores where, what it refuses with which message,
// that nothing is rewritten when nothing changed, and how "Run now" starts a command.

#include <QCheckBox>
#include <QTabWidget>

#include <filesystem>

#include "config/store/CfgStore.h"
#include "dialogs/events/Externals.h"
#include "dialogs/events/PollSetup.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "tests/support/WaitFor.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace fs = std::filesystem;

namespace {

// Opens the two set-up dialogs against a test configuration and reads the outcome back from three
// places: the messages recorded by Ui, the time of the configuration file, and the records behind
// Cfg() and MemVorIni().
class PollsExternals : public DialupTest {
protected:
    // Joins notices and message boxes, so a test can count refusals without knowing which of the
    // two a dialog uses. Notices come first, whatever order they were shown in.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts = Ui.Notices;
        for (const TMsgBoxRequest& box : Ui.Boxes) texts.push_back(box.Text);
        return texts;
    }
    void ClearShown() {
        Ui.Notices.clear();
        Ui.Boxes.clear();
    }
    static TAdvGrid* Grid(QWidget* form, const char* name) { return Part<TAdvGrid>(form, name); }
    // Fills the grid as a user would. Row 0 and column 0 are left alone, so rows[0][0] lands in
    // column 1, row 1. Two rows give a row count of 3; no rows still give 2, with row 1 blanked,
    // and that is how a test empties a grid. Row 1 is blanked before the filling, so a shorter
    // first row leaves no old text behind it.
    static void Rows(TAdvGrid* grid, const std::vector<std::vector<std::string>>& rows) {
        grid->SetRowCount(1 + int(std::max<size_t>(1, rows.size())));
        for (int c = 1; c < grid->ColCount(); ++c) grid->SetCellText(c, 1, "");
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) grid->SetCellText(int(c) + 1, int(r) + 1, rows[r][c]);
    }
    // Counts under the configuration lock, which is let go on return. A list that does not exist
    // counts as 0, so a test can ask before any poll was stored.
    static int64_t PerPolls() {
        TCfgLock lock;
        return Cfg().PerPolls ? Cfg().PerPolls->Count() : 0;
    }
};

TEST_F(PollsExternals, OptionsGoToTheSettingsWithoutRewritingTheConfiguration) {
    BackdateConfig();
    // Taken after the file was dated back: a rewrite within the same clock tick as the set-up
    // would still give a different time.
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) {
        Part<TxSpinEdit>(form, "seBusy")->setText("7");
        // Beyond its range: the value kept is the nearest one allowed.
        Part<TxSpinEdit>(form, "seCallTime")->setText("500");
        // Neighbouring boxes get opposite states, so two of them stored in each other's place
        // would show. Read in this order they give 0, 1, 0, 1, the "0101" expected below.
        for (const auto& [box, checked] : {std::pair{"cbAskReject", false}, std::pair{"cbAskSkip", true},
                                           std::pair{"cbRejectTic", false}, std::pair{"cbSkipTic", true}})
            Part<QCheckBox>(form, box)->setChecked(checked);
        Part<QCheckBox>(form, "cbTransmitHold")->setChecked(true);
        Click(form, "bOK");
    });
    // The result speaks of the poll lists, not of the options: it is false here although the
    // checks below find the new options in MemVorIni().
    EXPECT_FALSE(ConfigurePolls());
    EXPECT_EQ(ConfigTime(), before);
    const auto ini = MemVorIni();
    EXPECT_EQ(ini->PollsFlags.Busy, 7);
    EXPECT_EQ(ini->PollsFlags.TimeDial, 200);
    EXPECT_EQ(ini->FileAskFlags, "0101");
    EXPECT_TRUE(ini->TransmitHold);
}

TEST_F(PollsExternals, PeriodicalAndExternalPollsAreStoredAndSaved) {
    BackdateConfig();
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) {
        Rows(Grid(form, "gdPeriodical"), {{"*/5 * * * *", "2:5020/1 2:5020/2"}});
        // The second row is blank in all three cells, as when a user adds a row and leaves it; it
        // must be skipped without a message.
        Rows(Grid(form, "gdExternal"), {{"2:5020/3", "0 1 2 3 10 1", "poller.sh"}, {"", "", ""}});
        Click(form, "bOK");
    });
    EXPECT_TRUE(ConfigurePolls());
    EXPECT_NE(ConfigTime(), before);
    // The lists are looked at after a reload, so that the checks cover what was saved and not just
    // what the dialog left in memory.
    Reload();
    {
        TCfgLock lock;
        ASSERT_EQ(Cfg().PerPolls->Count(), 1);
        EXPECT_EQ(Cfg().PerPolls->Rec(0)->Cron, "*/5 * * * *");
        // One cell held two addresses with a blank between them, and they come back as two entries
        // of one poll.
        EXPECT_EQ(Cfg().PerPolls->Rec(0)->List->Count(), 2);
        ASSERT_EQ(Cfg().ExtPolls->Count(), 1) << "the blank last row is no poll";
        EXPECT_EQ(Cfg().ExtPolls->Rec(0)->App, "poller.sh");
    }
    // Shown and confirmed as they are, the polls are no change.
    BackdateConfig();
    // The reference time has to be taken anew, since the first OK rewrote the file.
    const auto stored = ConfigTime();
    OnNextModal([](QWidget* form) { Click(form, "bOK"); });
    EXPECT_FALSE(ConfigurePolls());
    EXPECT_EQ(ConfigTime(), stored);
    // Emptied again: an empty grid is an empty list.
    OnNextModal([](QWidget* form) {
        Rows(Grid(form, "gdPeriodical"), {});
        Click(form, "bOK");
    });
    // True again, because the list went from one poll to none; the external poll was not touched
    // in this round.
    EXPECT_TRUE(ConfigurePolls());
    EXPECT_EQ(PerPolls(), 0);
}

TEST_F(PollsExternals, BadPollsAreRefusedWithTheirMessages) {
    struct Case {
        std::vector<std::vector<std::string>> periodical;
        std::vector<std::vector<std::string>> external;
        std::string shown;
    };
    // Each case breaks one rule in one grid and leaves the other empty, so a single message is
    // expected. In the third, both times are valid and differ, and the shared address alone makes
    // the second row a duplicate. In the last, "extra" follows six numbers, a form accepted when
    // nothing comes after it.
    const Case cases[] = {
        {{{"* * * * *", "2:5020/x"}}, {}, "Invalid FTN address list \"2:5020/x\", line 1"},
        {{{"61 * * * *", "2:5020/1"}}, {}, "Invalid cron record, line 1"},
        {{{"* * * * *", "2:5020/1"}, {"0 * * * *", "2:5020/1"}},
         {},
         "Address 2:5020/1 at line 2 is already declared at line 1"},
        {{}, {{"2:5020/1", "0 1 2 3 10 1 extra", "p.sh"}}, "Unexpected data: extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ClearShown();
        // The form is shown without a modal loop and is built anew for each case, so its result
        // can be read right after the click.
        TPollSetupForm form;
        form.show();
        Rows(Grid(&form, "gdPeriodical"), c.periodical);
        Rows(Grid(&form, "gdExternal"), c.external);
        Click(&form, "bOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        // Must stop the test when it fails, as the next line reads the first message.
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_NE(Shown()[0].find(c.shown), std::string::npos) << Shown()[0];
        EXPECT_EQ(PerPolls(), 0);
    }
}

TEST_F(PollsExternals, BlankToolRowsStoreNoToolAndABarIsRefused) {
    {
        TExternalsForm form;
        form.show();
        // Blanks alone count as empty: the first row holds just spaces and is dropped like the
        // second, and OK still succeeds.
        Rows(Grid(&form, "gdExtTools"), {{"  ", " "}, {"", ""}});
        Click(&form, "bOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(MemVorIni()->ExtApps.empty());
    }
    // The bar is tried once in the caption and once in the command.
    for (const auto& row :
         std::vector<std::vector<std::string>>{{"Pack|it", "pack.sh"}, {"Pack", "pack.sh|x"}}) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        ClearShown();
        TExternalsForm form;
        form.show();
        Rows(Grid(&form, "gdExtTools"), {{"Edit", "editor"}, row});
        Click(&form, "bOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        // Page 4, counted from 0, holds the tools; a refused OK has to bring it to the front so
        // that the selected row can be seen.
        EXPECT_EQ(Part<QTabWidget>(&form, "pcExternals")->currentIndex(), 4);
        EXPECT_EQ(Grid(&form, "gdExtTools")->Row(), 2);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_NE(Shown()[0].find("line 2"), std::string::npos) << Shown()[0];
        EXPECT_TRUE(MemVorIni()->ExtApps.empty());
    }
}

TEST_F(PollsExternals, TwentyToolsAreKeptAndATwentyFirstIsRefused) {
    // The order matters: the pass with 20 stores the list, and the refused pass with 21 must leave
    // those 20 in place. That is why the size expected below is 20 both times.
    for (size_t count : {size_t(20), size_t(21)}) {
        SCOPED_TRACE(count);
        ClearShown();
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < count; ++i)
            rows.push_back({"Tool " + std::to_string(i), "tool" + std::to_string(i)});
        TExternalsForm form;
        form.show();
        Rows(Grid(&form, "gdExtTools"), rows);
        Click(&form, "bOK");
        EXPECT_EQ(form.result() == QDialog::Accepted, count == 20);
        EXPECT_EQ(MemVorIni()->ExtApps.size(), size_t(20));
        EXPECT_EQ(Shown().size(), count == 20 ? 0u : 1u);
    }
    EXPECT_EQ(MemVorIni()->ExtApps[3].Caption, "Tool 3");
    EXPECT_EQ(MemVorIni()->ExtApps[3].CmdLine, "tool3");
}

TEST_F(PollsExternals, OnlyAChangedListRewritesItsFile) {
    BackdateConfig();
    const auto before = ConfigTime();
    {
        TExternalsForm form;
        // OK on an untouched form is accepted, yet must leave the file as it was.
        Click(&form, "bOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(ConfigTime(), before);
    {
        TExternalsForm form;
        Rows(Grid(&form, "gdDoors"), {{"BBS", "door.sh"}});
        Rows(Grid(&form, "gdCron"), {{"0 4 * * *", "nightly.sh"}});
        Click(&form, "bOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_NE(ConfigTime(), before);
    Reload();
    BackdateConfig();
    // The file now holds a door and a cron line, so the next OK compares filled lists, where the
    // first compared the initial ones.
    const auto stored = ConfigTime();
    {
        TExternalsForm form;
        Click(&form, "bOK");
    }
    EXPECT_EQ(ConfigTime(), stored);
    TCfgLock lock;
    // These counts also show that the second, unchanged OK neither dropped nor doubled an entry.
    ASSERT_EQ(Cfg().DrsA->Count(), 1);
    EXPECT_EQ(Cfg().DrsB->StringAt(0), "door.sh");
    ASSERT_EQ(Cfg().CrnA->Count(), 1);
    EXPECT_EQ(Cfg().CrnA->StringAt(0), "0 4 * * *");
}

TEST_F(PollsExternals, RunNowStartsAToolAsTheMenuDoesAndOtherCommandsAsTheEngineDoes) {
    const std::string home = GetHomeDir();
    fs::create_directories(Temp / "bin");
    struct Case {
        TExternalsPage page;
        std::string command;
        std::vector<std::string> args;
        std::string dir;
    };
    const std::string tools = Temp / "bin";
    // Tools are split into words without a shell, so the bar in "a|b" stays inside its argument.
    // The post-processor goes whole to /bin/sh -c with its "%1" untouched, while the door and the
    // cron command here are split into words. The directory is that of the program when the
    // command gives a path, as /bin for /bin/true, and the home directory otherwise.
    const Case cases[] = {
        {TExternalsPage::Tools, "editor notes.txt", {"editor", "notes.txt"}, home},
        {TExternalsPage::Tools, tools + "/pack a|b", {tools + "/pack", "a|b"}, tools},
        {TExternalsPage::PostProcessors, "unpack.sh %1", {"/bin/sh", "-c", "unpack.sh %1"}, home},
        {TExternalsPage::Doors, "/bin/true -x", {"/bin/true", "-x"}, "/bin"},
        {TExternalsPage::Cron, "PACK.EXE all", {"PACK.EXE", "all"}, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const TRunNowCommand run = RunNowCommand(c.page, c.command);
        EXPECT_EQ(run.Args, c.args);
        EXPECT_EQ(run.Dir, c.dir);
    }
    // The tool is started for real, without a shell between: the ";" is part of the file name.
    const std::string made = Temp / "made;here";
    TExternalsForm form;
    form.show();
    // The page and the grid row are both set before the click, since they mark the Touch row as
    // the command to run.
    Part<QTabWidget>(&form, "pcExternals")->setCurrentIndex(4);
    Rows(Grid(&form, "gdExtTools"), {{"Touch", "/usr/bin/touch \"" + made + "\""}});
    Grid(&form, "gdExtTools")->SetRow(1);
    Click(&form, "bRunNow");
    // The command runs as a process of its own, so the file may appear some time after the click
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(made); }));
    EXPECT_TRUE(Shown().empty());
}

} // namespace
