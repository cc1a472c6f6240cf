/*
 * Drives the nodelist dialog through its widgets and checks what reaches the stored configuration.
 * A handler is queued with OnNextModal before ConfigureNodelist is called, because that call runs
 * the dialog and returns only once it has closed. The handler fills grids and clicks buttons;
 * afterwards the test compares the config file's time, the notices gathered in Ui and the lists
 * read back. The file is backdated first, so that a save shows as a changed time.
 */
#include <QPushButton>
#include <QTabWidget>

#include "config/records/CfgContainer.h"
#include "core/base/LngTools.h"
#include "dialogs/nodelist/NodelistCfg.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace {

class NodelistConfig : public DialupTest {
protected:
    // Fills a grid's data rows from the top, one row a list of cells.
    static void FillGrid(QWidget* form, const char* name, const std::vector<std::vector<std::string>>& rows) {
        // Row 0 and column 0 are left alone, so two data rows need a row count of 3 and rows[0][0]
        // lands in column 1, row 1.
        auto* grid = Part<TAdvGrid>(form, name);
        grid->SetRowCount(int(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) grid->SetCellText(int(c) + 1, int(r) + 1, rows[r][c]);
    }
    static std::vector<std::string> Strings(const TStringColl& coll) {
        std::vector<std::string> strings;
        for (int64_t i = 0; i < coll.Count(); ++i) strings.push_back(coll.StringAt(i));
        return strings;
    }
};

} // namespace

TEST_F(NodelistConfig, OkWithoutAChangeSavesNothing) {
    {
        TCfgLock lock;
        Cfg().NodelistData->Files->Add("nodelist/NODELIST.%%%");
        // A prefix and its replacement are paired by index, so an empty replacement is still added
        // to keep both lists equally long.
        Cfg().NodelistData->PhonePrefixes->Add("7-095-");
        Cfg().NodelistData->PhoneReplacements->Add("");
    }
    ASSERT_TRUE(SaveConfig());
    BackdateConfig();
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) { Click(form, "bOK"); });
    EXPECT_TRUE(ConfigureNodelist());
    EXPECT_EQ(ConfigTime(), before);
    EXPECT_TRUE(Ui.Notices.empty());
}

TEST_F(NodelistConfig, ChangedListsAreSavedInTheOrderGiven) {
    BackdateConfig();
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) {
        FillGrid(form, "gdFiles", {{"nodelist/NODELIST.%%%"}, {" points/POINTS.%%% "}});
        // The second pair must land at index 1 of both lists, and the row with two empty cells
        // must not be stored at all.
        FillGrid(form, "gdPhones", {{"7-095-", ""}, {"7-", "8-"}, {"", ""}});
        Click(form, "bOK");
    });
    EXPECT_TRUE(ConfigureNodelist());
    EXPECT_NE(ConfigTime(), before);
    // Read the file again, so that the lists compared are those saved and not those left in
    // memory.
    Reload();
    TCfgLock lock;
    const TNodelistData& data = *Cfg().NodelistData;
    EXPECT_EQ(Strings(*data.Files), (std::vector<std::string>{"nodelist/NODELIST.%%%", "points/POINTS.%%%"}));
    EXPECT_EQ(Strings(*data.PhonePrefixes), (std::vector<std::string>{"7-095-", "7-"}));
    EXPECT_EQ(Strings(*data.PhoneReplacements), (std::vector<std::string>{"", "8-"}));
}

TEST_F(NodelistConfig, ABadPrefixKeepsTheDialogOpenOnThePhonesPageNamingItsLine) {
    const std::pair<std::vector<std::vector<std::string>>, std::string> cases[] = {
        {{{"7-09x", ""}}, FormatLng(LngBadPhonePrefixLine, "7-09x", 1)},
        {{{"7-095-", ""}, {"9-5x", "8"}}, FormatLng(LngBadPhonePrefixLine, "9-5x", 2)},
    };
    for (const auto& [rows, message] : cases) {
        SCOPED_TRACE(message);
        Ui.Notices.clear();
        BackdateConfig();
        const auto before = ConfigTime();
        bool leftOpen = false;
        int page = -1;
        OnNextModal([&, rows = rows](QWidget* form) {
            FillGrid(form, "gdPhones", rows);
            Click(form, "bOK");
            // Page and visibility have to be read before Cancel, which is what ends the modal call
            // after the refused OK.
            leftOpen = form->isVisible();
            page = Part<QTabWidget>(form, "pcNodelist")->currentIndex();
            Click(form, "bCancel");
        });
        EXPECT_FALSE(ConfigureNodelist());
        EXPECT_TRUE(leftOpen);
        EXPECT_EQ(page, 1);
        ASSERT_EQ(Ui.Notices.size(), 1u);
        EXPECT_EQ(Ui.Notices[0], message);
        EXPECT_EQ(ConfigTime(), before);
    }
}
