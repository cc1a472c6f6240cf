// The file dialogs: the request editor's round trip of a node's .REQ, the file-box rows checked
// at OK, the repeated request directory, and the attach status choices.

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

#include "config/Recs.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgLock.h"
#include "dialogs/files/AttachStatus.h"
#include "dialogs/files/FReqDlg.h"
#include "dialogs/files/FileBoxes.h"
#include "dialogs/files/FreqCfg.h"
#include "engine/outbound/Outbound.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"
#include "widgets/AdvGrid.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the CR LF line ends are compared exactly as they lie on disk.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an empty outbound directory of its own and a recording Ui. The settings are
// shared by the whole process, so they are kept in iniBefore and put back after the test.
class FileDialogs : public CfgTest {
protected:
    FileDialogs() {
        Init();
        // The lock is held while AfterLoad works on the configuration and is let go when the
        // constructor ends, before a test opens a dialog.
        TCfgLock lock;
        AfterLoad(Cfg());
    }
    void SetUp() override {
        // Has to come before the update below, or TearDown would restore the test's own values.
        iniBefore = MemVorIni();
        outb = Temp.Path() / "outb";
        fs::create_directories(outb);
        UpdateMemVorIni([this](TMemVorIni& ini) {
            ini.Outbound = outb.string();
            // With zone 2 as the default, the files of 2:5020/1 lie directly in outb. Their name
            // is net and node in hex: 5020 is 139C and 1 is 0001, hence 139C0001.
            ini.DefaultZone = 2;
        });
        // Follows the update, because the outbound has to start with the directory set there.
        InitOutbound();
    }
    void TearDown() override {
        // The outbound is closed while its settings still hold; the old ones return afterwards,
        // the reverse of SetUp.
        DoneOutbound();
        UpdateMemVorIni([this](TMemVorIni& ini) { ini = *iniBefore; });
    }
    static void Ok(QWidget* form) { Part<QPushButton>(form, "bOK")->click(); }

    std::shared_ptr<const TMemVorIni> iniBefore;
    fs::path outb;
    TRecordingUi ui;
    const TFidoAddress node = *ParseFidoAddr("2:5020/1");
};

} // namespace

TEST_F(FileDialogs, TheRequestEditorKeepsWhatItDoesNotShow) {
    const fs::path req = outb / "139C0001.REQ";
    // The stream is a temporary that closes at the end of the statement, so the request is
    // complete on disk before the editor reads it.
    std::ofstream(req, std::ios::binary)
        << "FILES\r\nsecret.zip !pw +1700000000\r\n%%weird line with / in it\r\n"
        << "my\\20file.txt\r\n";
    {
        // The inner scope matters: the node stays marked busy while the form exists, and the check
        // after the scope expects the mark gone.
        TFReqDlg form(node);
        ASSERT_TRUE(form.Opened());
        EXPECT_EQ(form.windowTitle(), "List of files requested from 2:5020/1");
        TAdvGrid* grid = form.Files();
        // Four rows are the heading and three requests. The "%%weird" line gets no row, and "\20"
        // is shown as the blank it stands for.
        ASSERT_EQ(grid->RowCount(), 4);
        EXPECT_EQ(grid->GetCellText(1, 2), "secret.zip");
        EXPECT_EQ(grid->GetCellText(2, 2), "pw");
        EXPECT_EQ(grid->GetCellText(1, 3), "my file.txt");
        EXPECT_TRUE(fs::exists(outb / "139C0001.BSY")) << "a session must not send it under the edit";
        grid->SetCellText(1, 1, "NODELIST");
        // A tab in a name must be escaped on saving; it comes out as "\09" below.
        grid->SetCellText(1, 3, "new\tname");
        Ok(&form);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(form.FileKept());
    }
    EXPECT_FALSE(fs::exists(outb / "139C0001.BSY"));
    // The request with the untouched row keeps its password and its time. The line that had no row
    // is kept too, but moves from third place to the end, behind the requests.
    EXPECT_EQ(ReadText(req), "NODELIST\r\nsecret.zip !pw +1700000000\r\nnew\\09name\r\n"
                             "%%weird line with / in it\r\n");
}

TEST_F(FileDialogs, RequestLinesEscapeEveryNameWithACharacterAtOrBelowTheBlank) {
    struct Case {
        TRequestLine request;
        std::string line;
    };
    // An escape is a backslash and two hex digits: a blank, 20 in hex, gives "\20", and a tab
    // gives "\09". A password gets "!" in front, a time is written with the sign it has, and empty
    // parts leave nothing behind. The loop checks both directions, so reading a written line gives
    // back the same three fields.
    const Case cases[] = {
        {{"plain.zip", "", ""}, "plain.zip"},
        {{"with blank.zip", "pw", ""}, "with\\20blank.zip !pw"},
        {{"tab\there", "", "-5"}, "tab\\09here -5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequestLineText(c.request), c.line);
        const TRequestLine back = ParseRequestLine(c.line);
        EXPECT_EQ(back.Name, c.request.Name) << c.line;
        EXPECT_EQ(back.Password, c.request.Password) << c.line;
        EXPECT_EQ(back.Time, c.request.Time) << c.line;
    }
}

TEST_F(FileDialogs, OkWithOneEmptyRowLeavesNoRequestFile) {
    // Starts as true, so the false checked below must come from the call.
    bool changed = true;
    OnNextModal([](QWidget* form) { Ok(form); });
    changed = EditFileRequest(node);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(fs::exists(outb / "139C0001.REQ"));
    EXPECT_FALSE(fs::exists(outb / "139C0001.BSY"));
}

TEST_F(FileDialogs, FileBoxRowsAreCheckedAtOk) {
    // The directory "b1" named in the rows exists under the root before OK is pressed.
    fs::create_directories(Temp.Path() / "boxes" / "b1");
    struct Case {
        const char* addr;
        const char* status;
        bool accepted;
        const char* message;
        int flavour;
    };
    // The flavour is compared in the accepted cases alone; the 0 in the refused ones is a filler.
    // An empty status gives 8, and a small "h" is taken like "H" and gives 9.
    const Case cases[] = {
        {"2:5020/1", "", true, "", 8},
        {"2:5020/1", "h", true, "", 9},
        {"2:50*/1", "C", false, "\"2:50*/1\" is not a pure address mask", 0},
        {"not an address", "C", false, "\"not an address\" is not a valid FTN address or address mask", 0},
        {"2:5020/1", "X", false,
         "The status \"X\" on line 1 is not a flavour: C, D, N, H or * (empty for N).", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr + std::string(" ") + c.status);
        // The recorder outlives the form of one case, so old notices have to go before the next
        // case is counted.
        ui.Notices.clear();
        TFileBoxesForm form;
        form.Root()->setText(QString::fromStdString((Temp.Path() / "boxes").string()));
        form.Nodes()->SetCellText(1, 1, c.addr);
        form.Nodes()->SetCellText(2, 1, c.status);
        form.Nodes()->SetCellText(3, 1, "b1");
        Ok(&form);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(ui.Notices.size(), 1U);
            EXPECT_EQ(ui.Notices[0], c.message);
            continue;
        }
        TCfgLock lock;
        // Still one box after the second accepted case: OK replaces the stored list and does not
        // add to it.
        ASSERT_EQ(Cfg().FileBoxes->Count(), 1);
        EXPECT_EQ(Cfg().FileBoxes->Rec(0)->Flavour, c.flavour);
    }
    // Shown again, the default flavour reads "N".
    {
        TCfgLock lock;
        // The second case left 9 here, so the default is set by hand. The scope ends before the
        // next form is built, which lets the lock go first.
        Cfg().FileBoxes->Rec(0)->Flavour = 8;
    }
    TFileBoxesForm again;
    EXPECT_EQ(again.Nodes()->GetCellText(2, 1), "N");
}

TEST_F(FileDialogs, ARepeatedRequestDirectoryKeepsTheDialogOpenOnTheLaterRow) {
    TFreqCfgForm form;
    TAdvGrid* dirs = form.Dirs();
    // One heading row and three directories.
    dirs->SetRowCount(4);
    dirs->SetCellText(1, 1, "/srv/files");
    dirs->SetCellText(1, 2, "/srv/other");
    dirs->SetCellText(1, 3, "/SRV/Files");
    Ok(&form);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(ui.Notices.size(), 1U);
    EXPECT_EQ(ui.Notices[0], "Path on line 3 is already specified on line 1");
    // The cursor goes to the later of the two rows, the one the message names first.
    EXPECT_EQ(dirs->Row(), 3);
    Part<QPushButton>(&form, "bCancel")->click();
    EXPECT_FALSE(form.isVisible());
    // Neither the refused OK nor the cancel may have written the configuration.
    EXPECT_FALSE(fs::exists(ConfigFile()));
}

TEST_F(FileDialogs, TheFileRequestSettingsAreStoredOnOk) {
    {
        TFreqCfgForm form;
        Part<QCheckBox>(&form, "cbMasks")->setChecked(true);
        form.Dirs()->SetCellText(1, 1, "/srv/files");
        form.Dirs()->SetCellText(2, 1, "secret");
        Ok(&form);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    TCfgLock lock;
    const TFreqData& data = *Cfg().FreqData;
    EXPECT_EQ(data.Flags & FreqMasks, FreqMasks);
    // Directories and their passwords are two lists matched by position: row 1 of the grid becomes
    // entry 0 in both.
    ASSERT_GE(data.List(TFreqList::Dirs).Count(), 1);
    EXPECT_EQ(data.List(TFreqList::Dirs).StringAt(0), "/srv/files");
    EXPECT_EQ(data.List(TFreqList::DirPasswords).StringAt(0), "secret");
    EXPECT_TRUE(fs::exists(ConfigFile()));
}

TEST(AttachStatusForm, EachChoiceGivesItsFlavourAndPoll) {
    struct Case {
        int index;
        int32_t flavour;
        bool poll;
    };
    // The last two choices share flavour 6 and differ in the poll alone, so the flavour does not
    // tell them apart and both results must be checked.
    const Case cases[] = {{0, 9, false}, {1, 8, false}, {2, 7, false}, {3, 6, false}, {4, 6, true}};
    for (const Case& c : cases) {
        // Set to a value that no choice gives, so the 2 checked below has to come from the dialog.
        int onSent = -1;
        // The answer is set up before the call, which does not return until the dialog is closed.
        OnNextModal([&](QWidget* form) {
            Part<QRadioButton>(form, ("bAttach" + std::to_string(c.index)).c_str())->setChecked(true);
            Part<QRadioButton>(form, "bOnSent2")->setChecked(true);
            Part<QPushButton>(form, "bOK")->click();
        });
        int32_t flavour = 0;
        bool poll = false;
        ASSERT_TRUE(GetAttachStatusEx(flavour, poll, &onSent));
        EXPECT_EQ(flavour, c.flavour) << c.index;
        EXPECT_EQ(poll, c.poll) << c.index;
        EXPECT_EQ(onSent, 2);
    }
    OnNextModal([](QWidget* form) { Part<QPushButton>(form, "bCancel")->click(); });
    int32_t flavour = 0;
    bool poll = false;
    // The on-sent result is optional: a caller may pass null for it.
    EXPECT_FALSE(GetAttachStatusEx(flavour, poll, nullptr));
}
