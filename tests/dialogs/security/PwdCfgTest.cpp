/*
 * Tests the table of node passwords and the form that takes a new password. The first fixture
 * saves one known password and backdates the file, so a test can tell from the time whether OK
 * saved, and from the messages counted in Sink whether the auxiliary file is to be read again.
 * Modal runs register their handler before the call; tests of display, sorting and export work on
 * a form that is never run. The second fixture checks which passwords are accepted and what
 * happens to the key that the caller passes in.
 */
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

#include "config/store/CfgCipher.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/text/xText.h"
#include "dialogs/security/NewPwdInput.h"
#include "dialogs/security/PwdCfg.h"
#include "platform/FileIo.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace {

// A station of the defaults whose configuration holds one node password.
class NodePasswords : public DialupTest {
protected:
    // Saving before backdating matters: the save sets a fresh time, and a later write could
    // otherwise go unnoticed.
    NodePasswords() {
        {
            TCfgLock lock;
            auto rec = std::make_unique<TPasswordRec>();
            rec->List->AddAddr({2, 5020, 1, 0});
            rec->Password = "secret";
            Cfg().Passwords->Add(std::move(rec));
        }
        EXPECT_TRUE(SaveConfig());
        BackdateConfig();
    }
    // Column 1 holds the address list and column 2 the password; row 0 is the heading, so the
    // first entry is in row 1.
    static TAdvGrid* Grid(QWidget* form) { return Part<TAdvGrid>(form, "gPasswords"); }
    static std::string Password(const TFidoAddress& addr) {
        TCfgLock lock;
        return Cfg().Passwords->GetPassword(addr);
    }
};

TEST_F(NodePasswords, TheTableShowsTheListsAndStarsForThePasswords) {
    TPwdForm form;
    TAdvGrid* grid = Grid(&form);
    EXPECT_EQ(grid->GetCellText(1, 1), "2:5020/1");
    // The cell keeps the real password and only its display is masked, one star for each of the
    // six characters of "secret".
    EXPECT_EQ(grid->GetCellText(2, 1), "secret");
    EXPECT_EQ(grid->ShownText(2, 1), "******");
    EXPECT_EQ(grid->ShownText(1, 1), "2:5020/1");
}

TEST_F(NodePasswords, OkWithoutAChangeSavesAndPostsNothing) {
    const auto before = ConfigTime();
    OnModal("PwdForm", [](QWidget* form) { Click(form, "bOK"); });
    EXPECT_TRUE(ConfigureNodePasswords());
    EXPECT_EQ(ConfigTime(), before);
    EXPECT_EQ(Sink->Count(WM_IMPORT_PASSWORDS), 0);
}

TEST_F(NodePasswords, AChangeIsSavedAndTheAuxiliaryFileReadAgain) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> change;
        std::string password;
        std::string auxFile;
    };
    // The blanks around both typed values must be gone after saving. Each case changes one thing
    // and expects the other at its starting value.
    const Case cases[] = {
        {"a new password", [](QWidget* form) { Grid(form)->SetCellText(2, 1, " changed "); }, "changed", ""},
        {"another auxiliary file",
         [](QWidget* form) { Part<QLineEdit>(form, "ilAuxFile")->setText(" pwd.lst "); }, "secret",
         "pwd.lst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The first case leaves "changed" behind, while the second expects "secret", so both
            // values are put back and saved before each run.
            TCfgLock lock;
            Cfg().Passwords->Rec(0)->Password = "secret";
            Cfg().Passwords->AuxFile.clear();
        }
        ASSERT_TRUE(SaveConfig());
        BackdateConfig();
        const auto before = ConfigTime();
        // The sink keeps counting over the cases, so the check is for one message more than before
        // and not for a total.
        const int posted = Sink->Count(WM_IMPORT_PASSWORDS);
        OnModal("PwdForm", [&](QWidget* form) {
            c.change(form);
            Click(form, "bOK");
        });
        EXPECT_TRUE(ConfigureNodePasswords());
        EXPECT_NE(ConfigTime(), before);
        EXPECT_EQ(Sink->Count(WM_IMPORT_PASSWORDS), posted + 1);
        Reload();
        EXPECT_EQ(Password({2, 5020, 1, 0}), c.password);
        // Taken only after Password has returned, as that helper takes the lock itself.
        TCfgLock lock;
        EXPECT_EQ(Cfg().Passwords->AuxFile, c.auxFile);
    }
}

TEST_F(NodePasswords, ABadRowKeepsTheDialogOpenAndTheConfigurationAsItWas) {
    const auto before = ConfigTime();
    bool stayedOpen = false;
    OnModal("PwdForm", [&](QWidget* form) {
        TAdvGrid* grid = Grid(form);
        // Four rows are the heading and three entries. Entry 1 stays valid, entry 2 has a password
        // without an address and entry 3 is valid again, so the fault must be found in the middle.
        grid->SetRowCount(4);
        grid->SetCellText(1, 2, "");
        grid->SetCellText(2, 2, "x");
        grid->SetCellText(1, 3, "2:5020/3");
        grid->SetCellText(2, 3, "y");
        Click(form, "bOK");
        stayedOpen = form->isVisible();
        EXPECT_EQ(grid->Row(), 2);
        // The refused OK leaves the dialog running, so it has to be cancelled for
        // ConfigureNodePasswords to return, with false.
        Click(form, "bCancel");
    });
    EXPECT_FALSE(ConfigureNodePasswords());
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(Ui.Notices.empty());
    EXPECT_EQ(Ui.Notices.back(), "Empty FTN address, line 2");
    EXPECT_EQ(ConfigTime(), before);
    EXPECT_EQ(Password({2, 5020, 1, 0}), "secret");
}

TEST_F(NodePasswords, OneEmptyRowStoresAnEmptyList) {
    // A row with both cells empty counts as no entry, unlike a row with a password but no address,
    // which is refused.
    OnModal("PwdForm", [](QWidget* form) {
        Grid(form)->SetCellText(1, 1, "");
        Grid(form)->SetCellText(2, 1, "");
        Click(form, "bOK");
    });
    EXPECT_TRUE(ConfigureNodePasswords());
    Reload();
    TCfgLock lock;
    EXPECT_EQ(Cfg().Passwords->Count(), 0);
}

TEST_F(NodePasswords, SortPutsTheLowerAddressFirst) {
    TPwdForm form;
    TAdvGrid* grid = Grid(&form);
    // Net 5020 is put above net 50 in the same zone, so sorting has to swap the rows. The password
    // "other" must move along with its address, while the numbers in column 0 still run from the
    // top.
    grid->SetCellText(1, 1, "2:5020/100");
    grid->SetRowCount(3);
    grid->SetCellText(1, 2, "2:50/1");
    grid->SetCellText(2, 2, "other");
    Click(&form, "bSort");
    EXPECT_EQ(grid->GetCellText(1, 1), "2:50/1");
    EXPECT_EQ(grid->GetCellText(2, 1), "other");
    EXPECT_EQ(grid->GetCellText(1, 2), "2:5020/100");
    EXPECT_EQ(TrimBlanks(grid->GetCellText(0, 2)), "2");
}

// The table holds passwords in clear: its export is its owner's alone, and reads back as it was.
TEST_F(NodePasswords, TheExportedTableIsPrivateAndImportsBackToTheSameCells) {
    TPwdForm form;
    TAdvGrid* grid = Grid(&form);
    // The text contains the column separator and the escape sign itself. On export "%" becomes
    // "%25" and "|" becomes "%7C", so the bar left in the line can only be the one between the
    // columns.
    grid->SetCellText(1, 1, "50%|x");
    grid->SetCellText(2, 1, "y");
    const std::string file = Temp / "passwords.txt";
    std::string error;
    ASSERT_TRUE(grid->ExportTableToFile(file, error)) << error;
    std::string bytes;
    ASSERT_EQ(plat::ReadWholeFile(file, bytes), plat::WholeFileStatus::Read);
    EXPECT_EQ(bytes, "50%25%7Cx|y\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
    // write and gives nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    TPwdForm other;
    TAdvGrid* copy = Grid(&other);
    // A new form is filled from the configuration, so its row is emptied first; the cells compared
    // below can then come only from the file.
    copy->SetCellText(1, 1, "");
    copy->SetCellText(2, 1, "");
    TTableFileError readError;
    ASSERT_TRUE(copy->ImportTableFromFile(file, readError)) << TableFileErrorText(readError);
    EXPECT_EQ(copy->RowCount(), 2);
    EXPECT_EQ(copy->GetCellText(1, 1), "50%|x");
    EXPECT_EQ(copy->GetCellText(2, 1), "y");
}

class NewPassword : public DialupTest {};

TEST_F(NewPassword, BothFieldsMustMatchAndHoldSixCharacters) {
    struct Case {
        const char* password;
        const char* confirmation;
        int32_t refusal; // 0: accepted
    };
    // The limit lies between "short" with five characters and "sixsix" with six. The last password
    // has six characters of two UTF-8 bytes each and must be accepted as well. The unequal pair is
    // long enough, so only the mismatch can refuse it.
    const Case cases[] = {
        {"secret1", "secret2", LngNewPasswordNotConfirmed},
        {"short", "short", LngNewPasswordTooShort},
        {"", "", LngNewPasswordTooShort},
        {"sixsix", "sixsix", 0},
        {"\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c",
         "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        Ui.Notices.clear();
        TCfgKey key{};
        TNewPwdInputForm form(key, "Caption", true, 2040);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Caption");
        EXPECT_FALSE(Part<QWidget>(&form, "iKelvoLogo")->isVisible());
        auto* password = Part<QLineEdit>(&form, "eNewPassword");
        auto* confirm = Part<QLineEdit>(&form, "eConfirm");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        password->setText(QString::fromUtf8(c.password));
        confirm->setText(QString::fromUtf8(c.confirmation));
        Click(&form, "bOK");
        // Both fields are emptied whether the password is accepted or refused, so no typed
        // password stays in the form.
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_TRUE(confirm->text().isEmpty());
        if (c.refusal) {
            EXPECT_TRUE(form.isVisible());
            ASSERT_EQ(Ui.Notices.size(), 1u);
            EXPECT_EQ(Ui.Notices[0], LngStr(c.refusal));
            // A refusal must leave the caller's key as it was, here still all zero.
            EXPECT_EQ(key, TCfgKey{});
        } else {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(Ui.Notices.empty());
            TCfgKey expected{};
            // The expected key is derived from the UTF-8 bytes of the case, so this also checks
            // that the text comes through the Qt field unchanged.
            MasterKeyFromPassword(c.password, expected);
            EXPECT_EQ(key, expected);
        }
    }
}

TEST_F(NewPassword, CancelLeavesTheKeyAlone) {
    TCfgKey key{};
    // A nonzero byte marks the key, so that clearing it would be noticed as well as replacing it.
    key[0] = 7;
    OnModal("NewPwdInputForm", [](QWidget* form) {
        // The password would be accepted by OK, so only Cancel can be the reason that the key
        // stays.
        Part<QLineEdit>(form, "eNewPassword")->setText("sixsix");
        Part<QLineEdit>(form, "eConfirm")->setText("sixsix");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InputNewPassword(key, "Caption", false, 2050));
    TCfgKey expected{};
    expected[0] = 7;
    EXPECT_EQ(key, expected);
}

} // namespace
