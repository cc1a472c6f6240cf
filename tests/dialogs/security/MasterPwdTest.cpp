/*
 * Runs the set up, change and remove commands for the master password and checks their effect on
 * the key in memory and on the bytes of the config file. A station name serves as the probe: it
 * can be found in the file while that is plain and not once it is enciphered. Answers to the
 * question, the password prompt and the new password form are registered before a command runs.
 * Restart reloads the file through the real prompt, which shows whether the saved key can be
 * recovered from the password. The login gate and ExitRequested outlive a test, so the fixture
 * resets them on both sides.
 */
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "config/store/CfgCipher.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/base/Messages.h"
#include "core/crypto/xDES.h"
#include "dialogs/SinglPwd.h"
#include "dialogs/security/MasterPwd.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"

namespace {

const std::string StationName = "Quiet Harbour Station";

// A station whose name config.bin shows as long as it is stored plain.
class MasterPasswordCommands : public DialupTest {
protected:
    // The name is saved here, so each test starts from a plain file that contains it. The
    // configuration lock is confined to its block and released before the save.
    MasterPasswordCommands() {
        MasterLoginGate().Reset();
        ExitRequested = false;
        {
            TCfgLock lock;
            Cfg().Stations->At<TStationRec>(0)->Data->SetStringAt(int64_t(TStationField::Name), StationName);
        }
        EXPECT_TRUE(SaveConfig());
    }
    ~MasterPasswordCommands() override {
        MasterLoginGate().Reset();
        ExitRequested = false;
    }

    // Searches the raw bytes without parsing the file, so the answer does not depend on the
    // configuration code under test.
    bool FileShowsTheName() const {
        const std::vector<uint8_t> bytes = ReadBytes(ConfigFile());
        return std::search(bytes.begin(), bytes.end(), StationName.begin(), StationName.end()) != bytes.end();
    }
    static void NewPassword(const char* password) {
        OnModal("NewPwdInputForm", [password](QWidget* form) {
            Part<QLineEdit>(form, "eNewPassword")->setText(password);
            Part<QLineEdit>(form, "eConfirm")->setText(password);
            Click(form, "bOK");
        });
    }
    // Answers the master-password prompt with each password in turn; "" as the last one: Exit.
    static void Prompted(std::vector<std::string> passwords) {
        // The list is captured by value because the handler runs later, when this function's
        // parameter is gone.
        OnModal("SinglePasswordForm", [passwords](QWidget* form) {
            for (const std::string& password : passwords) {
                // An empty entry leaves by Exit and ends the handler, so anything after it would
                // not be typed.
                if (password.empty()) {
                    Click(form, "bExit");
                    return;
                }
                Part<QLineEdit>(form, "ePassword")->setText(QString::fromStdString(password));
                Click(form, "bLogIn");
            }
        });
    }
    static TCfgKey KeyOf(const std::string& password) {
        TCfgKey key{};
        MasterKeyFromPassword(password, key);
        return key;
    }
    static TCfgKey CurrentKey() {
        TCfgLock lock;
        return Cfg().Key;
    }
    bool Told(int32_t text) const {
        return std::find(Ui.Notices.begin(), Ui.Notices.end(), LngStr(text)) != Ui.Notices.end();
    }
    // A new run of the program: the configuration loaded from the file through the real prompt.
    void Restart() {
        // The loader passes the check word and the number of keys refused so far. Every call after
        // the first reports the refusal before it asks again, which is how wrong answers come to
        // be counted towards the wait.
        SetCfgUi({.AskMasterPassword =
                      [](uint16_t checkWord, int refusedKeys, TCfgKey& key) {
                          if (refusedKeys > 0) RefuseMasterPassword();
                          return AskMasterPassword(&key, checkWord);
                      },
                  .RunStartWizard = {}});
        Reload();
    }
};

TEST_F(MasterPasswordCommands, SetUpEnciphersTheFileARestartAsksAndRemoveMakesItPlainAgain) {
    ASSERT_TRUE(FileShowsTheName());
    Ui.Answers = {IdYes};
    NewPassword("harbour7");
    MasterPasswordSetUpCommand();
    ASSERT_FALSE(Ui.Boxes.empty());
    EXPECT_EQ(Ui.Boxes[0].Caption, LngStr(LngSetUpMasterPasswordCaption));
    EXPECT_EQ(Ui.Boxes[0].HelpContext, 2050u);
    EXPECT_TRUE(Told(LngMasterPasswordSet));
    EXPECT_EQ(CurrentKey(), KeyOf("harbour7"));
    EXPECT_FALSE(FileShowsTheName());

    // The fifth wrong answer is given only after the wait; the right one then opens the file.
    Prompted({"w1", "w2", "w3", "w4", "w5", "harbour7"});
    Restart();
    // The whole list is compared: five wrong passwords must lead to exactly one wait of ten
    // seconds, with none for the earlier ones.
    EXPECT_EQ(Services.Waits, (std::vector<TStandInDlgServices::Clock::duration>{std::chrono::seconds(10)}));
    {
        TCfgLock lock;
        EXPECT_EQ(Cfg().Stations->At<TStationRec>(0)->Data->StringAt(int64_t(TStationField::Name)),
                  StationName);
        // The stored check word has to match the one computed from the key, as the prompt is given
        // a check word to judge a password by.
        EXPECT_EQ(Cfg().KeyCheck, DesCheckWord(KeyOf("harbour7").data(), CfgKeySize));
    }

    Ui.Answers = {IdYes};
    Prompted({"harbour7"});
    MasterPasswordRemoveCommand();
    EXPECT_TRUE(Told(LngMasterPasswordRemoved));
    EXPECT_FALSE(MasterPasswordSet());
    EXPECT_TRUE(FileShowsTheName());
    EXPECT_FALSE(ExitRequested.load());
}

TEST_F(MasterPasswordCommands, ChangeTakesTheCurrentPasswordFirst) {
    {
        // Setting the key directly and saving gives an enciphered file without going through the
        // set up command.
        TCfgLock lock;
        Cfg().SetKey(KeyOf("harbour7").data());
    }
    ASSERT_TRUE(SaveConfig());
    Ui.Answers = {IdYes};
    Prompted({"harbour7"});
    NewPassword("lighthouse");
    MasterPasswordChangeCommand();
    EXPECT_TRUE(Told(LngMasterPasswordChanged));
    EXPECT_EQ(CurrentKey(), KeyOf("lighthouse"));
    // The prompt is answered with the new password alone, so the restart succeeds only if the file
    // was saved under the new key.
    Prompted({"lighthouse"});
    Restart();
    EXPECT_EQ(CurrentKey(), KeyOf("lighthouse"));
}

// Without the current password nothing changes and the program closes.
TEST_F(MasterPasswordCommands, AGivenUpPromptClosesTheProgramAndKeepsTheKey) {
    {
        TCfgLock lock;
        Cfg().SetKey(KeyOf("harbour7").data());
    }
    ASSERT_TRUE(SaveConfig());
    const std::vector<uint8_t> stored = ReadBytes(ConfigFile());
    // Default arguments are lost when calling through a function pointer, so the loop passes
    // nullptr where the other tests pass nothing.
    for (auto command : {MasterPasswordChangeCommand, MasterPasswordRemoveCommand}) {
        // The flag is cleared for each command, otherwise the first one would leave it set and the
        // second would pass without closing anything.
        ExitRequested = false;
        Ui.Answers = {IdYes};
        Prompted({"wrong", ""});
        command(nullptr);
        EXPECT_TRUE(ExitRequested.load());
        EXPECT_EQ(CurrentKey(), KeyOf("harbour7"));
        // Comparing all bytes also catches a save that keeps the key but rewrites the file.
        EXPECT_EQ(ReadBytes(ConfigFile()), stored);
    }
}

TEST_F(MasterPasswordCommands, NoAtTheQuestionDoesNothing) {
    // No password form is prepared, since the command has to stop at the question.
    Ui.Answers = {IdNo};
    MasterPasswordSetUpCommand();
    EXPECT_FALSE(MasterPasswordSet());
    EXPECT_TRUE(FileShowsTheName());
}

} // namespace
