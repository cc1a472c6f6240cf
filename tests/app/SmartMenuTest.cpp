// The SmartMenu over the fixture's outbound: the selections and their actions change the files
// on disk as a tosser then reads them, under the nodes' busy flags; the current file is opened
// only when it cannot run.

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>

#include "app/mainwindow/OutboundDialogs.h"
#include "app/mainwindow/SmartMenu.h"
#include "core/base/Notices.h"
#include "tests/app/OutboundFixture.h"

using namespace outbound_fixture;

namespace {

// The outbound as crashmail's lister reads it, one line per flow list or packet.
std::string CrashListOut(const fs::path& outb) {
    // A lister that cannot be started ends in the same message as one that takes over 30 seconds.
    // The text is returned as the listing, so a failed check prints it.
    QProcess lister;
    lister.start("crashlistout", {QString::fromStdString(outb.string()), "2"});
    if (!lister.waitForFinished(30000)) return "crashlistout did not finish";
    return lister.readAllStandardOutput().toStdString();
}

class SmartMenu : public OutboundWindow {
protected:
    // The hooks go first, since their lambdas may refer to locals of the test that has just ended.
    void TearDown() override {
        SetOutboundDialogHooks({});
        OutboundWindow::TearDown();
    }
    // Selects the row and runs the popup's item as a click would, after the popup captioned it.
    void Run(QTreeWidgetItem* row, const char* item) {
        // A failed assertion leaves Run only; the calling test goes on with its own checks.
        ASSERT_NE(row, nullptr);
        Outline()->setCurrentItem(row);
        // Captions and enabled states follow the current row, so Prepare has to come after the row
        // is selected.
        form->SmartMenu().Prepare();
        QAction* action = FormAction(form, item);
        ASSERT_NE(action, nullptr) << item;
        // trigger() on a disabled action silently does nothing, which would make a test that
        // expects no change pass for the wrong reason.
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    QString Caption(const char* selector) const { return form->findChild<QMenu*>(selector)->title(); }
};

} // namespace

TEST_F(SmartMenu, ChangeToHoldMakesTheNodesMailHoldForATosser) {
    // A node row is selected, not a file below it, so the submenu for the current item has nothing
    // to act on and is disabled.
    Outline()->setCurrentItem(NodeRow("2:5020/1"));
    form->SmartMenu().Prepare();
    EXPECT_EQ(Caption("ompCur"), "Current Item of Current Node");
    EXPECT_FALSE(form->findChild<QMenu*>("ompCur")->menuAction()->isEnabled());
    EXPECT_EQ(Caption("ompAll"), "All Files of 2:5020/1 (2 items)");
    EXPECT_FALSE(FormAction(form, "ompAll_opmCrash")->isEnabled()) << "the files are crash already";
    EXPECT_TRUE(FormAction(form, "ompAll_opmHold")->isEnabled());

    // Flow files are named by net and node in hex: 5020 is 139C, so 2:5020/1 owns 139C0001. The
    // lines are kept now because the action removes the crash list.
    const std::string lines = ReadFile(outb / "139C0001.CLO");
    Run(NodeRow("2:5020/1"), "ompAll_opmHold");
    Run(NodeRow("2:5020/2"), "ompAll_opmHold");
    EXPECT_FALSE(fs::exists(outb / "139C0001.CLO"));
    EXPECT_EQ(ReadFile(outb / "139C0001.HLO"), lines) << "the lines keep their order and prefixes";
    // A packet goes to the hold flow list under a name of its own, to be killed once sent.
    EXPECT_FALSE(fs::exists(outb / "139C0002.OUT"));
    const std::string hold = ReadFile(outb / "139C0002.HLO");
    // rfind with position 0 matches only at the start, so the first line must begin with the kill
    // prefix ^ and a path in the outbound.
    ASSERT_EQ(hold.rfind("^" + outb.string() + "/", 0), 0U) << hold;
    // Drops the ^ and stops before the carriage return. For "^/a\r\n" the return is at index 3, so
    // two characters from index 1 give "/a".
    const std::string packet = hold.substr(1, hold.find('\r') - 1);
    EXPECT_TRUE(fs::exists(packet)) << packet;
    // The packet keeps its 300 bytes: it was renamed, not rewritten.
    EXPECT_EQ(fs::file_size(packet), 300U);
    EXPECT_FALSE(fs::exists(outb / "139C0001.BSY")) << "the busy flag was released";

    const std::string listed = CrashListOut(outb);
    // The trailing space keeps 2:5020/1 from matching a longer number such as 2:5020/10.
    for (const char* node : {"2:5020/1 ", "2:5020/2 "}) {
        const size_t at = listed.find(node);
        ASSERT_NE(at, std::string::npos) << listed;
        // On the first line rfind finds nothing and returns npos; adding 1 wraps it to 0, the
        // start of the text.
        const size_t lineStart = listed.rfind('\n', at) + 1;
        EXPECT_EQ(listed.substr(lineStart, 4), "Hold") << listed;
    }
    Rescan();
    EXPECT_TRUE(Snapshot().contains("2:5020/1|" + QString::fromStdString((files / "report.zip").string()) +
                                    "|1,000|Hold|O/Kill"))
        << Snapshot().join("\n").toStdString();
}

TEST_F(SmartMenu, ABusyNodeIsAskedAboutAndIgnoreOrAbortChangesNothing) {
    const std::string lines = ReadFile(outb / "139C0001.CLO");
    // Another program takes the node after the view was filled.
    WriteFile(outb / "139C0001.BSY", "");
    // Neither answer changes anything on disk, so the second pass starts from the same state as
    // the first. A single box per pass shows that the node was not tried again.
    for (int answer : {IdIgnore, IdAbort}) {
        TRecordingUi ui;
        ui.Answers = {answer};
        Run(NodeRow("2:5020/1"), "ompAll_opmHold");
        ASSERT_EQ(ui.Boxes.size(), 1U);
        EXPECT_EQ(ui.Boxes[0].Text, "2:5020/1 is busy");
        // The flags also carry other bits, such as the icon; the mask leaves the button set.
        EXPECT_EQ(ui.Boxes[0].Flags & MbButtonsMask, MbAbortRetryIgnore);
        EXPECT_EQ(ReadFile(outb / "139C0001.CLO"), lines);
        EXPECT_FALSE(fs::exists(outb / "139C0001.HLO"));
        EXPECT_TRUE(fs::exists(outb / "139C0001.BSY")) << "another's flag stays";
    }
}

TEST_F(SmartMenu, ReaddressMovesTheNodesFilesToTheOtherAddress) {
    const std::string lines = ReadFile(outb / "139C0001.CLO");
    std::string asked;
    // Answers in place of the address dialog and keeps the caption it was asked with. The
    // remaining hooks are left empty.
    SetOutboundDialogHooks({.AskAddress =
                                [&](const std::string& caption, const TFidoAddress*) {
                                    asked = caption;
                                    return ParseFidoAddr("2:5020/3");
                                },
                            .ChooseFiles = {},
                            .AttachStatus = {},
                            .OpenUrl = {}});
    Run(NodeRow("2:5020/1"), "ompAll_opmReaddress");
    EXPECT_EQ(asked, "Readdress 2 items to");
    EXPECT_FALSE(fs::exists(outb / "139C0001.CLO"));
    EXPECT_EQ(ReadFile(outb / "139C0003.CLO"), lines);
    // Both nodes are locked for a move, and both flags have to be gone afterwards.
    for (const char* flag : {"139C0001.BSY", "139C0003.BSY"}) EXPECT_FALSE(fs::exists(outb / flag)) << flag;
    Rescan();
    ASSERT_NE(NodeRow("2:5020/3"), nullptr);
    // A node left without files disappears from the view.
    EXPECT_EQ(NodeRow("2:5020/1"), nullptr);
}

TEST_F(SmartMenu, DeleteOnAFileRowFinalisesJustThatFile) {
    QTreeWidgetItem* node = NodeRow("2:5020/1");
    QTreeWidgetItem* report = nullptr;
    // The row's text is a full path, so the file is found by its ending.
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0).endsWith("report.zip")) report = node->child(i);
    ASSERT_NE(report, nullptr);
    Outline()->setCurrentItem(report);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Goes to the outline as a key press, so this covers the Delete shortcut and not the menu
    // item.
    QCoreApplication::sendEvent(Outline(), &del);
    // Finalising carries out the after-send action: the file to kill is gone, the other stays.
    EXPECT_FALSE(fs::exists(files / "report.zip"));
    // The line for notes.txt has no prefix, so nothing is done to that file, and its line stays as
    // it was.
    EXPECT_EQ(ReadFile(outb / "139C0001.CLO"), (files / "notes.txt").string() + "\r\n");
}

TEST(OutboundFileRun, AFileThatCouldStartAProgramIsNeverHandedToTheDesktop) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        bool executable;
        bool couldRun;
    };
    // Each sign must count alone: tool.txt has only its permission bit, setup.txt only its #!
    // line, run.sh only its name. The ELF bytes are split into two literals because E is a hex
    // digit and would otherwise be read as part of \x7F.
    const Case cases[] = {
        {"notes.txt", "just text\n", false, false},
        {"report.zip", std::string("PK\3\4", 4), false, false},
        {"tool.txt", "plain\n", true, true},
        {"setup.txt", "#!/bin/sh\nrm -rf ~\n", false, true},
        {"run.sh", "echo hi\n", false, true},
        {"launch.desktop", "[Desktop Entry]\nExec=xterm\n", false, true},
        {"prog.bin",
         std::string("\x7F"
                     "ELF\2\1\1",
                     7),
         false, true},
    };
    for (const Case& c : cases) {
        const fs::path path = dir.Path() / c.name;
        WriteFile(path, c.text);
        if (c.executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
        EXPECT_EQ(FileCouldRun(path.string()), c.couldRun) << c.name;
    }

    std::vector<std::string> opened;
    // Records the path instead of opening it; true reports success.
    SetOutboundDialogHooks(
        {.AskAddress = {}, .ChooseFiles = {}, .AttachStatus = {}, .OpenUrl = [&](const std::string& p) {
             opened.push_back(p);
             return true;
         }});
    TRecordingUi ui;
    OpenOutboundFile((dir.Path() / "notes.txt").string());
    OpenOutboundFile((dir.Path() / "setup.txt").string());
    // Cleared by hand, as this test has no fixture to do it, and before the assertions, which may
    // leave the test while the hook still refers to opened.
    SetOutboundDialogHooks({});
    ASSERT_EQ(opened.size(), 2U);
    EXPECT_EQ(opened[0], (dir.Path() / "notes.txt").string());
    EXPECT_EQ(opened[1], dir.Path().string() + "/") << "the folder is shown instead";
    ASSERT_EQ(ui.Notices.size(), 1U);
    EXPECT_NE(ui.Notices[0].find("could start a program"), std::string::npos);
}

TEST_F(SmartMenu, ReaddressToABusyNodeAsksRetryOrCancelAndCancelMovesNothing) {
    const std::string lines = ReadFile(outb / "139C0001.CLO");
    WriteFile(outb / "139C0003.BSY", "");
    SetOutboundDialogHooks(
        {.AskAddress = [](const std::string&, const TFidoAddress*) { return ParseFidoAddr("2:5020/3"); },
         .ChooseFiles = {},
         .AttachStatus = {},
         .OpenUrl = {}});
    TRecordingUi ui;
    // The flag stays in place, so Retry meets the same busy node and asks again; Cancel then ends
    // it. That makes two boxes.
    ui.Answers = {IdRetry, IdCancel};
    Run(NodeRow("2:5020/1"), "ompAll_opmReaddress");
    ASSERT_EQ(ui.Boxes.size(), 2U);
    for (const TMsgBoxRequest& box : ui.Boxes) {
        // The box names the target, 2:5020/3, since the source node is free.
        EXPECT_EQ(box.Text, "2:5020/3 is busy");
        EXPECT_EQ(box.Flags & MbButtonsMask, MbRetryCancel);
    }
    EXPECT_EQ(ReadFile(outb / "139C0001.CLO"), lines);
    EXPECT_FALSE(fs::exists(outb / "139C0003.CLO"));
}

// The node's nodelist entry is one click away; a node the compiled nodelist does not hold says
// so instead of opening an empty browser.
TEST_F(SmartMenu, BrowseNodelistAtNamesTheNodeAndRefusesOneTheNodelistLacks) {
    TRecordingUi ui;
    Run(NodeRow("2:5020/1"), "ompBrowseNL");
    EXPECT_EQ(FormAction(form, "ompBrowseNL")->text(), "Browse Nodelist at 2:5020/1");
    ASSERT_EQ(ui.Notices.size(), 1U);
    EXPECT_EQ(ui.Notices[0], "Node 2:5020/1 is not defined within the currently compiled nodelist");
    // The refusal is a notice, not a question that waits for an answer.
    EXPECT_TRUE(ui.Boxes.empty());
}
