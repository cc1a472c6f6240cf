#include <QPushButton>
#include <QRadioButton>

#include <fstream>
#include <sstream>

#include "config/Recs.h"
#include "config/imports/AlienCfg.h"
#include "config/imports/BinkdStation.h"
#include "config/imports/ImportOp.h"
#include "dialogs/Import.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/MemGrid.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/TempDir.h"

namespace {

// Indexed by kind - 1, so the order must follow the kind numbers: kind 5 is rbFrontDoor.
constexpr const char* Sources[] = {"rbBinkD", "rbBinkPlus",  "rbTMail",
                                   "rbXenia", "rbFrontDoor", "rbMainDoor"};

// The chooser as the import runs it, the given source chosen.
void ChooseOnNextModal(int kind) {
    // The kind is captured by value because the lambda runs later, from the timer, when this call
    // has already returned.
    OnNextModal([kind](QWidget* form) {
        Part<QRadioButton>(form, Sources[kind - 1])->click();
        Part<QPushButton>(form, "bOK")->click();
    });
}

} // namespace

TEST(ImportChooser, AnswersTheCheckedSourceAndOverridesCannotTakePasswordFiles) {
    for (int mode : {0, 1})
        for (int kind = 1; kind <= 6; ++kind) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " kind " << kind);
            TImportForm form("Import", mode);
            EXPECT_EQ(form.windowTitle(), "Import");
            EXPECT_TRUE(Part<QRadioButton>(&form, "rbBinkD")->isChecked());
            Part<QRadioButton>(&form, Sources[kind - 1])->click();
            const bool passwordFile = kind >= 5;
            // In mode 0 a click on kind 5 or 6 still answers 1, the source checked at the start;
            // in mode 1 the same click answers 5 or 6. Kinds 1 to 4 answer themselves in both
            // modes.
            EXPECT_EQ(form.Chosen(), mode == 0 && passwordFile ? 1 : kind);
        }
}

TEST(ImportChooser, CancelAnswersNothing) {
    OnNextModal([](QWidget* form) { Part<QPushButton>(form, "bCancel")->click(); });
    // Kinds start at 1, so 0 cannot be mistaken for a choice.
    EXPECT_EQ(ChooseImport("Import", 1), 0);
}

// Each source kind, chosen in the chooser, reaches its own reader through the import of the
// password page.
TEST(ImportChooser, EachSourceReachesItsReader) {
    TempDir dir;
    TRecordingUi ui;
    TStandInDlgServices services;
    const std::string fd = dir / "password.fd";
    {
        // The inner block closes the stream, so the bytes are on disk before the import opens the
        // file.
        std::ofstream out(fd, std::ios::binary);
        const unsigned char rec[18] = {2, 0, 0x9C, 0x13, 5, 0, 0, 0, 'f', 'd', 'p', 'w', 0, 0, 0, 0, 0, 0};
        out.write(reinterpret_cast<const char*>(rec), sizeof rec);
    }
    std::ofstream(dir / "sec.lst") << "2:5020/3 tmpw,x\n";
    struct Case {
        int kind;
        std::string file, text, password;
    };
    // Kind 3 names a second file, sec.lst, and its password comes from there. Kind 5 has an empty
    // text because its file is already written.
    const Case cases[] = {
        {1, dir / "binkd.cfg", "node 2:5020/1 192.0.2.1 bdpw\n", "bdpw"},
        {2, dir / "bink.cfg", "OVERRIDE 2:5020/2 - bppw\n", "bppw"},
        {3, dir / "tmail.ctl", "SECURITY " + (dir / "sec.lst") + "\n", "tmpw"},
        {4, dir / "xenia.cfg", "PASSWORD xepw 2:5020/4\n", "xepw"},
        {5, fd, "", "fdpw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Opening a file for output empties it, so a file written earlier must be left alone here.
        if (!c.text.empty()) std::ofstream(c.file) << c.text;
        services.Files.push_back(c.file);
        SetImportUi({.ChooseImport = [](const std::string& caption,
                                        int32_t mode) { return ChooseImport(caption, mode); },
                     .ChooseFile =
                         [&](const std::string& title, const std::string& filter) {
                             return services.ChooseOpenFile(title, filter, nullptr);
                         },
                     .AskConflict = {}});
        ChooseOnNextModal(c.kind);
        // A fresh collection and grid for each case, so that row 1 holds what this source gave and
        // nothing from the case before.
        TPasswordColl target;
        TMemGrid grid;
        DoImportOp(target, grid, true, false);
        // The last recorded filter shows that the file chooser was asked for this source's files.
        EXPECT_EQ(services.Filters.back(), ImportFileFilter(c.kind));
        EXPECT_EQ(grid.CellText(2, 1), c.password);
    }
    // The callbacks hold a reference to the local services, so they are removed before it is
    // destroyed.
    SetImportUi({});
}

// The example configuration of the Debian package, with node lines as a station has them: its
// nodes and passwords reach the password page through the chooser, and its own address and
// names are read for the first-run wizard.
TEST(ImportChooser, TheBinkdPackageExampleImportsNodesAndPasswords) {
    std::ifstream example("/etc/binkd/binkd.cfg");
    if (!example) GTEST_SKIP() << "binkd is not installed";
    TempDir dir;
    TRecordingUi ui;
    TStandInDlgServices services;
    const std::string file = dir / "binkd.cfg";
    {
        std::stringstream text;
        // The appended text starts with a line break, so the first node line stands on its own
        // even if the example has no line end at its close.
        text << example.rdbuf()
             << "\nnode 2:5020/1 127.0.0.1 secret1\nnode 2:5020/2 bink.example.net secret2\n";
        std::ofstream(file) << text.str();
    }
    services.Files.push_back(file);
    SetImportUi(
        {.ChooseImport = [](const std::string& caption, int32_t mode) { return ChooseImport(caption, mode); },
         .ChooseFile =
             [&](const std::string& title, const std::string& filter) {
                 return services.ChooseOpenFile(title, filter, nullptr);
             },
         .AskConflict = {}});
    ChooseOnNextModal(int(TImportKind::BinkD));
    TPasswordColl target;
    TMemGrid grid;
    DoImportOp(target, grid, true, false);
    SetImportUi({});
    // The column comes first, then the row: column 1 is the address and column 2 the password. The
    // two appended nodes fill rows 1 and 2.
    EXPECT_EQ(grid.CellText(1, 1), "2:5020/1");
    EXPECT_EQ(grid.CellText(2, 1), "secret1");
    EXPECT_EQ(grid.CellText(2, 2), "secret2");

    // Reads the same file directly, without chooser or grid; several addresses come back in one
    // string with a space between them.
    const TBinkdStation station = ReadBinkdStation(file);
    EXPECT_EQ(station.Addresses, "2:5047/999 2:5020/999.1");
    EXPECT_EQ(station.Name, "Ivan's BBS");
}
