// The override editor: the ways of a node in three columns, the online time taken out of the
// flags when shown and put back around "U" when stored, the messages of bad cells, and its use
// from the dial-up dialog's "Nodes" tab.

#include <QTabWidget>

#include <functional>

#include "config/records/CfgContainer.h"
#include "core/base/LngTools.h"
#include "core/ftn/Overrides.h"
#include "dialogs/daemon/IpCfg.h"
#include "dialogs/daemon/OvrExplain.h"
#include "dialogs/dialup/DialupCfg.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace {

// Captions write it as 2:5020/7, leaving out the zero point.
const TFidoAddress Node{2, 5020, 7, 0};

// Makes a way by phone number or host. For a way by nodelist entry Direct stays empty and the
// caller sets Addr.
std::unique_ptr<TOvrData> Way(const std::string& direct, const std::string& flags) {
    auto way = std::make_unique<TOvrData>();
    way->Direct = direct;
    way->Flags = flags;
    return way;
}

class OvrExplain : public DialupTest {
protected:
    static TAdvGrid* Grid(QWidget* form) { return Part<TAdvGrid>(form, "gdOverrides"); }
    // Fills the columns of one way: 1 is the number, host or address, 2 the flags, 3 the online
    // time.
    static void SetRow(QWidget* form, int row, const std::string& direct, const std::string& flags,
                       const std::string& online) {
        TAdvGrid* grid = Grid(form);
        // The count includes the header, row 0, so writing to row 3 needs four rows.
        if (grid->RowCount() <= row) grid->SetRowCount(row + 1);
        grid->SetCellText(1, row, direct);
        grid->SetCellText(2, row, flags);
        grid->SetCellText(3, row, online);
    }
};

TEST_F(OvrExplain, TheCaptionAndTheFirstColumnFollowTheKind) {
    for (TOvrKind kind : {TOvrKind::Ip, TOvrKind::Dialup}) {
        TColl ways;
        TOvrExplainForm form(ways, kind, Node);
        const bool ip = kind == TOvrKind::Ip;
        EXPECT_EQ(form.windowTitle().toStdString(),
                  ip ? "Edit TCP/IP overrides for 2:5020/7" : "Edit dial-up overrides for 2:5020/7");
        EXPECT_EQ(Grid(&form)->GetCellText(1, 0), LngStr(ip ? LngOvrIpColumn : LngOvrPhoneColumn));
        EXPECT_EQ(Grid(&form)->GetCellText(3, 0), LngStr(LngOvrOnlineColumn));
    }
}

// CM and the time flags after "U" move to the online column, and the other flags keep their order.
// "U" stays only while another flag follows it: "XA,U,TJsL" shows "XA", but with XYZ at the end it
// shows "XA,U,XYZ".
TEST_F(OvrExplain, TheOnlineTimeOfTheFlagsIsShownApart) {
    struct Case {
        const char* flags;
        const char* flagsCell;
        const char* onlineCell;
    };
    // The letters after T give the start and the end, counted from A as 00:00, a small letter
    // adding half an hour. In TJsL, J is 09:00 and s is 18:30; TXBL runs past midnight, from 23:00
    // to 01:00.
    const Case cases[] = {
        {"XA,IBN", "XA,IBN", ""},
        {"CM,XA", "XA", "CM"},
        {"XA,CM,U,XYZ", "XA,U,XYZ", "CM"},
        {"XA,U,TJsL", "XA", "09:00-18:30"},
        {"XA,U,TJsL,TUVL,XYZ", "XA,U,XYZ", "09:00-18:30,20:00-21:00"},
        {"U,TXBL", "", "23:00-01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TColl ways;
        ways.Add(Way("7-095-123-4567", c.flags));
        // Direct is left empty here, which makes this a way by the address set on the next line.
        ways.Add(std::make_unique<TOvrData>());
        ways.At<TOvrData>(1)->Addr = TFidoAddress{2, 5020, 1, 0};
        TOvrExplainForm form(ways, TOvrKind::Dialup, Node);
        EXPECT_EQ(Grid(&form)->GetCellText(1, 1), "7-095-123-4567");
        EXPECT_EQ(Grid(&form)->GetCellText(2, 1), c.flagsCell);
        EXPECT_EQ(Grid(&form)->GetCellText(3, 1), c.onlineCell);
        // A way by nodelist entry shows its address.
        EXPECT_EQ(Grid(&form)->GetCellText(1, 2), "2:5020/1");
    }
}

// The reverse of the test above. CM goes before "U", time flags go right after it, and a "U" is
// added when the cell has none. One that is there keeps its case, so "XA,u,XYZ" with 09:00-18:30
// becomes "XA,u,TJsL,XYZ". Empty flags, as in "XA,,IBN", are dropped.
TEST_F(OvrExplain, TheOnlineTimeGoesBackAroundU) {
    struct Case {
        const char* flagsCell;
        const char* onlineCell;
        const char* flags;
    };
    // In the last case "bad" is skipped because a good time stands beside it; a wrong time alone
    // in the cell is refused, as the next test shows.
    const Case cases[] = {
        {"XA", "", "XA"},
        {"XA,,IBN", "", "XA,IBN"},
        {"XA", "CM", "XA,CM"},
        {"XA,U,XYZ", "cm", "XA,CM,U,XYZ"},
        {"XA,u,XYZ", "09:00-18:30", "XA,u,TJsL,XYZ"},
        {"XA", "09:00-18:30,20:00-21:00", "XA,U,TJsL,TUVL"},
        {"", "09:00-18:30", "U,TJsL"},
        {"!XA,U", "23:00-01:00,bad", "!XA,U,TXBL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flagsCell) + " | " + c.onlineCell);
        TColl ways;
        // This way must be gone afterwards: OK replaces the whole list and does not add to it.
        ways.Add(Way("\"old.example\"", "IBN"));
        {
            TOvrExplainForm form(ways, TOvrKind::Ip, Node);
            // The blanks around the host are trimmed before it is stored; the quotes are kept.
            SetRow(&form, 1, " \"node.example\" ", c.flagsCell, c.onlineCell);
            // An address in the first column is stored in Addr, with Direct left empty.
            SetRow(&form, 2, "2:5020/1", "", "");
            // Trailing blank rows are dropped.
            SetRow(&form, 3, "", " ", "");
            Click(&form, "bOK");
            ASSERT_EQ(form.result(), QDialog::Accepted) << testing::PrintToString(Ui.Notices);
        }
        ASSERT_EQ(ways.Count(), 2);
        EXPECT_EQ(ways.At<TOvrData>(0)->Direct, "\"node.example\"");
        EXPECT_EQ(ways.At<TOvrData>(0)->Flags, c.flags);
        EXPECT_EQ(ways.At<TOvrData>(1)->Direct, "");
        EXPECT_EQ(FidoAddrStr(ways.At<TOvrData>(1)->Addr), "2:5020/1");
    }
}

TEST_F(OvrExplain, ABadCellIsRefusedWithItsMessageAndTheWaysStayAsTheyWere) {
    struct Case {
        TOvrKind kind;
        const char* direct;
        const char* flags;
        const char* online;
        int32_t message;
        // The text that the message quotes: the single flag at fault, such as "X-Y" out of
        // "IBN,X-Y", and not the whole cell.
        const char* item;
        int col;
    };
    // An empty first column is an error as soon as the row has flags; only a wholly blank row is
    // passed over. One "!" before a flag is allowed, as in the test above, but two are not.
    const Case cases[] = {
        {TOvrKind::Ip, "7-095-123-4567", "", "", LngOvrNotIpOrHost, "7-095-123-4567", 1},
        {TOvrKind::Ip, "", "IBN", "", LngOvrNotIpOrHost, "", 1},
        {TOvrKind::Dialup, "\"node.example\"", "", "", LngOvrNotPhone, "\"node.example\"", 1},
        {TOvrKind::Dialup, "10.0.0.1", "", "", LngOvrNotPhone, "10.0.0.1", 1},
        {TOvrKind::Ip, "10.0.0.1", "IBN,X-Y", "", LngOvrNotFlag, "X-Y", 2},
        {TOvrKind::Ip, "10.0.0.1", "!!CM", "", LngOvrNotFlag, "!!CM", 2},
        {TOvrKind::Dialup, "2:5020/1", "XA", "25:00-01:00", LngOvrNotTimeRecord, "25:00-01:00", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direct) + " | " + c.flags + " | " + c.online);
        Ui.Notices.clear();
        TColl ways;
        ways.Add(Way("7-095-765-4321", "XA"));
        {
            TOvrExplainForm form(ways, c.kind, Node);
            form.show();
            // A good row ahead of the bad one: the cursor must land on row 2, and this row must
            // not be stored either.
            SetRow(&form, 1, "2:5020/2", "", "");
            SetRow(&form, 2, c.direct, c.flags, c.online);
            Click(&form, "bOK");
            EXPECT_NE(form.result(), QDialog::Accepted);
            EXPECT_EQ(Grid(&form)->Row(), 2);
            EXPECT_EQ(Grid(&form)->Col(), c.col);
        }
        ASSERT_EQ(Ui.Notices.size(), 1u);
        EXPECT_EQ(Ui.Notices[0], FormatLng(c.message, c.item));
        // Still the single old way, so nothing is written to the list until all rows have passed.
        ASSERT_EQ(ways.Count(), 1);
        EXPECT_EQ(ways.At<TOvrData>(0)->Direct, "7-095-765-4321");
    }
}

TEST_F(OvrExplain, AnEmptyTableGivesNoWaysAndCancelKeepsThem) {
    TColl ways;
    ways.Add(Way("7-095-765-4321", "XA"));
    OnNextModal([](QWidget* form) {
        // The same clearing is done twice: with Cancel it is forgotten, with OK it leaves a node
        // without any ways.
        SetRow(form, 1, "", "", "");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(EditNodeOverrides(ways, TOvrKind::Dialup, Node));
    EXPECT_EQ(ways.Count(), 1);
    OnNextModal([](QWidget* form) {
        SetRow(form, 1, "", "", "");
        Click(form, "bOK");
    });
    EXPECT_TRUE(EditNodeOverrides(ways, TOvrKind::Dialup, Node));
    EXPECT_EQ(ways.Count(), 0);
}

TEST_F(OvrExplain, TheNodesTabsEditTheCurrentRowsWays) {
    struct Case {
        bool ip;
        const char* ways;
        const char* caption;
        const char* edited;
    };
    // In the grid the ways of a node are separated by blanks, and the parts of one way by commas
    // with the number or host first.
    const Case cases[] = {
        {false, "7-095-123-4567,XA,CM 2:5020/1", "Edit dial-up overrides for 2:5020/7",
         "7-095-123-4567,XA,U,TJsL 2:5020/1"},
        {true, "\"node.example\",IBN,CM", "Edit TCP/IP overrides for 2:5020/7",
         "\"node.example\",IBN,U,TJsL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        std::unique_ptr<QDialog> form;
        if (c.ip)
            form = std::make_unique<TIPcfgForm>();
        else
            form = std::make_unique<TMainConfigForm>();
        form->show();
        auto* pages = form->findChild<QTabWidget*>();
        // The page of the nodes is the last one in both dialogs, which lets one test serve the
        // two.
        pages->setCurrentIndex(pages->count() - 1);
        auto* grid = Part<TAdvGrid>(form.get(), "gdNodes");
        grid->SetRowCount(3);
        grid->SetCellText(1, 1, "2:5020/1");
        grid->SetCellText(2, 1, c.ip ? "10.0.0.1,IBN" : "7-095-111-1111");
        grid->SetCellText(1, 2, "2:5020/7");
        grid->SetCellText(2, 2, c.ways);
        // The editor takes the current row, so the node in row 1 must come out untouched.
        grid->SetRow(2);
        std::string caption, online;
        OnModal("OvrExplainForm", [&](QWidget* editor) {
            caption = editor->windowTitle().toStdString();
            online = Grid(editor)->GetCellText(3, 1);
            // Replaces CM by a time range, so CM leaves the flags and "U,TJsL" takes its place in
            // the way written back to the row.
            Grid(editor)->SetCellText(3, 1, "09:00-18:30");
            Click(editor, "bOK");
        });
        Click(form.get(), c.ip ? "bEdit" : "bOvrEdit");
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(online, "CM");
        EXPECT_EQ(grid->GetCellText(2, 2), c.edited);
        EXPECT_EQ(grid->GetCellText(2, 1), c.ip ? "10.0.0.1,IBN" : "7-095-111-1111");
    }
}

} // namespace
