// The TCP/IP daemon's dialog on a station of the defaults: the checks of OK in their order, what
// OK stores and saves, the restart notice while the daemon runs, and the tab buttons.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

#include "config/records/CfgContainer.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/threads/Ticks.h"
#include "dialogs/daemon/IpCfg.h"
#include "engine/Mailer.h"
#include "engine/events/ActiveEvents.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "tests/support/LoopbackTcp.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace {

// A grid row is one more than the index of its string in the configuration: row 3 of gdPorts is
// read back below as Ports->StringAt(2).
constexpr int BinkpRow = 3;
// By the same shift, row 2 of gdStation is read back as Data->StringAt(1).
constexpr int AddressRow = 2;

// The helpers that take a QWidget work both on a form built by a test and on the one handed to a
// modal handler.
class IpDaemonConfig : public DialupTest {
protected:
    static TAdvGrid* Grid(QWidget* form, const char* name) { return Part<TAdvGrid>(form, name); }
    static int Tab(QWidget* form) { return Part<QTabWidget>(form, "pcIP")->currentIndex(); }
    // OK that leaves the dialog open fails the test and cancels, so that the opener returns.
    static void OkOrGiveUp(QWidget* form) {
        Click(form, "bOK");
        if (form->isVisible()) {
            ADD_FAILURE() << "OK was refused";
            Click(form, "bCancel");
        }
    }
    // Asks isHidden and not isVisible, so that the answer is about the button itself and does not
    // depend on its parents being on screen.
    static bool Shown(QWidget* form, const char* button) {
        return !Part<QPushButton>(form, button)->isHidden();
    }
    // Takes what OK left: true when the dialog closed.
    static bool Ok(TIPcfgForm& form) {
        // A new QDialog has the result Rejected, so an OK that is refused reads as false even on a
        // form that was never shown.
        Click(&form, "bOK");
        return form.result() == QDialog::Accepted;
    }
};

// The table stands in the order of the checks, so each pass proves that one check comes before all
// the later ones. With first = 2 the Forbidden, AKA, DNS, node and SOCKS port entries are all bad,
// and OK must stop at Forbidden on the Restrictions tab.
TEST_F(IpDaemonConfig, OkChecksTheTabsInOrderAndBringsTheFirstBadOneForward) {
    // Case n makes items n and every later one bad: the first of them is the one named.
    struct Fault {
        TIpCfgTab tab;
        std::function<void(QWidget*)> spoil;
        // The beginning of the expected notice. Null means only that something must be told, in a
        // notice or in a box.
        const char* notice;
    };
    const Fault faults[] = {
        {TIpCfgTab::Station,
         [](QWidget* f) { Grid(f, "gdStation")->SetCellText(1, AddressRow, "not-an-address"); }, nullptr},
        {TIpCfgTab::Restrictions, [](QWidget* f) { Grid(f, "gdRequired")->SetCellText(1, 1, "2:5020/x"); },
         "Invalid contents of \"Required\" field."},
        {TIpCfgTab::Restrictions, [](QWidget* f) { Grid(f, "gdForbidden")->SetCellText(1, 1, "2:5020/x"); },
         "Invalid contents of \"Forbidden\" field."},
        {TIpCfgTab::Aka, [](QWidget* f) { Grid(f, "gdAKA")->SetCellText(1, 1, "2:5020/*"); }, nullptr},
        {TIpCfgTab::Dns, [](QWidget* f) { Grid(f, "gdDNS")->SetCellText(1, 1, "2:x/*"); }, nullptr},
        {TIpCfgTab::Nodes,
         [](QWidget* f) {
             // The address is good; the fault is the phone number in the second column, where a
             // TCP/IP override needs an IP address or a host name.
             Grid(f, "gdNodes")->SetCellText(1, 1, "2:5020/7");
             Grid(f, "gdNodes")->SetCellText(2, 1, "7-095-123-4567");
         },
         nullptr},
        {TIpCfgTab::General, [](QWidget* f) { Part<QLineEdit>(f, "ilSocksPort")->setText(" \t"); },
         "Valus of Socks Port (EMPTY) is not valid"},
    };
    // With the time of the configuration set back, a save made within the same moment would still
    // show as a different ConfigTime.
    BackdateConfig();
    const auto before = ConfigTime();
    for (size_t first = 0; first < std::size(faults); ++first) {
        SCOPED_TRACE(first);
        // Emptied for each pass, or a message left by the previous one would satisfy the check
        // that the fault is told.
        Ui.Notices.clear();
        Ui.Boxes.clear();
        TIPcfgForm form;
        form.show();
        for (size_t i = first; i < std::size(faults); ++i) faults[i].spoil(&form);
        // The page shown before OK is none of those at fault.
        Part<QTabWidget>(&form, "pcIP")->setCurrentIndex(int(TIpCfgTab::Banner));
        EXPECT_FALSE(Ok(form));
        EXPECT_EQ(Tab(&form), int(faults[first].tab));
        ASSERT_FALSE(Ui.Notices.empty() && Ui.Boxes.empty()) << "the fault is told";
        if (faults[first].notice) {
            // rfind from position 0 can match only at the very start, so this tests for a prefix
            // and leaves the rest of the notice open.
            EXPECT_EQ(Ui.Notices.back().rfind(faults[first].notice, 0), 0u) << Ui.Notices.back();
        }
    }
    EXPECT_EQ(ConfigTime(), before);
    // The overrides are to be imported after an accepted OK, so none of the refused ones may have
    // posted the message.
    EXPECT_EQ(Sink->Count(WM_IMPORT_IP_OVERRIDES), 0);
}

// A label whose text marks a key with "&" passes the key on to its field; without a field it
// would show the "&" itself (the proxy's address and port did).
TEST_F(IpDaemonConfig, EveryLabelThatMarksAKeyHasTheFieldItLeadsTo) {
    TIPcfgForm form;
    // Counted so that the test cannot pass merely because no label matched.
    int marked = 0;
    for (QLabel* label : form.findChildren<QLabel*>()) {
        // Qt shows "&&" as a plain ampersand, so those pairs are removed first; an "&" that is
        // still there marks a key.
        const QString text = QString(label->text()).replace("&&", "");
        if (!text.contains('&')) continue;
        ++marked;
        EXPECT_NE(label->buddy(), nullptr) << label->objectName().toStdString();
    }
    EXPECT_GE(marked, 3) << "the incoming ports and the proxy's address and port";
}

TEST_F(IpDaemonConfig, ASocksPortOutOfRangeIsNamedWhetherOrNotTheProxyIsUsed) {
    for (bool use : {false, true}) {
        // 0 and 65536 lie just outside the valid ports 1 to 65535, and "10x" starts with digits
        // but is not a number as a whole.
        for (const char* port : {"0", "65536", "10x"}) {
            SCOPED_TRACE(port);
            Ui.Notices.clear();
            TIPcfgForm form;
            Part<QCheckBox>(&form, "cbSocks")->setChecked(use);
            Part<QLineEdit>(&form, "ilSocksPort")->setText(port);
            EXPECT_FALSE(Ok(form));
            // Exactly one notice: the check stops after naming the port, and quotes the text as it
            // was typed.
            ASSERT_EQ(Ui.Notices.size(), 1u);
            EXPECT_EQ(Ui.Notices[0], std::string("Valus of Socks Port (") + port + ") is not valid");
        }
    }
}

TEST_F(IpDaemonConfig, OkStoresEveryTabSavesAndTellsTheOverridesAndThePolls) {
    BackdateConfig();
    const auto before = ConfigTime();
    OnNextModal([](QWidget* form) {
        Grid(form, "gdPorts")->SetCellText(1, BinkpRow, "24554 24555");
        // Above the limit, yet not refused: it is read back below as 4096.
        Part<TxSpinEdit>(form, "seMaxIn")->setText("99999");
        Part<TxSpinEdit>(form, "seAssumeSpeed")->setText("115200");
        Part<QCheckBox>(form, "cbSocks")->setChecked(true);
        Part<QLineEdit>(form, "ilSocksAddress")->setText("proxy.example");
        // The blank and the tab around the number are ignored, giving 1081. Blanks alone count as
        // an empty port and are refused, as the test of the order shows.
        Part<QLineEdit>(form, "ilSocksPort")->setText(" 1081\t");
        Grid(form, "gdStation")->SetCellText(1, AddressRow, "2:5020/2 2:5020/2.1");
        // The two columns of a row go to two parallel lists, IpAkaA and IpAkaB, at the same index;
        // a mapping is whole only while both keep the same order.
        Grid(form, "gdAKA")->SetCellText(1, 1, "1:2/*");
        Grid(form, "gdAKA")->SetCellText(2, 1, "1:2/3");
        Part<QPlainTextEdit>(form, "mBanner")->setPlainText("Hello");
        Grid(form, "gdRequired")->SetCellText(1, 1, "2:5020/1");
        Grid(form, "gdDNS")->SetCellText(1, 1, "2:5020/*");
        Grid(form, "gdDNS")->SetCellText(2, 1, "fidonet.example");
        Grid(form, "gdNodes")->SetCellText(1, 1, "2:5020/7");
        Grid(form, "gdNodes")->SetCellText(2, 1, "\"node.example\",IBN");
        Part<QLineEdit>(form, "ilAuxFile")->setText(" ipnodes.txt ");
        OkOrGiveUp(form);
    });
    // Returns after the handler above has closed the dialog; the result says whether it was
    // accepted.
    EXPECT_TRUE(ConfigureIPDaemon());
    EXPECT_NE(ConfigTime(), before);
    EXPECT_EQ(Sink->Count(WM_IMPORT_IP_OVERRIDES), 1);
    EXPECT_EQ(Sink->Count(WM_REVALIDATE_POLLS), 1);
    EXPECT_TRUE(Ui.Notices.empty()) << "the daemon is not running: " << testing::PrintToString(Ui.Notices);
    // Reloaded before the checks, so that they see what was saved and not just what OK left in
    // memory.
    Reload();
    TCfgLock lock;
    const TCfgContainer& cfg = Cfg();
    EXPECT_EQ(cfg.IPData->Ports->StringAt(2), "24554 24555");
    EXPECT_EQ(cfg.IPData->MaxIn, 4096);
    EXPECT_EQ(cfg.IPData->SpeedAssumption, 115200);
    EXPECT_EQ(cfg.IPData->Data->StringAt(1), "2:5020/2 2:5020/2.1");
    EXPECT_EQ(cfg.IPData->Banner, "Hello");
    EXPECT_EQ(cfg.IPData->Restrict->Required->StringAt(0), "2:5020/1");
    EXPECT_TRUE(cfg.Proxy->Use);
    EXPECT_EQ(cfg.Proxy->Addr, "proxy.example");
    EXPECT_EQ(cfg.Proxy->Port, 1081);
    EXPECT_EQ(cfg.IpAkaA->StringAt(0), "1:2/*");
    EXPECT_EQ(cfg.IpAkaB->StringAt(0), "1:2/3");
    EXPECT_EQ(cfg.IpDomB->StringAt(0), "fidonet.example");
    // Fatal on purpose, since the next lines read record 0.
    ASSERT_EQ(cfg.IPNodeOvrs->Count(), 1);
    EXPECT_EQ(FidoAddrStr(cfg.IPNodeOvrs->Rec(0)->Addr), "2:5020/7");
    // The quotes around the host name are part of the stored override and must survive the round
    // trip.
    EXPECT_EQ(cfg.IPNodeOvrs->Rec(0)->Ovr, "\"node.example\",IBN");
    EXPECT_EQ(cfg.IPNodeOvrs->AuxFile, "ipnodes.txt");
}

// Unlike the dial-up dialog, which leaves the file alone when nothing changed, this one writes on
// each accepted OK.
TEST_F(IpDaemonConfig, OkWithoutAChangeStillSavesAndCancelLeavesAll) {
    BackdateConfig();
    auto before = ConfigTime();
    OnNextModal([](QWidget* form) {
        Grid(form, "gdPorts")->SetCellText(1, BinkpRow, "24554");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(ConfigureIPDaemon());
    EXPECT_EQ(ConfigTime(), before);
    // Checked before the second dialog is opened, because its OK posts this very message.
    EXPECT_EQ(Sink->Count(WM_REVALIDATE_POLLS), 0);
    OnNextModal([](QWidget* form) { OkOrGiveUp(form); });
    EXPECT_TRUE(ConfigureIPDaemon());
    EXPECT_NE(ConfigTime(), before);
    EXPECT_FALSE(TakeEventsChanged());
}

// The change flag is taken and discarded before the dialog opens, so that the one found afterwards
// can come only from the dropped link.
TEST_F(IpDaemonConfig, StaleEventLinksAreDroppedAndTheEventsTold) {
    {
        TCfgLock lock;
        // The list of links may not exist yet, and its Ids are set on the next line.
        if (!Cfg().IpEvtIds) Cfg().IpEvtIds = std::make_unique<TIpEvtIds>();
        // No event has this id, so the link leads nowhere and OK has to remove it.
        Cfg().IpEvtIds->Ids = {12345};
    }
    (void)TakeEventsChanged();
    OnNextModal([](QWidget* form) { OkOrGiveUp(form); });
    EXPECT_TRUE(ConfigureIPDaemon());
    EXPECT_TRUE(TakeEventsChanged());
    TCfgLock lock;
    EXPECT_TRUE(Cfg().IpEvtIds->Ids.empty());
}

// Three dialogs are nested here: the form, the list of events opened from it, and the editor
// opened from the list. The existing link to event 777 must come through the editing of the events
// unharmed.
TEST_F(IpDaemonConfig, EditEventsOffersTheNewEventKeepsTheLinksAndMarksThem) {
    {
        TCfgLock lock;
        auto event = std::make_unique<TEventContainer>();
        event->FName = "Day";
        event->Id = 777;
        Cfg().Events->Add(std::move(event));
        if (!Cfg().IpEvtIds) Cfg().IpEvtIds = std::make_unique<TIpEvtIds>();
        Cfg().IpEvtIds->Ids = {777};
    }
    TIPcfgForm form(int(TIpCfgTab::Events));
    form.show();
    OnModal("EventsForm", [](QWidget* list) {
        // Set from inside the list's handler and before bNew is clicked, because that click does
        // not return until the editor is closed.
        OnModal("EvtEditForm", [](QWidget* editor) {
            Part<QLineEdit>(editor, "ilName")->setText("Night");
            // Cron notation for 22:00 on every day.
            Part<QLineEdit>(editor, "ilCron")->setText("0 22 * * *");
            Part<QLineEdit>(editor, "ilHours")->setText("8");
            Click(editor, "bOK");
        });
        Click(list, "bNew");
        Click(list, "bOK");
    });
    ASSERT_TRUE(Part<QPushButton>(&form, "bEditEvents")->isEnabled());
    Click(&form, "bEditEvents");
    auto* available = Part<QListWidget>(&form, "lbAvailable");
    auto* linked = Part<QListWidget>(&form, "lbLinked");
    // "Day" is linked already, so only the new "Night" is on offer; an event stands in one of the
    // two lists, not in both.
    ASSERT_EQ(available->count(), 1);
    EXPECT_EQ(available->item(0)->text(), "Night");
    ASSERT_EQ(linked->count(), 1);
    EXPECT_EQ(linked->item(0)->text(), "Day");
    ASSERT_TRUE(Ok(form));
    // The ids end as they began, {777}, yet the links are reported as changed, because the events
    // behind them were edited.
    EXPECT_TRUE(form.EventLinksChanged());
    TCfgLock lock;
    EXPECT_EQ(Cfg().IpEvtIds->Ids, std::vector<int32_t>{777});
}

TEST_F(IpDaemonConfig, TheTabButtonsFollowTheTabFromTheFirstShowOn) {
    struct Case {
        // The number given to the constructor, which need not be the tab that opens: 7 leads to
        // General.
        int page;
        TIpCfgTab shown;
    };
    for (const Case& c : {Case{0, TIpCfgTab::General}, Case{2, TIpCfgTab::Aka},
                          Case{4, TIpCfgTab::Restrictions}, Case{7, TIpCfgTab::General}}) {
        SCOPED_TRACE(c.page);
        TIPcfgForm form(c.page);
        form.show();
        EXPECT_EQ(Tab(&form), int(c.shown));
        EXPECT_EQ(Shown(&form, "bExplain"), c.shown == TIpCfgTab::Restrictions);
        EXPECT_FALSE(Shown(&form, "bImport"));
        // The form is already on screen here, so this covers a change of tab, while the checks
        // above cover the state at the first show.
        Part<QTabWidget>(&form, "pcIP")->setCurrentIndex(int(TIpCfgTab::Nodes));
        for (const char* button : {"bImport", "bSort", "bEdit"}) EXPECT_TRUE(Shown(&form, button)) << button;
        EXPECT_FALSE(Shown(&form, "bExplain"));
    }
}

TEST_F(IpDaemonConfig, ExplainShowsTheSchemeAsTypedUnderItsCaption) {
    // Page 4 is Restrictions, the tab on which bExplain is shown.
    TIPcfgForm form(4);
    form.show();
    // Typed but not stored by OK, so the explanation must be made from the grid and not from the
    // configuration.
    Grid(&form, "gdRequired")->SetCellText(1, 1, "2:5020/*");
    std::string caption, text;
    OnModal("DisplayInfoForm", [&](QWidget* info) {
        caption = info->windowTitle().toStdString();
        text = Part<QPlainTextEdit>(info, "mInfo")->toPlainText().toStdString();
        Click(info, "bOK");
    });
    Click(&form, "bExplain");
    EXPECT_EQ(caption, "TCP/IP Daemon Restrictions Scheme");
    EXPECT_NE(text.find("2:5020/*"), std::string::npos) << text;
}

// The daemon of the test's own station, listening on a port of loopback.
class IpDaemonRunning : public IpDaemonConfig {
protected:
    // The port has to be in the configuration before RunDaemon. The lock ends with its block,
    // before the threads are started.
    IpDaemonRunning() {
        {
            TCfgLock lock;
            // Only string 2, the BinkP port, is filled; the two before it stay empty.
            Cfg().IPData->Ports->SetFromArray({"", "", std::to_string(FreeTcpPort())});
        }
        StartTickThread();
        StartMailerServices();
        // A fatal ASSERT cannot be used in a constructor, so a daemon that fails to start is
        // reported but does not end the test here.
        EXPECT_TRUE(RunDaemon());
    }
    // Takes things down in the reverse order of the constructor: the daemon first, the tick thread
    // last.
    ~IpDaemonRunning() override {
        StopDaemon({});
        DropAllPolls();
        DoneMailers();
        StopTickThread();
    }
};

// Each case saves and nothing is reset in between, so a case starts from the values of those
// before it. As each one touches a different field, the notice still depends on that field alone.
TEST_F(IpDaemonRunning, AGeneralChangeTellsToRestartTheDaemonAndTheSpeedAloneDoesNot) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> change;
        bool notice;
    };
    const Case cases[] = {
        {"nothing", [](QWidget*) {}, false},
        {"assumed speed", [](QWidget* f) { Part<TxSpinEdit>(f, "seAssumeSpeed")->setText("9600"); }, false},
        {"banner", [](QWidget* f) { Part<QPlainTextEdit>(f, "mBanner")->setPlainText("Hi"); }, false},
        {"BinkP port", [](QWidget* f) { Grid(f, "gdPorts")->SetCellText(1, BinkpRow, "24554"); }, true},
        {"connections in", [](QWidget* f) { Part<TxSpinEdit>(f, "seMaxIn")->setText("12"); }, true},
        {"connections out", [](QWidget* f) { Part<TxSpinEdit>(f, "seMaxOut")->setText("7"); }, true},
        {"SOCKS used", [](QWidget* f) { Part<QCheckBox>(f, "cbSocks")->setChecked(true); }, true},
        {"SOCKS address", [](QWidget* f) { Part<QLineEdit>(f, "ilSocksAddress")->setText("socks.example"); },
         true},
        {"SOCKS port", [](QWidget* f) { Part<QLineEdit>(f, "ilSocksPort")->setText("1082"); }, true},
    };
    const std::string restart = LngStr(LngIpRestartDaemon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ui.Notices.clear();
        BackdateConfig();
        const auto before = ConfigTime();
        {
            TIPcfgForm form;
            c.change(&form);
            EXPECT_TRUE(Ok(form));
        }
        // Saving and the notice are separate: even the case "nothing" writes the file, but it asks
        // for no restart.
        EXPECT_NE(ConfigTime(), before);
        if (c.notice) {
            ASSERT_EQ(Ui.Notices.size(), 1u);
            EXPECT_EQ(Ui.Notices[0], restart);
        } else {
            EXPECT_TRUE(Ui.Notices.empty());
        }
    }
}

} // namespace
