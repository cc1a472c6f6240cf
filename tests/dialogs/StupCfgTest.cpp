/*
 * Checks the startup dialog by what it writes and just as much by what it leaves unwritten. Line
 * order and flags go to the configuration file, the ODBC switch to a registry file that
 * KELVO_REGISTRY places in the test's directory. The fixture prepares a configuration in memory
 * and saves nothing, so either file existing after OK shows that the dialog wrote it.
 */
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "config/Recs.h"
#include "config/ini/RegSwitches.h"
#include "config/ini/StartupSwitches.h"
#include "dialogs/stupcfg.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedEnv.h"

namespace {

class StartupConfig : public CfgTest {
protected:
    // Temp belongs to the base class and already exists here, and the variable is set before the
    // body runs, so no switch is looked up elsewhere.
    StartupConfig() : registry("KELVO_REGISTRY", (Temp.Path() / "registry.ini").string()) {
        // The switches are shared by the whole program, so they are reset before and after each
        // test.
        StartupSwitches = TRegSwitches{};
        Init();
        TCfgLock lock;
        AfterLoad(Cfg());
        for (const char* name : {"second", "third"}) {
            auto line = std::make_unique<TLineRec>();
            line->SetDefault();
            line->FName = name;
            Cfg().Lines->Add(std::move(line));
        }
        // The added lines need their ids before a dialog opens, because Startup->LineIds refers to
        // lines by id.
        Cfg().Lines->FixIds();
    }
    ~StartupConfig() override { StartupSwitches = TRegSwitches{}; }

    // The id is copied out under the lock, which ends on return, so the tests hold no lock while
    // they work the dialog.
    static int32_t LineId(int index) {
        TCfgLock lock;
        return Cfg().Lines->Element(index)->Id;
    }
    static uint8_t Flags() {
        TCfgLock lock;
        return Cfg().Startup->Flags;
    }
    static void SetFlags(uint8_t flags) {
        TCfgLock lock;
        Cfg().Startup->Flags = flags;
    }
    static void Ok(QWidget* form) { Part<QPushButton>(form, "bOK")->click(); }
    std::string RegistryFile() const { return (Temp.Path() / "registry.ini").string(); }

    ScopedEnv registry;
    TRecordingUi ui;
};

} // namespace

TEST_F(StartupConfig, NoChangeNoSave) {
    TStartupConfigForm form;
    Ok(&form);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));
}

TEST_F(StartupConfig, EveryLineMovedToAutoOpenOpensInTheListOrder) {
    TStartupConfigForm form;
    auto* manual = Part<QListWidget>(&form, "lbManual");
    ASSERT_EQ(manual->count(), 3);
    // Row 2 is moved first and then row 0 until the list is empty, so the auto list becomes third,
    // first, second: the ids of elements 2, 0 and 1.
    manual->setCurrentRow(2);
    Part<QPushButton>(&form, "bToAuto")->click();
    while (manual->count() > 0) {
        // Selected anew in each pass, because the move takes the current row out of the list.
        manual->setCurrentRow(0);
        Part<QPushButton>(&form, "bToAuto")->click();
    }
    EXPECT_EQ(Part<QListWidget>(&form, "lbAuto")->item(0)->text(), "third");
    Ok(&form);
    ASSERT_TRUE(std::filesystem::exists(ConfigFile()));
    const std::vector<int32_t> expected{LineId(2), LineId(0), LineId(1)};
    Reload();
    TCfgLock lock;
    EXPECT_EQ(Cfg().Startup->LineIds, expected);
}

TEST_F(StartupConfig, TheWzBoxIsBitTwoInvertedBothWays) {
    struct Case {
        uint8_t before;
        bool boxShown;
        uint8_t after; // with the box clicked once
    };
    // The box is checked while StartupNoPartialLog is clear. From 0 a click sets the flag; from
    // both flags a click clears it and must leave StartupFastLog as it was.
    const Case cases[] = {{0, true, StartupNoPartialLog},
                          {StartupNoPartialLog | StartupFastLog, false, StartupFastLog}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.before));
        SetFlags(c.before);
        TStartupConfigForm form;
        auto* box = Part<QCheckBox>(&form, "cbLogWZ");
        EXPECT_EQ(box->isChecked(), c.boxShown);
        box->click();
        Ok(&form);
        EXPECT_EQ(Flags(), c.after);
    }
}

TEST_F(StartupConfig, TheOdbcSwitchIsWrittenOnlyWhenItChanged) {
    {
        TStartupConfigForm form;
        // Two clicks bring the box back to its first state, so OK has to compare values and not
        // just note that the box was touched.
        Part<QCheckBox>(&form, "cbOdbcLogging")->click();
        Part<QCheckBox>(&form, "cbOdbcLogging")->click();
        Ok(&form);
    }
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));
    TStartupConfigForm form;
    Part<QCheckBox>(&form, "cbOdbcLogging")->click();
    Ok(&form);
    // The fallback is false, so true can come only from a stored value.
    EXPECT_TRUE(GetRegBool(RegSwitch::OdbcLogging, false));
    EXPECT_TRUE(StartupSwitches.OdbcLogging);
    // The switch lives in the registry file, so changing it alone must not save the configuration.
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(StartupConfig, CancelChangesNothing) {
    TStartupConfigForm form;
    Part<QCheckBox>(&form, "cbRunDaemon")->click();
    Part<QCheckBox>(&form, "cbOdbcLogging")->click();
    Part<QPushButton>(&form, "bCancel")->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // StartupFastLog is what the fixture's configuration starts with, so the click on cbRunDaemon
    // has left no trace.
    EXPECT_EQ(Flags(), StartupFastLog);
    EXPECT_FALSE(std::filesystem::exists(RegistryFile()));
}
