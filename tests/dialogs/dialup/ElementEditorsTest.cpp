#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include "config/store/CfgStore.h"
#include "dialogs/dialup/LineBits.h"
#include "dialogs/dialup/ModemCfg.h"
#include "dialogs/dialup/PortCfg.h"
#include "dialogs/dialup/RestrictCfg.h"
#include "dialogs/dialup/StationTpl.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"

namespace {

using ElementEditors = DialupTest;

// Picks the button by its position among the group's radio buttons. The index must exist:
// QList::value gives a null pointer past the end, and that pointer is dereferenced at once.
void CheckRadio(QWidget* form, const char* group, int index) {
    Part<QGroupBox>(form, group)->findChildren<QRadioButton*>().value(index)->setChecked(true);
}

TEST_F(ElementEditors, APortStoresItsSpeedOrTheDefaultAndItsBitsOnlyOnOk) {
    // 99999999999 does not fit into 32 bits and falls back to the default of 115200. The record
    // starts at 19200, so a result of 115200 proves that OK stored the default rather than leaving
    // the old speed.
    const std::pair<const char*, int32_t> speeds[] = {
        {"", 115200}, {"57600", 57600}, {"99999999999", 115200}};
    for (auto [typed, stored] : speeds) {
        SCOPED_TRACE(typed);
        TPortRec port;
        port.Speed = 19200;
        TDeviceConfig form(port);
        Part<QComboBox>(&form, "cbSpeed")->setCurrentText(typed);
        Click(&form, "bOK");
        EXPECT_EQ(port.Speed, stored);
    }
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        TPortRec port;
        TDeviceConfig form(port);
        // The indexes 1, 2 and 2 choose 7 data bits, even parity and 2 stop bits, hence "7E2". OK
        // in this inner editor changes only the label of the port form; the record still says
        // "8N1" until the port form itself is accepted.
        OnModal("LineBitsEditor", [](QWidget* bits) {
            CheckRadio(bits, "rgDataBits", 1);
            CheckRadio(bits, "rgParity", 2);
            CheckRadio(bits, "rgStopBits", 2);
            Click(bits, "bOK");
        });
        Click(&form, "bChange");
        EXPECT_EQ(Part<QLabel>(&form, "lBits")->text(), "7E2");
        EXPECT_EQ(port.CharFormatStr(), "8N1");
        Click(&form, ok ? "bOK" : "bCancel");
        EXPECT_EQ(port.CharFormatStr(), ok ? "7E2" : "8N1");
    }
}

// Covers both sources of the device name. COM2 has a registry entry and shows its value; COM4 has
// none and falls back to the serial device numbered one lower, /dev/ttyS3.
TEST_F(ElementEditors, ThePortSaysWhichDeviceItsComPortIsToday) {
    SetRegistry("COM2", "/dev/ttyUSB7");
    TPortRec port;
    TDeviceConfig form(port);
    auto* box = Part<QComboBox>(&form, "cbPort");
    box->setCurrentIndex(1);
    EXPECT_EQ(Part<QLabel>(&form, "lDevice")->text(), "COM2 is the device /dev/ttyUSB7");
    box->setCurrentIndex(3);
    EXPECT_EQ(Part<QLabel>(&form, "lDevice")->text(), "COM4 is the device /dev/ttyS3");
}

TEST_F(ElementEditors, AChangedModemCommandIsCheckedOnceAnUnchangedOneNever) {
    TModemRec modem;
    modem.SetDefault();
    {
        // The untouched default commands pass without a question, although they are not checked
        // again: only a cell whose text differs from the record is asked about.
        TModemEditor form(modem);
        Click(&form, "bOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_TRUE(Ui.Boxes.empty());
    }
    TModemEditor form(modem);
    auto* commands = Part<TAdvGrid>(&form, "gdCommands");
    commands->SetCellText(1, 1, "ATZ");
    // Answering No leaves the editor open with the grid on the row in question, and the record
    // keeps its default command. The same form is then used for the second try.
    Ui.Answers = {IdNo};
    Click(&form, "bOK");
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_NE(Ui.Boxes[0].Text.find("Init String"), std::string::npos) << Ui.Boxes[0].Text;
    EXPECT_EQ(commands->Row(), 1);
    EXPECT_EQ(modem.Commands->StringAt(0), "^`ATZ|");
    Ui.Answers = {IdYes};
    Click(&form, "bOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Boxes gathers over both tries, so 2 means one question per press of OK: the No is not
    // remembered, and the Yes lets the changed text through.
    EXPECT_EQ(Ui.Boxes.size(), 2u);
    EXPECT_EQ(modem.Commands->StringAt(0), "ATZ");
}

TEST_F(ElementEditors, TheFaxReceiverChoiceSetsTheModemBits) {
    TModemRec modem;
    modem.SetDefault();
    TModemEditor form(modem);
    auto* internalBox = Part<QGroupBox>(&form, "gbInternalFax");
    auto* commandBox = Part<QGroupBox>(&form, "gbFaxCommand");
    EXPECT_TRUE(internalBox->isEnabled());
    EXPECT_EQ(commandBox->title(), "Post-Processor Settings");
    // Choice 0 is the external receiver. It switches off the internal fax settings and gives the
    // command box another title, because the same command field serves as post-processor or as
    // receiver.
    CheckRadio(&form, "rgFaxReceiver", 0);
    EXPECT_FALSE(internalBox->isEnabled());
    EXPECT_EQ(commandBox->title(), "External Receiver Settings");
    Part<QLineEdit>(&form, "ilFaxCommand")->setText("fax-in %1");
    Click(&form, "bOK");
    // The DTE switch is kept whatever receiver was chosen.
    EXPECT_EQ(modem.Options, ModemExtFax | ModemFaxDte19200);
    EXPECT_EQ(modem.ExtFaxCmd, "fax-in %1");
}

TEST_F(ElementEditors, ACellTypedAndOkPressedFromTheKeyboardIsStored) {
    TRestrictionRec scheme;
    scheme.SetDefault();
    OnModal("RestrictCfgForm", [](QWidget* form) {
        // Key events and focus depend on the active window, so the form is made active before the
        // grid gets the focus.
        QApplication::setActiveWindow(form);
        auto* grid = Part<TAdvGrid>(form, "gdRequired");
        grid->setFocus();
        grid->SetCol(1);
        grid->SetRow(1);
        QTest::keyClick(grid, Qt::Key_2);
        if (auto* editor = form->findChild<QLineEdit*>("InplaceEdit")) {
            QTest::keyClicks(editor, ":5020/*");
            // One keystroke has two effects to prove: the cell still being edited is committed,
            // and the dialog is accepted.
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        }
        // A dialog left open would keep EditRestrictionScheme in its modal loop and hang the test,
        // so the failure is recorded and the dialog is rejected.
        if (form->isVisible()) {
            ADD_FAILURE() << "Ctrl+Enter in the cell left the dialog open";
            static_cast<QDialog*>(form)->reject();
        }
    });
    EXPECT_TRUE(EditRestrictionScheme(scheme));
    ASSERT_EQ(scheme.Data->Required->Count(), 1);
    EXPECT_EQ(scheme.Data->Required->StringAt(0), "2:5020/*");
}

TEST_F(ElementEditors, AnInvalidRestrictionKeepsTheSchemeOpenOnItsRow) {
    TRestrictionRec scheme;
    scheme.SetDefault();
    scheme.Data->Required->Add("2:5020/*");
    TRestrictCfgForm form(scheme);
    form.show();
    auto* forbidden = Part<TAdvGrid>(&form, "gdForbidden");
    forbidden->SetRowCount(3);
    forbidden->SetCellText(1, 1, "CM");
    forbidden->SetCellText(1, 2, "10.0.0.1");
    Part<QLineEdit>(&form, "ilName")->setText("Changed");
    Click(&form, "bOK");
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(Part<QTabWidget>(&form, "pcRestrict")->currentIndex(), 1);
    EXPECT_EQ(forbidden->Row(), 2);
    ASSERT_EQ(Ui.Notices.size(), 1u);
    EXPECT_NE(Ui.Notices[0].find("Forbidden"), std::string::npos) << Ui.Notices[0];
    // Storing is all or nothing: neither the valid "CM" nor the new name reaches the scheme when
    // one condition is refused.
    EXPECT_EQ(scheme.Data->Forbidden->Count(), 0);
    EXPECT_NE(scheme.FName, "Changed");
}

TEST_F(ElementEditors, ExplainShowsBothListsInWords) {
    std::string caption;
    std::string shown;
    OnModal("DisplayInfoForm", [&](QWidget* info) {
        caption = info->windowTitle().toStdString();
        shown = Part<QPlainTextEdit>(info, "mInfo")->toPlainText().toStdString();
        Click(info, "bOK");
    });
    TRestrictionRec scheme;
    scheme.FName = "Night";
    // Within one entry the parts are joined by "and", while separate entries are alternatives
    // joined by "or". An address with a wildcard is called a mask, a full one an address.
    scheme.Data->Required->Add("2:5020/1 CM");
    scheme.Data->Required->Add("2:5020/*");
    TRestrictCfgForm form(scheme);
    EXPECT_EQ(form.windowTitle(), "Dialing Restrictions Scheme - Night");
    Click(&form, "bExplain");
    EXPECT_EQ(caption, "Dial-Up Restriction Scheme - Night");
    EXPECT_EQ(shown, "Required conditions:\n\nAddress 2:5020/1 and Flag CM or\nAddress mask 2:5020/*\n\n");
}

TEST_F(ElementEditors, AStationNeedsValidAddressesAndStoresTheBannerSourceForAll) {
    TStationRec station;
    station.SetDefault();
    {
        TFidoTemplateEditor form(station);
        form.show();
        // The first address is valid and the second word is not, so the whole field has to be
        // parsed. The editor is then moved to page 1 to prove that the refusal brings back page 0
        // and the bad row.
        Part<TAdvGrid>(&form, "gdEmsi")->SetCellText(1, 2, "2:5020/1 oops");
        Part<QTabWidget>(&form, "pcTemplate")->setCurrentIndex(1);
        Click(&form, "bOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(Part<QTabWidget>(&form, "pcTemplate")->currentIndex(), 0);
        EXPECT_EQ(Part<TAdvGrid>(&form, "gdEmsi")->Row(), 2);
        EXPECT_EQ(Ui.Notices.size(), 1u);
    }
    UpdateMemVorIni([](TMemVorIni& ini) { ini.ExtBanner = false; });
    // Cancel goes first and both passes use the same station, so anything a cancelled edit leaked
    // into it would show before OK is tried.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        TFidoTemplateEditor form(station);
        Part<TAdvGrid>(&form, "gdEmsi")->SetCellText(1, 2, "2:5020/1 2:5020/1.1");
        auto* fromFile = Part<QCheckBox>(&form, "cbBannerFromFile");
        fromFile->setChecked(true);
        EXPECT_FALSE(Part<QPlainTextEdit>(&form, "mBanner")->isEnabled());
        Services.Files.push_back(Temp / "banner.txt");
        Click(&form, "bBrowse");
        EXPECT_EQ(Part<QLineEdit>(&form, "ilBannerFile")->text().toStdString(), Temp / "banner.txt");
        Click(&form, ok ? "bOK" : "bCancel");
        EXPECT_EQ(MemVorIni()->ExtBanner, ok);
        // Grid row 2 is string 1 of the station's data: the grid's rows count from 1 here, the
        // strings from 0.
        EXPECT_EQ(station.Data->StringAt(1), ok ? "2:5020/1 2:5020/1.1" : "");
        // altcfg.bin is written at once.
        DoneAltConfig();
        ASSERT_TRUE(InitAltConfigDir(AltDir()));
        LoadAltConfig();
        // Guards the read of the shared alternative configuration. It ends with the pass, before
        // the next editor is opened.
        TAltCfgLock lock;
        EXPECT_EQ(AltCfg().Station->FileName, ok ? Temp / "banner.txt" : "");
    }
}

} // namespace
