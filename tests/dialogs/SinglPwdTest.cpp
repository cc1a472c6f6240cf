#include <QLineEdit>
#include <QPushButton>

#include "config/Recs.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgUi.h"
#include "core/crypto/xDES.h"
#include "core/text/xText.h"
#include "dialogs/SinglPwd.h"
#include "resources/LngIds.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"

namespace {

TCfgKey KeyOf(const std::string& password) {
    TCfgKey key{};
    MasterKeyFromPassword(password, key);
    return key;
}

uint16_t CheckWordOf(const std::string& password) {
    TCfgKey key = KeyOf(password);
    return DesCheckWord(key.data(), CfgKeySize);
}

class MasterPassword : public CfgTest {
protected:
    // Failures left in the gate by one test would make early answers in the next one wait, so it
    // is reset on both sides.
    MasterPassword() { MasterLoginGate().Reset(); }
    ~MasterPassword() override { MasterLoginGate().Reset(); }

    // Types the password into the prompt and presses "Log in".
    static void LogIn(QWidget* form, const std::string& password) {
        Part<QLineEdit>(form, "ePassword")->setText(QString::fromStdString(password));
        Part<QPushButton>(form, "bLogIn")->click();
    }

    TRecordingUi ui;
    TStandInDlgServices services;
};

} // namespace

TEST_F(MasterPassword, TheRightPasswordGivesItsKeyAndLeavesNothingInTheEdit) {
    TCfgKey key{};
    TSinglePasswordForm form(CheckWordOf("Secret"), &key);
    form.show();
    EXPECT_EQ(Part<QLineEdit>(&form, "ePassword")->echoMode(), QLineEdit::Password);
    LogIn(&form, "Secret");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The key was all zero before, so this shows that the form filled it through the pointer.
    EXPECT_EQ(key, KeyOf("Secret"));
    EXPECT_TRUE(Part<QLineEdit>(&form, "ePassword")->text().isEmpty());
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(MasterPassword, FromTheFifthFailureOnEachAnswerWaitsTenSeconds) {
    TCfgKey key{};
    TSinglePasswordForm form(CheckWordOf("Secret"), &key);
    form.show();
    // The empty password counts as wrong, and so does the right one in another case.
    const char* wrong[] = {"", "secret", "SECRET", "Secre", "x", "y"};
    for (size_t i = 0; i < std::size(wrong); ++i) {
        SCOPED_TRACE(i + 1);
        const auto before = services.now;
        LogIn(&form, wrong[i]);
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(ui.Boxes.size(), i + 1);
        EXPECT_EQ(ui.Boxes.back().Text, LngStr(LngLogonRefused));
        EXPECT_EQ(ui.Boxes.back().Caption, LngStr(LngLogonMessage));
        // Indexes 0 to 3 are the first four failures and cost no time; 4 and 5, the fifth and
        // sixth, each move the clock by ten seconds.
        EXPECT_EQ(services.now - before, i < 4 ? std::chrono::seconds(0) : std::chrono::seconds(10));
        EXPECT_TRUE(Part<QLineEdit>(&form, "ePassword")->text().isEmpty());
    }
    EXPECT_EQ(services.Waits.size(), 2u);
    EXPECT_EQ(key, TCfgKey{});
}

TEST_F(MasterPassword, APromptOpenedAgainAtOnceStillWaits) {
    // Five forms take one wrong answer each. The single wait belongs to the fifth, so the count is
    // carried over from form to form.
    for (int i = 0; i < 5; ++i) {
        // The key pointer may be null when no key is wanted; the answer is still judged.
        TSinglePasswordForm form(CheckWordOf("Secret"), nullptr);
        LogIn(&form, "wrong");
    }
    ASSERT_EQ(services.Waits.size(), 1u);
    TSinglePasswordForm again(CheckWordOf("Secret"), nullptr);
    const auto before = services.now;
    LogIn(&again, "wrong");
    EXPECT_EQ(services.now - before, std::chrono::seconds(10));
    LogIn(&again, "Secret");
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The right answer sets the count back to zero, so earlier failures do not weigh on the next
    // login.
    EXPECT_EQ(MasterLoginGate().Failures(), 0);
}

TEST_F(MasterPassword, AnEncipheredConfigOpensWithTheRightPasswordOnly) {
    Init();
    {
        TCfgLock lock;
        AfterLoad(Cfg());
        // With a key set, the file is saved enciphered, and loading it later has to ask for the
        // password.
        Cfg().SetKey(KeyOf("Secret").data());
        Cfg().Stations->At<TStationRec>(0)->FName = "Enciphered station";
    }
    ASSERT_TRUE(SaveConfig());
    // Kept to show, byte for byte, that a load given up by the user does not rewrite the file.
    const std::vector<uint8_t> stored = ReadBytes(ConfigFile());
    auto prompt = [](uint16_t checkWord, int refusedKeys, TCfgKey& key) {
        if (refusedKeys > 0) RefuseMasterPassword();
        return AskMasterPassword(&key, checkWord);
    };
    SetCfgUi({.AskMasterPassword = prompt, .RunStartWizard = {}});

    // A wrong password keeps the prompt open; Exit then gives up and leaves the file alone.
    OnNextModal([](QWidget* form) {
        LogIn(form, "wrong");
        Part<QPushButton>(form, "bExit")->click();
    });
    // Drops the configuration in memory, so the station and key checked at the end must come from
    // the file.
    DoneConfig();
    Init();
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ReadBytes(ConfigFile()), stored);

    // Each OnNextModal serves one dialog, so it is armed again for the reload. Both answers go to
    // the same prompt, which stays open after the first.
    OnNextModal([](QWidget* form) {
        LogIn(form, "Wrong");
        LogIn(form, "Secret");
    });
    Reload();
    TCfgLock lock;
    EXPECT_EQ(Cfg().Stations->At<TStationRec>(0)->FName, "Enciphered station");
    EXPECT_TRUE(Cfg().HasKey());
}
