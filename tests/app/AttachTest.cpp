// Attaching files from the window: chosen in the dialog or dropped on the outbound outline, with
// the attach status and a poll; names that would break the flow list never reach it.

#include <QAction>
#include <QPushButton>
#include <QTimer>

#include "app/mainwindow/OutboundDialogs.h"
#include "app/mainwindow/PollDialogs.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/records/CfgLock.h"
#include "core/coll/StringColl.h"
#include "engine/WindowFeed.h"
#include "tests/app/OutboundFixture.h"
#include "widgets/AdvGrid.h"

using namespace outbound_fixture;

namespace {

// An outbound window with two files ready to attach and the dialogs replaced by hooks, so that a
// test sets the answers first and then triggers the menu action.
class Attach : public OutboundWindow {
protected:
    void SetUp() override {
        OutboundWindow::SetUp();
        // 2:5020/4 is known by its override, so that a poll can be made for it.
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = *ParseFidoAddr("2:5020/4");
        ovr->Ovr = "7-095-555-0004";
        {
            // Held for the change of the configuration alone; the block releases it before the
            // node cache is cleared.
            TCfgLock lock;
            Cfg().DialupNodeOvrs->Add(std::move(ovr));
        }
        // Cleared after the override is in place, so that an earlier lookup cannot hide it.
        ClearNodeCache();
        WriteFile(files / "new.bin", "new");
        WriteFile(files / "other.bin", "other");
    }
    void TearDown() override {
        // The hooks set by Answer hold a pointer to this fixture and must not outlive it.
        SetOutboundDialogHooks({});
        SetPollDialogHooks({});
        ClearNodeCache();
        OutboundWindow::TearDown();
    }
    // Sets the replies for the dialogs that follow, until the next call. The address is kept as a
    // pointer and parsed when asked for, so it has to stay valid until then; the tests pass
    // literals.
    void Answer(std::vector<std::string> chosen, TAttachChoice choice, const char* address) {
        SetOutboundDialogHooks(
            {.AskAddress =
                 [this, address](const std::string& caption, const TFidoAddress* initial) {
                     askedCaption = caption;
                     // Without a proposed address askedInitial keeps its earlier value.
                     if (initial) askedInitial = FidoAddrStr(*initial);
                     return ParseFidoAddr(address);
                 },
             .ChooseFiles = [chosen](const std::string&) { return chosen; },
             .AttachStatus = [choice](bool) { return std::optional<TAttachChoice>(choice); },
             .OpenUrl = {}});
    }
    bool Polled(const char* address) const {
        for (const TPollRow& row : PollRows())
            if (FidoAddrStr(row.Address) == address) return true;
        return false;
    }
    std::string askedCaption;
    std::string askedInitial;
};

} // namespace

TEST_F(Attach, CrashAndPollWritesTheFlowListAndPollsTheNode) {
    Answer({(files / "new.bin").string()}, {.Flavour = 6, .Poll = false, .OnSent = 1}, "2:5020/4");
    FormAction(form, "mtAttachFiles")->trigger();
    EXPECT_EQ(askedCaption, "Attach files to address");
    // The list is named after net and node in hexadecimal: 5020 is 139C and 4 is 0004. Flavour 6
    // gives the CLO extension, and OnSent = 1 the "^" before the path.
    EXPECT_EQ(ReadFile(outb / "139C0004.CLO"), "^" + (files / "new.bin").string() + "\r\n");
    // The attach has given up the node's busy flag by the time the action returns.
    EXPECT_FALSE(fs::exists(outb / "139C0004.BSY"));
    EXPECT_FALSE(Polled("2:5020/4"));
    // The same file again is not listed twice; the poll comes last, because the poll's call
    // holds the node's busy flag and a further attach would rightly be told the node is busy.
    Answer({(files / "new.bin").string()}, {.Flavour = 6, .Poll = true, .OnSent = 1}, "2:5020/4");
    FormAction(form, "mtAttachFiles")->trigger();
    EXPECT_EQ(ReadFile(outb / "139C0004.CLO"), "^" + (files / "new.bin").string() + "\r\n");
    EXPECT_TRUE(Polled("2:5020/4"));
}

TEST_F(Attach, ANameWithALineEndIsRefusedAndTheFlowListStaysAsItWas) {
    // The node has a crash list already, so a refused name must leave its contents unchanged, not
    // merely create no file.
    const std::string before = ReadFile(outb / "139C0001.CLO");
    // Written as it is, the first name would end its own line and add a second entry, "^" with the
    // path of notes.txt. The second holds a tab, which shows that the refusal is not limited to
    // line ends.
    for (const std::string& bad : {(files / "x.bin").string() + "\r\n^" + (files / "notes.txt").string(),
                                   (files / "tab\tname").string()}) {
        // A new recorder for each name, so that the count of one notice below belongs to this
        // refusal.
        TRecordingUi ui;
        Answer({bad}, {.Flavour = 6, .Poll = false, .OnSent = 0}, "2:5020/1");
        FormAction(form, "mtAttachFiles")->trigger();
        EXPECT_EQ(ReadFile(outb / "139C0001.CLO"), before);
        ASSERT_EQ(ui.Notices.size(), 1U);
        EXPECT_NE(ui.Notices[0].find("control character"), std::string::npos) << ui.Notices[0];
        EXPECT_EQ(ui.Notices[0].find('\n'), std::string::npos) << "the notice shows the name escaped";
    }
}

TEST_F(Attach, TwoFilesDroppedOnANodeAreBothAttachedToIt) {
    // No files are chosen here: the names come from the drop, and the hooks supply just the
    // address and the status.
    Answer({}, {.Flavour = 9, .Poll = false, .OnSent = 0}, "2:5020/2");
    QTreeWidgetItem* target = NodeRow("2:5020/2");
    // The middle of the row is sure to fall on the node, which the handler then proposes as the
    // address.
    const QPoint at = Outline()->visualItemRect(target).center();
    // What the outline's drop event hands its handler.
    Outline()->DropPoint = at;
    Outline()->DroppedFiles = std::make_unique<TStringColl>();
    Outline()->DroppedFiles->Add((files / "new.bin").string());
    Outline()->DroppedFiles->Add((files / "other.bin").string());
    Outline()->OnApiDropFiles();
    EXPECT_EQ(askedCaption, "Attach 2 file(s) to");
    EXPECT_EQ(askedInitial, "2:5020/2") << "the node under the drop is offered";
    // The files keep the order of the drop. Flavour 9 gives the HLO extension, and with OnSent = 0
    // the paths have no prefix.
    EXPECT_EQ(ReadFile(outb / "139C0002.HLO"),
              (files / "new.bin").string() + "\r\n" + (files / "other.bin").string() + "\r\n");
}

TEST_F(Attach, CreateAFlagMakesAnEmptyFlowListOfTheFlavourForEachAddress) {
    SetPollDialogHooks({.AskAddresses =
                            [](const std::string&) {
                                return std::optional<std::vector<TFidoAddress>>(
                                    {*ParseFidoAddr("2:5020/1"), *ParseFidoAddr("2:5020/8")});
                            },
                        .ShowInfo = {}});
    // Supplies the flavour; the two addresses come from the poll dialog's hook above.
    Answer({}, {.Flavour = 9, .Poll = false, .OnSent = 0}, "2:5020/1");
    FormAction(form, "mtCreateFlag")->trigger();
    EXPECT_TRUE(fs::exists(outb / "139C0001.HLO"));
    EXPECT_EQ(ReadFile(outb / "139C0008.HLO"), "");
    EXPECT_TRUE(fs::exists(outb / "139C0001.CLO")) << "the crash list stays as it was";
    // The flags were made on disk, so the outline is read anew before its rows are checked.
    Rescan();
    ASSERT_NE(NodeRow("2:5020/8"), nullptr);
    ASSERT_EQ(NodeRow("2:5020/8")->childCount(), 1);
    EXPECT_EQ(NodeRow("2:5020/8")->child(0)->text(0), "Hold Flag");
}

TEST_F(Attach, EditFileRequestWritesTheRequestAndTheFlagOfTheChosenFlavour) {
    Answer({}, {.Flavour = 7, .Poll = false, .OnSent = 0}, "2:5020/8");
    // The action does not return while the request dialog is open, so the dialog is filled in from
    // a timer that fires in its event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The dialog is not up yet; the next tick looks again.
        if (!modal) return;
        // Stopped before the dialog is touched, so that a further tick cannot fill it in a second
        // time.
        answer.stop();
        auto* grid = modal->findChild<TAdvGrid*>("gFiles");
        ASSERT_NE(grid, nullptr);
        grid->SetCellText(1, 1, "NODELIST.ZIP");
        modal->findChild<QPushButton*>("bOK")->click();
    });
    answer.start(5);
    FormAction(form, "mtEditFileRequest")->trigger();
    EXPECT_EQ(askedCaption, "Edit request for node");
    // The one cell filled in becomes one line ended by CR LF. The request file has a fixed
    // extension, while the flag beside it follows the flavour: 7 gives DLO.
    EXPECT_EQ(ReadFile(outb / "139C0008.REQ"), "NODELIST.ZIP\r\n");
    EXPECT_TRUE(fs::exists(outb / "139C0008.DLO"));
    EXPECT_FALSE(fs::exists(outb / "139C0008.BSY"));
}
