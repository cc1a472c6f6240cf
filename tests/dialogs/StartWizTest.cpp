/*
 * Walks the first-run wizard through its pages and follows the answers into the configuration. The
 * fixture shows the form with a valid station; a test changes choices and presses bNext, and the
 * press made while its caption is LngWizardDone checks the boxes and fills StartWizAnswers.
 * AfterLoad then turns these shared answers into records of a new configuration, which is saved
 * and read back, so the later checks see what survived the file.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <fstream>

#include "config/Recs.h"
#include "core/text/xText.h"
#include "dialogs/StartWiz.h"
#include "resources/LngIds.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/dialogs/DialogsTestEnv.h"
#include "tests/support/RecordingUi.h"

namespace {

class StartWiz : public CfgTest {
protected:
    // Each test starts from a station page that passes the checks, so a refusal comes from what
    // the test itself changed.
    StartWiz() {
        form.show();
        SetText("eStationName", "Test Point");
        SetText("eAddress", "2:5020/9999");
        SetText("eSysop", "Vasily Pupkin");
    }
    // Some tests switch the interface language, which is shared by the whole program, so it is set
    // back for the tests that follow.
    ~StartWiz() override { SetLanguage(0); }

    void SetText(const char* name, const std::string& text) {
        Part<QLineEdit>(&form, name)->setText(QString::fromStdString(text));
    }
    void Next() { Part<QPushButton>(&form, "bNext")->click(); }
    QString NextText() { return Part<QPushButton>(&form, "bNext")->text(); }
    // The configuration built from the answers, written and read back.
    void BuildAndReload() {
        // The answers must still be set when AfterLoad runs, because the new records are built
        // from them.
        Init();
        {
            TCfgLock lock;
            AfterLoad(Cfg());
        }
        ASSERT_TRUE(SaveConfig());
        // Cleared before the reload, so that the configuration read back cannot be filled from the
        // answers a second time.
        StartWizAnswers.reset();
        Reload();
    }

    TRecordingUi ui;
    TStandInDlgServices services;
    TStartWizzardForm form;
};

} // namespace

TEST(StartWizLanguage, RussianOnlyForARussianLocale) {
    EXPECT_EQ(LanguageOfLocale("ru_RU"), 1);
    // The language part decides and not the country: ru_UA gives 1 just as ru_RU does.
    EXPECT_EQ(LanguageOfLocale("ru_UA"), 1);
    EXPECT_EQ(LanguageOfLocale("en_US"), 0);
    EXPECT_EQ(LanguageOfLocale("C"), 0);
    EXPECT_EQ(LanguageOfLocale("de_DE"), 0);
}

TEST_F(StartWiz, PhonePrefixesOfLettersAreRefusedEmptyAndDashAccepted) {
    struct Case {
        std::string area, local, longDistance;
        const char* badEdit; // nullptr: accepted
        std::string badText;
    };
    // Each refused case has one bad box, so the notice and the focus can be tied to it.
    const Case cases[] = {
        {"", "", "", nullptr, ""},
        {"-", "-", "-", nullptr, ""},
        {"095", "9", "8", nullptr, ""},
        {"abc", "", "", "eAreaCode", "abc"},
        {"095", "9x", "", "eLocalPrefix", "9x"},
        {"095", "9", "dial", "eLongPrefix", "dial"},
    };
    // This press turns the page. The presses in the loop are made on the last page, as the caption
    // check confirms, and so submit the answers.
    Next();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area + "|" + c.local + "|" + c.longDistance);
        ui.Notices.clear();
        // Accepted cases come first, and their answers must not be taken for those of a refused
        // case.
        StartWizAnswers.reset();
        SetText("eAreaCode", c.area);
        SetText("eLocalPrefix", c.local);
        SetText("eLongPrefix", c.longDistance);
        ASSERT_EQ(NextText().toStdString(), LngStr(LngWizardDone));
        Next();
        if (!c.badEdit) {
            EXPECT_TRUE(ui.Notices.empty());
            EXPECT_EQ(form.result(), QDialog::Accepted);
            ASSERT_TRUE(StartWizAnswers && StartWizAnswers->DialProps);
            EXPECT_EQ(StartWizAnswers->DialProps->AreaCode, c.area);
            // Takes back the accepted result, so that the next case has to earn its own.
            form.setResult(0);
            continue;
        }
        EXPECT_FALSE(StartWizAnswers);
        ASSERT_EQ(ui.Notices.size(), 1u);
        EXPECT_EQ(ui.Notices[0], FormatLng(LngBadPhonePrefix, c.badText));
        EXPECT_EQ(Part<QTabWidget>(&form, "pcWizard")->currentIndex(), 1);
        // focusWidget gives the child that last received the focus within the form, so the check
        // needs no active window and works even after an accepted case has closed the form.
        EXPECT_EQ(form.focusWidget(), Part<QLineEdit>(&form, c.badEdit));
    }
}

TEST_F(StartWiz, OnlyTcpIpBuildsTheDaemonStartWithTheDefaultPort) {
    // Both connection boxes start out checked. Without dial-up the first page is also the last, so
    // bNext submits at once.
    Part<QCheckBox>(&form, "cbDialup")->click();
    EXPECT_EQ(NextText().toStdString(), LngStr(LngWizardDone));
    Next();
    ASSERT_TRUE(StartWizAnswers);
    EXPECT_TRUE(StartWizAnswers->TcpIp);
    EXPECT_FALSE(StartWizAnswers->DialProps);
    BuildAndReload();
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    EXPECT_TRUE(cfg.Startup->Flags & StartupRunDaemon);
    // No port was chosen here, so this is the wizard's default: indexes count from 0, and 1 is
    // COM2.
    EXPECT_EQ(cfg.Ports->At<TPortRec>(0)->PortIndex, 1);
    const TStationDataColl& station = *cfg.Stations->At<TStationRec>(0)->Data;
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Name)), "Test Point");
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Addrs)), "2:5020/9999");
    EXPECT_EQ(station.StringAt(int64_t(TStationField::Sysop)), "Vasily Pupkin");
    // The address goes to two places, the station record and the TCP/IP data.
    EXPECT_EQ(cfg.IPData->Data->StringAt(int64_t(TStationField::Addrs)), "2:5020/9999");
}

TEST_F(StartWiz, ToneDialOnCom4WithAreaCodeGoesIntoPortTranslationAndRestriction) {
    Part<QCheckBox>(&form, "cbTcpIp")->click();
    Next();
    SetText("eAreaCode", " 095 ");
    Part<QRadioButton>(&form, "rbTone")->click();
    // Index 3 is COM4, and the port record below keeps the same number.
    Part<QComboBox>(&form, "cbComPort")->setCurrentIndex(3);
    Next();
    ASSERT_TRUE(StartWizAnswers && StartWizAnswers->DialProps);
    EXPECT_FALSE(StartWizAnswers->TcpIp);
    EXPECT_TRUE(StartWizAnswers->DialProps->ToneDial);
    BuildAndReload();
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    EXPECT_FALSE(cfg.Startup->Flags & StartupRunDaemon);
    EXPECT_EQ(cfg.Ports->At<TPortRec>(0)->PortIndex, 3);
    // The blanks around the code are dropped and a dash is added: " 095 " becomes "095-", both as
    // a phone prefix and as a required entry of the restriction.
    EXPECT_EQ(cfg.NodelistData->PhonePrefixes->StringAt(0), "095-");
    EXPECT_EQ(cfg.Restricts->At<TRestrictionRec>(0)->Data->Required->StringAt(0), "095-");
}

TEST_F(StartWiz, TheStationNeedsAValidAddress) {
    Part<QCheckBox>(&form, "cbDialup")->click();
    // An empty box, an address without its node number and plain words are each refused with one
    // notice and the focus back in the box.
    for (const char* address : {"", "2:5020", "not an address"}) {
        SCOPED_TRACE(address);
        ui.Notices.clear();
        SetText("eAddress", address);
        Next();
        EXPECT_FALSE(StartWizAnswers);
        EXPECT_EQ(ui.Notices.size(), 1u);
        EXPECT_EQ(form.focusWidget(), Part<QLineEdit>(&form, "eAddress"));
    }
}

TEST_F(StartWiz, PagesAndButtonsFollowTheDialupChoice) {
    auto* previous = Part<QPushButton>(&form, "bPrevious");
    const QString nextCaption = NextText();
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_NE(NextText().toStdString(), LngStr(LngWizardDone));
    EXPECT_EQ(form.windowTitle(), Part<QTabWidget>(&form, "pcWizard")->tabText(0));
    Next();
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_EQ(NextText().toStdString(), LngStr(LngWizardDone));
    EXPECT_EQ(form.windowTitle(), Part<QTabWidget>(&form, "pcWizard")->tabText(1));
    // Going back must also undo the caption, since bNext no longer finishes the wizard from the
    // first page.
    previous->click();
    EXPECT_EQ(NextText(), nextCaption);
    EXPECT_EQ(Part<QComboBox>(&form, "cbComPort")->currentText(), "COM2");
    EXPECT_TRUE(Part<QRadioButton>(&form, "rbPulse")->isChecked());
}

TEST_F(StartWiz, TheLanguageChoiceTranslatesTheWizardAndIsKept) {
    Init();
    Part<QComboBox>(&form, "cbWizLanguage")->setCurrentIndex(1);
    EXPECT_EQ(Part<QPushButton>(&form, "bCancel")->text(), QString::fromUtf8("Отмена"));
    // Cancel gives no answers but does not take back the language, which is already stored.
    Part<QPushButton>(&form, "bCancel")->click();
    EXPECT_FALSE(StartWizAnswers);
    EXPECT_EQ(GetIniLanguage(), 1);
}

// The nodes with their passwords and the demand for CRAM-MD5, and binkd's listening port as the
// daemon's BinkP port.
TEST_F(StartWiz, NodesImportedFromABinkdCfgLandInPasswordsAndOverrides) {
    const std::string file = Temp.Path() / "binkd.cfg";
    // The lines cover a quoted name, a comment after a value, a dash in place of a password, and a
    // list of hosts of which one has its own port.
    std::ofstream(file) << "address 2:5020/1234@fidonet\nsysname \"Binkd Station\"\nlocation Moscow # "
                           "city\niport 24600\nnode 2:5020/1 bnk.example.net secret1\n"
                           "node 2:5020/2 192.0.2.7 -\n"
                           "node 2:5020/3 -md h1.example;h2.example:24601;* secret3\n";
    services.Files.push_back(file);
    // No source is clicked, so OK takes the one checked at the start, rbBinkD.
    OnNextModal([](QWidget* chooser) { Part<QPushButton>(chooser, "bOK")->click(); });
    Part<QPushButton>(&form, "bImport")->click();
    ASSERT_EQ(ui.Notices.size(), 1u);
    // The three node lines are counted once each, although they give both passwords and overrides.
    EXPECT_EQ(ui.Notices[0], FormatLng(LngItemsImported, int64_t(3)));
    // The station's own statements fill only what the user left empty.
    EXPECT_EQ(Part<QLineEdit>(&form, "eAddress")->text(), "2:5020/9999");
    EXPECT_EQ(Part<QLineEdit>(&form, "eStationName")->text(), "Test Point");
    EXPECT_EQ(Part<QLineEdit>(&form, "eLocation")->text(), "Moscow");
    Part<QCheckBox>(&form, "cbDialup")->click();
    Next();
    BuildAndReload();
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    // Node 2:5020/2 has a dash for its password and gets no password record, yet it still gets an
    // override: two records here, three below.
    ASSERT_EQ(cfg.Passwords->Count(), 2);
    EXPECT_EQ(cfg.Passwords->Rec(0)->Password, "secret1");
    EXPECT_EQ(cfg.Passwords->GetPassword({2, 5020, 3, 0}), "secret3");
    ASSERT_EQ(cfg.IPNodeOvrs->Count(), 3);
    // A host name is put in quotes, a numeric address is not.
    EXPECT_EQ(cfg.IPNodeOvrs->Rec(0)->Ovr, "\"bnk.example.net\",CM,BND");
    EXPECT_EQ(cfg.IPNodeOvrs->Rec(1)->Ovr, "192.0.2.7,CM,BND");
    // The two hosts become two entries with a space between them; 24601 stays with its host, "*"
    // adds no entry, and -md shows up as CRAM on both.
    EXPECT_EQ(cfg.IPNodeOvrs->Rec(2)->Ovr, "\"h1.example\",CM,BND,CRAM \"h2.example\":24601,CM,BND,CRAM");
    EXPECT_EQ(cfg.IPData->Ports->StringAt(2), "24600");
}

// A label without a buddy prints its "&" instead of underlining the key ("COM &Port").
TEST_F(StartWiz, EveryLabelWithAKeyLeadsToItsBox) {
    // The key marks are part of the translated texts, so each language has to be checked.
    for (int language : {0, 1}) {
        Part<QComboBox>(&form, "cbWizLanguage")->setCurrentIndex(language);
        for (QLabel* label : form.findChildren<QLabel*>()) {
            // A doubled "&&" is a literal ampersand in Qt and marks no key, so it is taken out of
            // the copy before looking for a single one.
            const QString text = label->text().replace("&&", "");
            if (text.contains('&')) {
                EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString();
            }
        }
    }
}

TEST_F(StartWiz, AnImportOfOnlyTheStationSaysNoItemCount) {
    const std::string file = Temp.Path() / "binkd.cfg";
    // There are no node lines, so there is nothing to count, but the location must still reach its
    // empty box.
    std::ofstream(file) << "address 2:5020/1234@fidonet\nlocation Moscow\n";
    services.Files.push_back(file);
    OnNextModal([](QWidget* chooser) { Part<QPushButton>(chooser, "bOK")->click(); });
    Part<QPushButton>(&form, "bImport")->click();
    EXPECT_EQ(Part<QLineEdit>(&form, "eLocation")->text(), "Moscow");
    // The streamed part is evaluated only when the check fails, which means that a notice exists
    // and index 0 is valid.
    EXPECT_TRUE(ui.Notices.empty()) << ui.Notices[0];
}
