/*
 * Checks how imported records are merged into an existing table of passwords or node overrides.
 * DoImport compares the records with the target, asks about conflicts and collects the accepted
 * ones in a separate collection; DropRemovedEntries then removes what was replaced, after which
 * the new entries can be taken over and shown in a grid. The last test runs the whole sequence
 * through DoImportOp with the dialogs replaced by hooks. Answers come from a script, and the order
 * of the records decides which answer meets which conflict.
 */
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "config/imports/ImportLog.h"
#include "config/imports/ImportMerge.h"
#include "config/imports/ImportOp.h"
#include "config/records/NodeRecs.h"
#include "core/base/LngTools.h"
#include "core/ftn/xFido.h"
#include "core/text/xText.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/MemGrid.h"
#include "tests/support/RecordingUi.h"

namespace {

TFidoAddress A(int node) {
    return {2, 5020, node, 0};
}

TImportRec Pwd(int node, const std::string& password) {
    TImportRec rec;
    rec.Addr = A(node);
    rec.Password = password;
    return rec;
}

// One entry may list several nodes under the same password. A conflict can then take a single
// address out of it while the rest keeps the old password.
std::unique_ptr<TPasswordRec> PwdRec(std::initializer_list<int> nodes, const std::string& password) {
    auto rec = std::make_unique<TPasswordRec>();
    for (int n : nodes) rec->List->AddAddr(A(n));
    rec->Password = password;
    return rec;
}

// The questions asked, answered from a script.
struct TScriptedQuestion {
    std::deque<int> Answers;
    std::vector<std::string> Asked;
    // The returned function holds a pointer to this object, so the object must outlive the import.
    // It takes one answer for each question and needs one to be there: front() on an empty deque
    // is undefined.
    TImportQuestion Ask() {
        return [this](const std::string& text, HWND) {
            Asked.push_back(text);
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        };
    }
};

// Writes an entry as its addresses, an equals sign and the password, for example 2:5020/1
// 2:5020/2=old1.
std::vector<std::string> PasswordRows(const TColl& coll) {
    std::vector<std::string> rows;
    for (int64_t i = 0; i < coll.Count(); ++i) {
        const TPasswordRec& rec = *coll.At<TPasswordRec>(i);
        rows.push_back(rec.List->AddrsToStr() + "=" + rec.Password);
    }
    return rows;
}

class ImportMergeTest : public CfgTest {
protected:
    ImportMergeTest() {
        Init();
        SetIniDefaultZone(2);
        // Swallows the log lines, which these tests do not look at.
        SetImportLog([](std::string_view) {});
    }
    // The hooks of a test refer to its local variables, so they are cleared before another test
    // can reach them.
    ~ImportMergeTest() override {
        SetImportUi({});
        SetImportLog(nullptr);
    }

    static void FillTarget(TPasswordColl& target) {
        target.Add(PwdRec({1, 2}, "old1"));
        target.Add(PwdRec({3}, "old3"));
        target.Add(PwdRec({4}, "same"));
    }

    // Set against FillTarget, nodes 1, 3 and 2 conflict, 4 has the same password already, 5 is
    // new, and 6 has "-", which counts as no password. Node 2 comes last on purpose: it shares an
    // entry with node 1, so that entry is met twice.
    const TImportRecs Recs = {Pwd(1, "new1"), Pwd(3, "new3"), Pwd(4, "same"),
                              Pwd(5, "new5"), Pwd(6, "-"),    Pwd(2, "new2")};
};

TEST_F(ImportMergeTest, ConflictAnswersDecideWhatIsReplaced) {
    struct Case {
        std::deque<int> answers;
        size_t questions;
        bool merged;
        std::vector<std::string> added;
        std::vector<std::string> kept;
    };
    // Three conflicts mean at most three questions. With No, then All, node 1 keeps old1, All
    // settles node 3 and also node 2 unasked, and the first entry shrinks to 2:5020/1=old1. New
    // entries such as node 5 are added without a question, even when each answer is No.
    const Case cases[] = {
        {{IdYes, IdYes, IdYes},
         3,
         true,
         {"2:5020/1=new1", "2:5020/3=new3", "2:5020/5=new5", "2:5020/2=new2"},
         {"2:5020/4=same"}},
        {{IdNo, IdNo, IdNo},
         3,
         true,
         {"2:5020/5=new5"},
         {"2:5020/1 2:5020/2=old1", "2:5020/3=old3", "2:5020/4=same"}},
        {{IdAll},
         1,
         true,
         {"2:5020/1=new1", "2:5020/3=new3", "2:5020/5=new5", "2:5020/2=new2"},
         {"2:5020/4=same"}},
        {{IdNo, IdAll},
         2,
         true,
         {"2:5020/3=new3", "2:5020/5=new5", "2:5020/2=new2"},
         {"2:5020/1=old1", "2:5020/4=same"}},
        {{IdYes, IdCancel}, 2, false, {"2:5020/1=new1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.answers.begin(), c.answers.end())));
        TPasswordColl target;
        FillTarget(target);
        // One row for each entry of the target, so that a question can select the row it is about.
        TMemGrid grid({{"", ""}, {"", ""}, {"", ""}});
        TScriptedQuestion question{c.answers, {}};
        TColl added;
        EXPECT_EQ(DoImport(Recs, added, target, false, true, grid, question.Ask()), c.merged);
        EXPECT_EQ(question.Asked.size(), c.questions);
        // Compared before the check for a cancel: the record accepted before it is already in
        // added, so a false result obliges the caller to discard that collection.
        EXPECT_EQ(PasswordRows(added), c.added);
        if (!c.merged) continue;
        // DoImport marks what is replaced, and this call carries it out; the kept entries can be
        // compared just after it.
        DropRemovedEntries(target, true);
        EXPECT_EQ(PasswordRows(target), c.kept);
    }
}

TEST_F(ImportMergeTest, TheQuestionShowsNoPassword) {
    TPasswordColl target;
    FillTarget(target);
    TMemGrid grid({{"", ""}, {"", ""}, {"", ""}});
    TScriptedQuestion question{{IdNo, IdNo, IdNo}, {}};
    TColl added;
    ASSERT_TRUE(DoImport(Recs, added, target, false, true, grid, question.Ask()));
    ASSERT_EQ(question.Asked.size(), 3u);
    // Both the old and the new password appear as four stars, so the text does not reveal their
    // lengths either.
    EXPECT_EQ(question.Asked[0], FormatLng(320, "2:5020/1", "****", "****"));
    for (const std::string& text : question.Asked)
        for (const char* secret : {"old1", "new1", "old3", "new3", "new2"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
    EXPECT_EQ(grid.Selected, grid.GridRow(1))
        << "the last question was about the first record's second address";
}

TEST_F(ImportMergeTest, OverridesOfTheSideAreMergedAndJoinedPerNode) {
    TDialupNodeOvrColl target;
    for (auto [node, text] : {std::pair{1, "7-1-1"}, std::pair{2, "7-2-2"}}) {
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = A(node);
        ovr->Ovr = text;
        target.Add(std::move(ovr));
    }
    // Node 2 occurs twice, and node 1 has just a TCP/IP text, which this dial-up merge passes
    // over.
    const TImportRecs recs = {{A(2), "7-2-9", "", ""},
                              {A(1), "", "10.0.0.1", ""},
                              {A(3), "7-3-3", "", ""},
                              {A(2), "7-2-8,V34", "", ""}};
    TMemGrid grid({{"", ""}, {"", ""}});
    // One answer is enough: once the first record has replaced 7-2-2, the second one for node 2
    // finds no old entry and is added without a question.
    TScriptedQuestion question{{IdYes}, {}};
    TColl added;
    ASSERT_TRUE(DoImport(recs, added, target, true, false, grid, question.Ask()));
    ASSERT_EQ(question.Asked.size(), 1u) << "the TCP/IP text is not asked about on the dial-up side";
    EXPECT_EQ(question.Asked[0], FormatLng(319, "2:5020/2", "7-2-2", "7-2-9"));
    EXPECT_EQ(grid.Selected, grid.GridRow(2));
    // Two ways for node 2 and one for node 3.
    EXPECT_EQ(added.Count(), 3);

    // The replaced entries go before the new ones are taken over; otherwise 7-2-2 would still be
    // there to be joined with the new ways of node 2.
    DropRemovedEntries(target, false);
    target.TakeAll(added);
    AddrListToGrid(target, grid, false);
    // Entries of one node share a row, their ways joined by a space in the order of the import.
    const TMemRows want = {{"2:5020/1", "7-1-1"}, {"2:5020/2", "7-2-9 7-2-8,V34"}, {"2:5020/3", "7-3-3"}};
    ASSERT_EQ(grid.DataRowCount(), 3);
    for (size_t i = 0; i < want.size(); ++i) {
        const int row = grid.GridRow(static_cast<int>(i) + 1);
        // Column 0 holds the row's number, counted from 1.
        EXPECT_EQ(grid.CellText(0, row), std::to_string(i + 1));
        EXPECT_EQ(grid.CellText(1, row), want[i][0]);
        EXPECT_EQ(grid.CellText(2, row), want[i][1]);
    }
}

// A node with two ways has two entries: the records of the import for it meet them in the
// table's order, the second record the entry that is left once the first took its claim away.
TEST_F(ImportMergeTest, RecordsOfANodeWithSeveralEntriesMeetThemInTheirOrder) {
    struct Case {
        std::deque<int> answers;
        std::vector<std::string> asked;
        std::vector<std::string> kept;
    };
    // After Yes the entry 7-2-2 is gone, so the second record is asked against 7-2-3. After No it
    // stays and is the first match again, so both questions name 7-2-2. With Yes, then No, just
    // 7-2-3 survives.
    const Case cases[] = {
        {{IdYes, IdYes},
         {FormatLng(319, "2:5020/2", "7-2-2", "7-2-9"), FormatLng(319, "2:5020/2", "7-2-3", "7-2-8")},
         {}},
        {{IdNo, IdNo},
         {FormatLng(319, "2:5020/2", "7-2-2", "7-2-9"), FormatLng(319, "2:5020/2", "7-2-2", "7-2-8")},
         {"7-2-2", "7-2-3"}},
        {{IdYes, IdNo},
         {FormatLng(319, "2:5020/2", "7-2-2", "7-2-9"), FormatLng(319, "2:5020/2", "7-2-3", "7-2-8")},
         {"7-2-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.answers.begin(), c.answers.end())));
        TDialupNodeOvrColl target;
        // Both entries belong to node 2, one for each way.
        for (const char* text : {"7-2-2", "7-2-3"}) {
            auto ovr = std::make_unique<TNodeOvr>();
            ovr->Addr = A(2);
            ovr->Ovr = text;
            target.Add(std::move(ovr));
        }
        const TImportRecs recs = {{A(2), "7-2-9", "", ""}, {A(2), "7-2-8", "", ""}};
        TMemGrid grid({{"", ""}, {"", ""}});
        TScriptedQuestion question{c.answers, {}};
        TColl added;
        ASSERT_TRUE(DoImport(recs, added, target, true, false, grid, question.Ask()));
        EXPECT_EQ(question.Asked, c.asked);
        DropRemovedEntries(target, false);
        std::vector<std::string> kept;
        for (int64_t i = 0; i < target.Count(); ++i) kept.push_back(target.At<TNodeOvr>(i)->Ovr);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(ImportMergeTest, CronGridStopsAtTheFirstBadRecord) {
    TRecordingUi ui;
    TMemGrid good({{"0 * * * *"}, {"*/15 9-17 * * 1-5"}});
    EXPECT_TRUE(ValidCronGrid(good));
    // 60 is outside the minutes 0 to 59. The empty third row shows that checking ends at the first
    // error, since one notice is expected and not two.
    TMemGrid bad({{"0 * * * *"}, {"60 * * * *"}, {""}});
    EXPECT_FALSE(ValidCronGrid(bad));
    EXPECT_EQ(bad.Selected, bad.GridRow(2));
    // The notice carries the record's number, counted from 1, and the reason found for its text.
    EXPECT_EQ(ui.Notices, std::vector<std::string>{FormatLng(287, 2, CronRecError("60 * * * *"))});
}

TEST_F(ImportMergeTest, TheImportButtonReadsTheChosenFileIntoTheTable) {
    TRecordingUi ui;
    const std::string file = Temp / "binkd.cfg";
    // The second node loses its IPv6 host but still has a password to import. The third has no
    // password and so adds nothing to a password table.
    std::ofstream(file) << "node 2:5020/1 h1.example changed\nnode 2:5020/7 [2001:db8::7] seven\nnode "
                           "2:5020/8 host.example\n";
    std::string caption, filter;
    int32_t mode = -1;
    TScriptedQuestion question{{IdYes}, {}};
    // The first hook picks the format and the second the file. Both store what they were given, so
    // that captions and filter can be checked afterwards.
    SetImportUi({[&](const std::string& c, int32_t m) {
                     caption = c;
                     mode = m;
                     return 1;
                 },
                 [&](const std::string&, const std::string& f) {
                     filter = f;
                     return file;
                 },
                 question.Ask()});
    TPasswordColl target;
    target.Add(PwdRec({1}, "old"));
    TMemGrid grid(TMemRows{{"2:5020/1", "old"}});
    DoImportOp(target, grid, true, false);
    EXPECT_EQ(caption, LngStr(321));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(filter, LngStr(279) + "|" + LngStr(285));
    EXPECT_EQ(target.Count(), 0) << "the grid holds the table now";
    ASSERT_EQ(grid.DataRowCount(), 2);
    EXPECT_EQ(grid.CellText(1, grid.GridRow(1)), "2:5020/1");
    EXPECT_EQ(grid.CellText(2, grid.GridRow(1)), "changed");
    EXPECT_EQ(grid.CellText(1, grid.GridRow(2)), "2:5020/7");
    // Counts the changed node 1 and the new node 7.
    EXPECT_EQ(ui.Notices, std::vector<std::string>{FormatLng(286, 2)});

    // MainDoor: refused with its reason; the table stays.
    SetImportUi({[](const std::string&, int32_t) { return 6; },
                 [&](const std::string&, const std::string&) { return file; }, question.Ask()});
    // The script has run out of answers by now, so the refusal has to come before any question is
    // asked.
    TMemGrid untouched(TMemRows{{"2:5020/1", "old"}});
    DoImportOp(target, untouched, true, false);
    EXPECT_EQ(untouched.CellText(2, untouched.GridRow(1)), "old");
    // The notices add up over the test: the first is from the import before this one.
    ASSERT_EQ(ui.Notices.size(), 2u);
    EXPECT_NE(ui.Notices[1].find("MainDoor"), std::string::npos);

    // Cancelled at the conflict: nothing is reported as imported.
    SetImportUi({[](const std::string&, int32_t) { return 1; },
                 [&](const std::string&, const std::string&) { return file; },
                 [](const std::string&, HWND) { return IdCancel; }});
    TPasswordColl again;
    again.Add(PwdRec({1}, "old"));
    TMemGrid kept(TMemRows{{"2:5020/1", "old"}});
    DoImportOp(again, kept, true, false);
    EXPECT_EQ(kept.CellText(2, kept.GridRow(1)), "old");
    // A cancel still shows the usual notice, with a count of 0.
    EXPECT_EQ(ui.Notices.back(), FormatLng(286, 0));
}

} // namespace
