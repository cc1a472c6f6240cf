/*
 * Drives the node inspector dialog through its real widgets and checks what ends up in the
 * configuration. A test fills the configuration through the fixture's helpers, registers a handler
 * for the coming modal form, queues answers for the questions it expects, and only then calls
 * InspectNodes(), which runs the dialog and the handler inside it. Results are read from the
 * in-memory configuration under TCfgLock, and from Ui, which records the notices and question
 * boxes shown. Forms opened from the inspector get their own handlers by form name, set before the
 * click that opens them. The exit flag, master login gate and nodelist path are shared by the
 * whole process, so the fixture resets them around every test.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <atomic>

#include "config/nodelist/NdlCompilation.h"
#include "config/nodelist/NodeLookup.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgCipher.h"
#include "core/base/LngTools.h"
#include "core/base/MessageIds.h"
#include "core/base/Messages.h"
#include "core/crypto/xDES.h"
#include "core/ftn/Flavours.h"
#include "dialogs/SinglPwd.h"
#include "dialogs/daemon/IpCfg.h"
#include "dialogs/nodelist/NodeWizzard.h"
#include "resources/LngIds.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"
#include "widgets/HistoryLine.h"

namespace {

// Put into Typ of the event atom that AddEventNaming builds; the atom's string S then carries the
// node address.
constexpr int32_t AtomAcceptNodesRequired = 14;

// Text that does not parse gives a default address instead of a failure, so a typo in a test shows
// up later as a record that is not found.
TFidoAddress Addr(const char* text) {
    return ParseFidoAddr(text).value_or(TFidoAddress{});
}

// Gives each test its own nodelist path in the temporary directory and the helpers that fill and
// read the configuration. The Add helpers change only the configuration in memory; a test that
// needs it on disk calls SaveConfig() itself.
class NodeWizzard : public DialupTest {
protected:
    NodeWizzard() {
        ExitRequested = false;
        MasterLoginGate().Reset();
        // The path is changed while the nodelist code is shut down, so InitNdlUtil() starts with
        // this test's file name and not with one left by an earlier test.
        DoneNdlUtil();
        SetNodelistFile((Temp.Path() / "nodelist.bin").string());
        InitNdlUtil();
    }
    // Some tests end with the exit flag raised by an abandoned password prompt, and the nodelist
    // path points into this test's temporary directory. Both would leak into the next test in the
    // process if they were not put back here.
    ~NodeWizzard() override {
        ExitRequested = false;
        MasterLoginGate().Reset();
        DoneNdlUtil();
        SetNodelistFile("");
    }

    // Writes the text as a one-file nodelist and compiles it to the same nodelist.bin the
    // constructor named. The ASSERT leaves only this helper when the compile fails; the calling
    // test goes on.
    void CompileNodelist(const std::string& text) {
        const std::string list = (Temp.Path() / "nodelist.001").string();
        // Binary mode keeps the \r\n line ends of the test data as they are on every platform.
        std::ofstream(list, std::ios::binary) << text;
        TCompileJob job;
        job.Files = {list};
        job.DefaultZone = 2;
        job.OutFile = (Temp.Path() / "nodelist.bin").string();
        TNdlCompilation compilation(job);
        // Run() wants a flag to watch for cancellation; this one stays false, so the compile is
        // never cut short.
        const std::atomic<bool> stop{false};
        ASSERT_TRUE(compilation.Run(stop));
        // Comes after the compile so that a node controller made earlier is not carried over to
        // the new nodelist.bin.
        FreeNodeController();
    }

    static void Select(QWidget* form, const char* addr) {
        auto* nodes = Part<QComboBox>(form, "cbNode");
        // findText matches the whole text and returns -1 for an address that is not listed. The
        // ASSERT then returns from Select alone, so the handler carries on with whichever node was
        // current before.
        const int index = nodes->findText(addr);
        ASSERT_GE(index, 0) << addr;
        nodes->setCurrentIndex(index);
    }
    static void Type(QWidget* form, const char* edit, const std::string& text) {
        // setText emits textChanged but not textEdited, so the dialog gets the value through the
        // former or by reading the field later.
        Part<QLineEdit>(form, edit)->setText(QString::fromStdString(text));
    }
    static std::string Text(QWidget* form, const char* edit) {
        return Part<QLineEdit>(form, edit)->text().toStdString();
    }
    // Answers the address box that New opens.
    static void AnswerAddress(const char* addr) {
        // Has to be registered before the click on bNew, because the box opens and closes within
        // that click. The lambda keeps only the pointer, so the address must outlive the call, as
        // a string literal does.
        OnModal("FidoAddressInput", [addr](QWidget* box) {
            Part<THistoryLine>(box, "hlAddress")->setEditText(addr);
            Click(box, "bOK");
        });
    }

    // The addresses are separated by spaces and share one record: "2:5020/1 2:5020/2" gives two
    // nodes a single password entry, which matters when one of them is deleted or changed.
    static void AddPassword(const char* addrs, const char* password) {
        TCfgLock lock;
        auto rec = std::make_unique<TPasswordRec>();
        // The record's List takes ownership of the list that AddrListFromStr allocates.
        rec->List.reset(AddrListFromStr(addrs));
        rec->Password = password;
        Cfg().Passwords->Add(std::move(rec));
    }
    static void AddPerPoll(const char* addr, const char* cron) {
        TCfgLock lock;
        auto rec = std::make_unique<TPerPollRec>();
        rec->List.reset(AddrListFromStr(addr));
        rec->Cron = cron;
        Cfg().PerPolls->Add(std::move(rec));
    }
    // Makes an event refer to the node through one atom. The name "Night" is what the inspector is
    // expected to list under lbAtoms.
    static void AddEventNaming(const char* addr) {
        TCfgLock lock;
        auto event = std::make_unique<TEventContainer>();
        event->FName = "Night";
        event->Id = 4242;
        auto atom = std::make_unique<TEvParString>();
        atom->Typ = AtomAcceptNodesRequired;
        atom->S = addr;
        event->Atoms->Add(std::move(atom));
        Cfg().Events->Add(std::move(event));
    }
    static void AddDialupOverride(const char* addr, const char* ovr) {
        TCfgLock lock;
        auto rec = std::make_unique<TNodeOvr>();
        rec->Addr = Addr(addr);
        rec->Ovr = ovr;
        Cfg().DialupNodeOvrs->Add(std::move(rec));
    }
    static std::string DialupOverride(const char* addr) {
        TCfgLock lock;
        for (int64_t i = 0; i < Cfg().DialupNodeOvrs->Count(); ++i)
            if (Cfg().DialupNodeOvrs->Rec(i)->Addr == Addr(addr)) return Cfg().DialupNodeOvrs->Rec(i)->Ovr;
        return "<none>";
    }
    static void AddEncryptedLink(const char* addr) {
        TCfgLock lock;
        auto link = std::make_unique<TEncryptedNodeData>();
        link->Addr = Addr(addr);
        link->Key = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)Cfg().EncryptedNodes->Insert(std::move(link));
    }
    // SearchKey also reports a position through its second argument; only the found or not found
    // result is used, so the position can stay uninitialised here.
    static bool Encrypted(const char* addr) {
        TCfgLock lock;
        int64_t at;
        return Cfg().EncryptedNodes->SearchKey(Addr(addr), at);
    }
    static void SetMasterPassword(const std::string& password) {
        TCfgKey key{};
        // The key is derived before the lock is taken, so the configuration is held only for the
        // assignment.
        MasterKeyFromPassword(password, key);
        TCfgLock lock;
        Cfg().SetKey(key.data());
    }

    // A setting of the node as the configuration holds it now.
    static std::string Stored(const char* addr, std::string TNodeWizzardRec::*setting) {
        TNodeWizzardColl coll;
        TCfgLock lock;
        coll.Gather(true);
        int64_t at;
        return coll.SearchKey(Addr(addr), at) ? coll.At(at)->*setting : "<none>";
    }
};

} // namespace

// Follows one node through its whole life: four settings typed into one form must reach four
// separate lists, and one deletion must empty all four.
TEST_F(NodeWizzard, SettingsGivenToANewNodeLandInTheirOwnListsAndDeleteRemovesThemAll) {
    OnNextModal([](QWidget* form) {
        AnswerAddress("2:5020/7");
        Click(form, "bNew");
        EXPECT_EQ(Part<QComboBox>(form, "cbNode")->currentText(), "2:5020/7");
        Type(form, "ePassword", "Secret7");
        Type(form, "eOvrDialup", "7-095-111-1111,CM");
        Type(form, "ePollPeriodical", "0 8 * * *");
        // The part before the bar is the flavour and the rest is the directory: "H|boxes/5020.7"
        // is expected below as flavour 'H' with Dirs "boxes/5020.7".
        Type(form, "eBoxOut", "H|boxes/5020.7");
        Click(form, "bOK");
    });
    ASSERT_TRUE(InspectNodes());
    EXPECT_EQ(Sink->Count(WM_REVALIDATE_POLLS), 1);
    // Reloading before the checks makes them look at what was saved and not at what the dialog
    // left in memory.
    Reload();
    {
        // The enclosing block releases the lock before the dialog is opened a second time.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        ASSERT_EQ(cfg.Passwords->Count(), 1);
        EXPECT_EQ(cfg.Passwords->Rec(0)->List->AddrsToStr(), "2:5020/7");
        EXPECT_EQ(cfg.Passwords->Rec(0)->Password, "Secret7");
        ASSERT_EQ(cfg.DialupNodeOvrs->Count(), 1);
        EXPECT_EQ(cfg.DialupNodeOvrs->Rec(0)->Ovr, "7-095-111-1111,CM");
        ASSERT_EQ(cfg.PerPolls->Count(), 1);
        EXPECT_EQ(cfg.PerPolls->Rec(0)->Cron, "0 8 * * *");
        EXPECT_EQ(cfg.PerPolls->Rec(0)->List->AddrsToStr(), "2:5020/7");
        ASSERT_EQ(cfg.FileBoxes->Count(), 1);
        EXPECT_EQ(cfg.FileBoxes->Rec(0)->Addrs, "2:5020/7");
        EXPECT_EQ(cfg.FileBoxes->Rec(0)->Dirs, "boxes/5020.7");
        EXPECT_EQ(FlavourToChar(cfg.FileBoxes->Rec(0)->Flavour), 'H');
    }

    // Answers the confirmation that bDelete raises; it has to be queued before InspectNodes() runs
    // the handler.
    Ui.Answers.push_back(IdYes);
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/7");
        Click(form, "bDelete");
        EXPECT_EQ(Part<QComboBox>(form, "cbNode")->findText("2:5020/7"), -1);
        Click(form, "bCancel");
    });
    // The result is false because the dialog ends with Cancel, although the deletion has already
    // taken effect.
    EXPECT_FALSE(InspectNodes());
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    // The question names each kind of setting the node has, joined by commas with "and" before the
    // last.
    EXPECT_EQ(Ui.Boxes[0].Text,
              FormatLng(LngAskDeleteNode, "2:5020/7",
                        "basic password, dial-up overrides, outgoing filebox and periodical poll"));
    // Deleting saved at once, whatever the dialog's own end.
    Reload();
    TCfgLock lock;
    EXPECT_EQ(Cfg().Passwords->Count(), 0);
    EXPECT_EQ(Cfg().DialupNodeOvrs->Count(), 0);
    EXPECT_EQ(Cfg().PerPolls->Count(), 0);
    EXPECT_EQ(Cfg().FileBoxes->Count(), 0);
}

// Covers both ways a deletion can stop. Node 2:5020/2 is named by an event, so it gets a notice
// and no question; 2:5020/1 has only settings of its own, so the question comes up and is answered
// No.
TEST_F(NodeWizzard, DeleteIsRefusedWhileAnEventNamesTheNodeAndAsksOtherwise) {
    AddPassword("2:5020/1 2:5020/2", "Shared");
    AddPerPoll("2:5020/1", "0 8 * * *");
    AddEventNaming("2:5020/2");
    ASSERT_TRUE(SaveConfig());
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/2");
        EXPECT_EQ(Part<QListWidget>(form, "lbAtoms")->item(0)->text(), "Night");
        Click(form, "bDelete");
        EXPECT_NE(Part<QComboBox>(form, "cbNode")->findText("2:5020/2"), -1);
        // A No leaves the node as it is.
        Select(form, "2:5020/1");
        Click(form, "bDelete");
        EXPECT_NE(Part<QComboBox>(form, "cbNode")->findText("2:5020/1"), -1);
        Click(form, "bCancel");
    });
    // A single answer is enough, since only the second of the two delete clicks gets as far as
    // asking.
    Ui.Answers.push_back(IdNo);
    EXPECT_FALSE(InspectNodes());
    ASSERT_EQ(Ui.Notices.size(), 1u);
    EXPECT_EQ(Ui.Notices[0], FormatLng(LngRemoveNodeFirst, "events"));
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Boxes[0].Text,
              FormatLng(LngAskDeleteNode, "2:5020/1", "basic password and periodical poll"));
    // Both nodes share the password record, so this also shows that neither attempt took an
    // address out of it.
    EXPECT_EQ(Stored("2:5020/2", &TNodeWizzardRec::Password), "Shared");
    EXPECT_EQ(Stored("2:5020/1", &TNodeWizzardRec::PerPoll), "0 8 * * *");
}

// The bad value is typed for 2:5020/2, and then 2:5020/1 is selected before OK. A check of the
// visible node alone would pass, so the dialog has to validate the nodes out of sight too and go
// back to the failing one.
TEST_F(NodeWizzard, OkKeepsTheDialogOnTheFirstNodeWithASettingThatDoesNotParse) {
    struct Case {
        const char* edit;
        const char* text;
        std::string message;
    };
    // Each row breaks one parser. "7-095,7-096" gives two phone numbers in one override, "7-095"
    // puts a phone number where an IP override belongs, and "0 24" asks for hour 24 when the range
    // ends at 23.
    const Case cases[] = {
        {"eOvrDialup", "7-095,7-096",
         FormatLng(LngBadDialupOverrideItem, "7-095,7-096",
                   "Got 'phone number 7-096, when another one (7-095) specified")},
        {"eOvrIP", "7-095",
         FormatLng(LngBadIpOverrideItem, "7-095",
                   "Got 'phone number 7-095, but it is not avaliable in IP nodes setup")},
        {"ePollPeriodical", "0 24", "Value \"24\" is not in allowed range (0-23)"},
        // Any status needs the template to say which.
        {"eBoxOut", "*|boxes/5020.2", LngStr(LngFileBoxNoStatusMacro)},
    };
    AddPassword("2:5020/1 2:5020/2", "Shared");
    ASSERT_TRUE(SaveConfig());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        Ui.Notices.clear();
        // Moves the file's time back first, so that a save during the dialog would show as a
        // changed time even if it came within the same clock tick.
        BackdateConfig();
        const auto before = ConfigTime();
        std::string shown;
        OnNextModal([&](QWidget* form) {
            Select(form, "2:5020/2");
            Type(form, c.edit, c.text);
            Select(form, "2:5020/1");
            Click(form, "bOK");
            // Read between OK and Cancel: the refused OK leaves the form open, and its current
            // node is the thing under test.
            shown = Part<QComboBox>(form, "cbNode")->currentText().toStdString();
            // Ends the dialog, which the refused OK did not, and drops the bad value before the
            // next case starts.
            Click(form, "bCancel");
        });
        EXPECT_FALSE(InspectNodes());
        EXPECT_EQ(shown, "2:5020/2");
        ASSERT_EQ(Ui.Notices.size(), 1u);
        EXPECT_EQ(Ui.Notices[0], c.message);
        // An unchanged time means that nothing was written, not even the settings that were valid.
        EXPECT_EQ(ConfigTime(), before);
    }
}

// Nodelist text comes from outside the program and may contain markup. The third entry carries
// tags in its station, location and sysop fields, which must appear letter for letter.
TEST_F(NodeWizzard, NodelistFieldsShowAsPlainText) {
    CompileNodelist("Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                    "Host,5020,Moscow_Net,Moscow,NC,7-095-111-0000,9600,CM\r\n"
                    ",1,<b>x</b>,<a_href=\"y\">Town</a>,<i>Op</i>,7-095-111-0001,9600,XA,U,TAX\r\n");
    AddPassword("2:5020/1", "Secret");
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/1");
        EXPECT_EQ(Part<QLabel>(form, "lvStation")->text(), "<b>x</b>");
        // Underscores stand for spaces in a nodelist, so <a_href="y"> is displayed as <a
        // href="y">.
        EXPECT_EQ(Part<QLabel>(form, "lvLocation")->text(), "<a href=\"y\">Town</a>");
        EXPECT_EQ(Part<QLabel>(form, "lvSysOp")->text(), "<i>Op</i>");
        // Comes from the TAX flag, whose two letters after T are the start and end hours counted
        // from A: A is 00:00 and X, the 24th letter, is 23:00.
        EXPECT_EQ(Part<QLabel>(form, "lvTime")->text(), "00:00-23:00");
        EXPECT_TRUE(Part<QLabel>(form, "lvTime")->toolTip().startsWith("Time (Local): "));
        // QLabel::text() returns the raw string even when the label renders it as rich text, so
        // the comparisons above cannot tell the difference. The format itself is checked on each
        // label named lv..., because QLabel's default would detect the tags.
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->objectName().startsWith("lv")) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            }
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InspectNodes());
}

// Runs the removal twice, once with the right password and once with the prompt closed. The link
// must go only in the first case, and the password must be asked for before the question.
TEST_F(NodeWizzard, RemovingAnEncryptedLinkAsksTheMasterPasswordFirst) {
    AddPassword("2:5020/1", "Secret");
    SetMasterPassword("Master1");
    struct Case {
        const char* what;
        bool logIn;
    };
    for (const Case c : {Case{"the right password", true}, Case{"giving up", false}}) {
        SCOPED_TRACE(c.what);
        // The first pass removes the link, so each pass puts it in again.
        AddEncryptedLink("2:5020/1");
        ASSERT_TRUE(SaveConfig());
        Ui.Boxes.clear();
        bool asked = false;
        // Starts at a value other than the expected 0, so the check below fails if the prompt
        // never opens.
        size_t questionsBeforePassword = 99;
        Ui.Answers.push_back(IdYes);
        OnNextModal([&](QWidget* form) {
            Select(form, "2:5020/1");
            EXPECT_TRUE(Part<QPushButton>(form, "bEncRemove")->isEnabled());
            OnModal("SinglePasswordForm", [&](QWidget* prompt) {
                asked = true;
                // Counts the question boxes shown so far; 0 means that the confirmation had not
                // been raised yet when the password was asked for.
                questionsBeforePassword = Ui.Boxes.size();
                if (c.logIn) {
                    Part<QLineEdit>(prompt, "ePassword")->setText("Master1");
                    Click(prompt, "bLogIn");
                } else {
                    prompt->close();
                }
            });
            Click(form, "bEncRemove");
            // The button follows the link: it goes grey once the link is removed and stays enabled
            // after giving up.
            EXPECT_EQ(Part<QPushButton>(form, "bEncRemove")->isEnabled(), !c.logIn);
            Click(form, "bCancel");
        });
        EXPECT_FALSE(InspectNodes());
        EXPECT_TRUE(asked);
        EXPECT_EQ(questionsBeforePassword, 0u);
        EXPECT_EQ(Encrypted("2:5020/1"), !c.logIn);
        // Closing the prompt without logging in also raises the program's exit flag. It is cleared
        // right after, so that the next step starts clean.
        EXPECT_EQ(ExitRequested.load(), !c.logIn);
        ExitRequested = false;
        // After giving up, the question is never reached and its queued Yes is still there; it
        // would answer some later box.
        if (!c.logIn) Ui.Answers.clear();
    }
}

// Two dialogs write the same list. The nested one changes both nodes, while the inspector has an
// edit of its own for 2:5020/2 only. Its OK must therefore write that one node (9999 wins over
// 4444) and leave 2:5020/1 at the nested dialog's 3333.
TEST_F(NodeWizzard, OverridesSavedByANestedDialogAreNotOverwrittenByTheInspectorsOk) {
    AddDialupOverride("2:5020/1", "7-095-111-1111,CM");
    AddDialupOverride("2:5020/2", "7-095-222-2222,CM");
    ASSERT_TRUE(SaveConfig());
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/2");
        // Edited here: this one is the inspector's to write.
        Type(form, "eOvrDialup", "7-095-222-9999,CM");
        Select(form, "2:5020/1");
        OnModal("MainConfigForm", [](QWidget* dialup) {
            auto* grid = Part<TAdvGrid>(dialup, "gdNodes");
            // Rows are visited from 1, with the address in column 1 and the override in column 2;
            // the grid calls take the column first.
            for (int row = 1; row < grid->RowCount(); ++row) {
                if (grid->GetCellText(1, row) == "2:5020/1") grid->SetCellText(2, row, "7-095-333-3333,CM");
                if (grid->GetCellText(1, row) == "2:5020/2") grid->SetCellText(2, row, "7-095-444-4444,CM");
            }
            Click(dialup, "bOK");
        });
        Click(form, "bAkaDialupEdit");
        // The inspector picks up the nested dialog's saved value at once for the node it is
        // showing, without being reopened.
        EXPECT_EQ(Text(form, "eOvrDialup"), "7-095-333-3333,CM");
        Click(form, "bOK");
    });
    ASSERT_TRUE(InspectNodes());
    EXPECT_EQ(DialupOverride("2:5020/1"), "7-095-333-3333,CM");
    EXPECT_EQ(DialupOverride("2:5020/2"), "7-095-222-9999,CM");
}

// The confirmation is answered Yes, yet the abandoned password prompt still stops the deletion. It
// must stop all of it: the basic password stays along with the encrypted link, so the node is not
// left half deleted.
TEST_F(NodeWizzard, DeletingAnEncryptedNodeAsksTheMasterPasswordToo) {
    AddPassword("2:5020/1", "Secret");
    AddEncryptedLink("2:5020/1");
    SetMasterPassword("Master1");
    ASSERT_TRUE(SaveConfig());
    bool asked = false;
    Ui.Answers.push_back(IdYes);
    OnNextModal([&](QWidget* form) {
        Select(form, "2:5020/1");
        OnModal("SinglePasswordForm", [&](QWidget* prompt) {
            asked = true;
            prompt->close();
        });
        Click(form, "bDelete");
        EXPECT_NE(Part<QComboBox>(form, "cbNode")->findText("2:5020/1"), -1);
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InspectNodes());
    EXPECT_TRUE(asked);
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Boxes[0].Text, FormatLng(LngAskDeleteNode, "2:5020/1", "encrypted link and basic password"));
    EXPECT_TRUE(ExitRequested.load());
    EXPECT_TRUE(Encrypted("2:5020/1"));
    EXPECT_EQ(Stored("2:5020/1", &TNodeWizzardRec::Password), "Secret");
}

// Node 2:5020/3 has no settings of its own and is listed only because four other places refer to
// it. Each place must show up in its own list box and be named in the refusal.
TEST_F(NodeWizzard, ReferencesShowTheirOwnersByNameAndKeepTheNodeFromDeletion) {
    std::string station, scheme;
    {
        // The lock lives only in this block, so it is released before SaveConfig() and the dialog.
        // Element 0 of Stations and of Restricts must already exist in the starting configuration.
        TCfgLock lock;
        auto* stationRec = static_cast<TStationRec*>(Cfg().Stations->Element(0));
        stationRec->RemoteAkas->Add("2:5020/3");
        station = stationRec->FName;
        auto* schemeRec = static_cast<TRestrictionRec*>(Cfg().Restricts->Element(0));
        schemeRec->Data->Forbidden->Add("2:5020/3");
        scheme = schemeRec->FName;
        Cfg().IpAkaA->Add("2:5020/3");
        Cfg().IPData->Restrict->Required->Add("2:5020/3");
    }
    ASSERT_TRUE(SaveConfig());
    OnNextModal([&](QWidget* form) {
        Select(form, "2:5020/3");
        // Collects all rows, so the comparisons also catch a duplicate or an extra entry.
        auto items = [form](const char* list) {
            QStringList texts;
            for (int i = 0; i < Part<QListWidget>(form, list)->count(); ++i)
                texts << Part<QListWidget>(form, list)->item(i)->text();
            return texts;
        };
        EXPECT_EQ(items("lbAkaDialup"), QStringList{QString::fromStdString(station)});
        EXPECT_EQ(items("lbRestDialup"), QStringList{QString::fromStdString(scheme)});
        // The daemon's settings are not kept in named records as stations and restrictions are, so
        // the fixed word "Daemon" stands as the owner.
        EXPECT_EQ(items("lbAkaIP"), QStringList{"Daemon"});
        EXPECT_EQ(items("lbRestIP"), QStringList{"Daemon"});
        EXPECT_TRUE(items("lbAtoms").isEmpty());
        Click(form, "bDelete");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InspectNodes());
    ASSERT_EQ(Ui.Notices.size(), 1u);
    EXPECT_EQ(Ui.Notices[0],
              FormatLng(LngRemoveNodeFirst,
                        "dial-up restrictions, TCP/IP restrictions, dial-up AKAs and TCP/IP AKAs"));
    // No answer was queued: the refusal comes before any question.
    EXPECT_TRUE(Ui.Boxes.empty());
}

TEST_F(NodeWizzard, OverrideEditShowsTheWaysInTheEditorAndWritesThemBackAsText) {
    struct Case {
        const char* edit;
        const char* button;
        const char* typed;
        const char* edited;
    };
    // Only the time changes: 09:00-18:30 replaces CM with a T flag, while the number or host
    // before it is kept. In TJsL, J is the tenth letter, so hour 9; the small s is the nineteenth,
    // so hour 18, and lower case adds the half hour.
    const Case cases[] = {
        {"eOvrDialup", "bOvrDialupEdit", "7-095-111-1111,CM", "7-095-111-1111,U,TJsL"},
        {"eOvrIP", "bOvrIPEdit", "\"node.example\",IBN,CM", "\"node.example\",IBN,U,TJsL"},
    };
    AddPassword("2:5020/1", "Secret");
    ASSERT_TRUE(SaveConfig());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        std::string caption;
        OnNextModal([&](QWidget* form) {
            Select(form, "2:5020/1");
            Type(form, c.edit, c.typed);
            OnModal("OvrExplainForm", [&](QWidget* editor) {
                caption = editor->windowTitle().toStdString();
                // Column 3 of the first data row is the time of the override's only way.
                Part<TAdvGrid>(editor, "gdOverrides")->SetCellText(3, 1, "09:00-18:30");
                Click(editor, "bOK");
            });
            Click(form, c.button);
            EXPECT_EQ(Text(form, c.edit), c.edited);
            Click(form, "bOK");
        });
        ASSERT_TRUE(InspectNodes());
        EXPECT_NE(caption.find("2:5020/1"), std::string::npos) << caption;
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(Stored("2:5020/1", c.edit == std::string("eOvrIP") ? &TNodeWizzardRec::IpOvr
                                                                     : &TNodeWizzardRec::DialupOvr),
                  c.edited);
    }
}

// The same text that OK refuses with a notice is reported here in a message box, with the parser's
// message as the text and the offending way as the caption. No handler is set for the editor form,
// since it must not open.
TEST_F(NodeWizzard, AnOverrideThatDoesNotParseIsShownWithItsWayAndOpensNoEditor) {
    AddPassword("2:5020/1", "Secret");
    ASSERT_TRUE(SaveConfig());
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/1");
        Type(form, "eOvrDialup", "7-095,7-096");
        Click(form, "bOvrDialupEdit");
        EXPECT_EQ(Text(form, "eOvrDialup"), "7-095,7-096");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InspectNodes());
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Boxes[0].Text, "Got 'phone number 7-096, when another one (7-095) specified");
    EXPECT_EQ(Ui.Boxes[0].Caption, "7-095,7-096");
}

// The event that blocks deletion is removed in the nested events form. The inspector has to gather
// its references again after that form closes; with the old list it would still refuse.
TEST_F(NodeWizzard, EventsEditGathersTheAtomsAgainSoTheNodeCanGo) {
    AddPassword("2:5020/2", "Shared");
    AddEventNaming("2:5020/2");
    ASSERT_TRUE(SaveConfig());
    OnNextModal([](QWidget* form) {
        Select(form, "2:5020/2");
        EXPECT_EQ(Part<QListWidget>(form, "lbAtoms")->count(), 1);
        OnModal("EventsForm", [](QWidget* events) {
            auto* list = Part<QTreeWidget>(events, "lvEvents");
            // The event must be the current item before bDelete is clicked, as that is what tells
            // the form which one to remove.
            list->setCurrentItem(list->topLevelItem(0));
            Click(events, "bDelete");
            Click(events, "bOK");
        });
        Click(form, "bAtomsEdit");
        EXPECT_EQ(Part<QListWidget>(form, "lbAtoms")->count(), 0);
        Click(form, "bDelete");
        EXPECT_EQ(Part<QComboBox>(form, "cbNode")->findText("2:5020/2"), -1);
        Click(form, "bCancel");
    });
    Ui.Answers.push_back(IdYes);
    EXPECT_FALSE(InspectNodes());
    EXPECT_TRUE(Ui.Notices.empty());
    // No setting or reference is left for the node, so a fresh gathering does not find it at all.
    EXPECT_EQ(Stored("2:5020/2", &TNodeWizzardRec::Password), "<none>");
}

// Each pass saves two things in the daemon form: an entry for the selected 2:5020/3 on the tab
// under test, and an IP override for 2:5020/1. The inspector never touched that override, so its
// own OK must not write back the value it gathered earlier.
TEST_F(NodeWizzard, DaemonEditOpensAtItsTabAndItsSavedOverridesOutliveTheInspectorsOk) {
    struct Case {
        const char* button;
        TIpCfgTab tab;
    };
    AddPassword("2:5020/1 2:5020/3", "Shared");
    ASSERT_TRUE(SaveConfig());
    for (const Case c : {Case{"bAkaIPEdit", TIpCfgTab::Aka}, Case{"bRestIPEdit", TIpCfgTab::Restrictions}}) {
        SCOPED_TRACE(c.button);
        // No tab has index -1, so the check below fails if the daemon form never opens.
        int opened = -1;
        OnNextModal([&](QWidget* form) {
            Select(form, "2:5020/3");
            OnModal("IPcfgForm", [&, this](QWidget* daemon) {
                opened = Part<QTabWidget>(daemon, "pcIP")->currentIndex();
                auto* grid = Part<TAdvGrid>(daemon, c.tab == TIpCfgTab::Aka ? "gdAKA" : "gdRequired");
                grid->SetCellText(1, 1, "2:5020/3");
                // The AKA tab pairs the node with the address this side shows it.
                if (c.tab == TIpCfgTab::Aka) grid->SetCellText(2, 1, "1:2/3");
                auto* nodes = Part<TAdvGrid>(daemon, "gdNodes");
                nodes->SetCellText(1, 1, "2:5020/1");
                nodes->SetCellText(2, 1, "10.0.0.1,IBN");
                Click(daemon, "bOK");
                // A refused OK leaves the form open, and the nested modal loop would then never
                // end. Recording a failure with the last notice and cancelling lets the test
                // finish and say why.
                if (daemon->isVisible()) {
                    ADD_FAILURE() << "the daemon's OK was refused: "
                                  << (Ui.Notices.empty() ? std::string() : Ui.Notices.back());
                    Click(daemon, "bCancel");
                }
            });
            Click(form, c.button);
            EXPECT_EQ(
                Part<QListWidget>(form, c.tab == TIpCfgTab::Aka ? "lbAkaIP" : "lbRestIP")->item(0)->text(),
                "Daemon");
            Click(form, "bOK");
        });
        ASSERT_TRUE(InspectNodes());
        EXPECT_EQ(opened, int(c.tab));
        EXPECT_EQ(Stored("2:5020/1", &TNodeWizzardRec::IpOvr), "10.0.0.1,IBN");
    }
}

// Setting a key and changing it each ask for the master password, and each must leave a different
// key on the link.
TEST_F(NodeWizzard, SetAndChangeGiveTheLinkANewKeyAfterTheMasterPassword) {
    AddPassword("2:5020/1", "Secret");
    SetMasterPassword("Master1");
    ASSERT_TRUE(SaveConfig());
    // Copies the key while the lock is held, since the link pointer must not be used after it is
    // released; no link gives nullopt.
    auto linkKey = [] {
        TCfgLock lock;
        const TEncryptedNodeData* link = Cfg().EncryptedNodes->Find(Addr("2:5020/1"));
        return link ? std::optional<TCfgKey>(link->Key) : std::nullopt;
    };
    std::vector<std::string> captions;
    int masterAsked = 0;
    auto answer = [&](const char* password) {
        // The password is captured by value because the handlers run after answer() has returned
        // and its parameter is gone. The counters are locals of the test and outlive the dialog,
        // so references to them are fine.
        OnModal("SinglePasswordForm", [&, password](QWidget* prompt) {
            ++masterAsked;
            Part<QLineEdit>(prompt, "ePassword")->setText("Master1");
            Click(prompt, "bLogIn");
            // Registered from within the first prompt's handler, because the new password form
            // opens only once the master login has been accepted.
            OnModal("NewPwdInputForm", [&, password](QWidget* input) {
                captions.push_back(input->windowTitle().toStdString());
                Part<QLineEdit>(input, "eNewPassword")->setText(password);
                Part<QLineEdit>(input, "eConfirm")->setText(password);
                Click(input, "bOK");
            });
        });
    };
    std::optional<TCfgKey> set;
    OnNextModal([&](QWidget* form) {
        Select(form, "2:5020/1");
        EXPECT_FALSE(Part<QPushButton>(form, "bEncChange")->isEnabled());
        answer("LinkKey1");
        Click(form, "bEncSet");
        // Taken while the inspector is still open: the new key is stored by the click itself,
        // which is why the Cancel at the end does not undo it.
        set = linkKey();
        EXPECT_FALSE(Part<QPushButton>(form, "bEncSet")->isEnabled());
        EXPECT_TRUE(Part<QPushButton>(form, "bEncChange")->isEnabled());
        answer("LinkKey2");
        Click(form, "bEncChange");
        Click(form, "bCancel");
    });
    EXPECT_FALSE(InspectNodes());
    // Logging in for Set does not carry over to Change; the master password is asked for each
    // time.
    EXPECT_EQ(masterAsked, 2);
    EXPECT_EQ(captions, (std::vector<std::string>{FormatLng(LngSetUpLinkPassword, "2:5020/1"),
                                                  FormatLng(LngChangeLinkPassword, "2:5020/1")}));
    ASSERT_TRUE(set.has_value());
    const std::optional<TCfgKey> changed = linkKey();
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(*changed, *set);
    EXPECT_FALSE(ExitRequested.load());
}
