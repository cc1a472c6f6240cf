// The events list, the event editor and the atom editor: what each stores, what each refuses
// with which message, that the atom editor keeps every type's own value, and the line editor's
// way into the events list.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "config/store/CfgStore.h"
#include "core/io/xIo.h"
#include "dialogs/dialup/DialupCfg.h"
#include "dialogs/dialup/LineCfg.h"
#include "dialogs/events/AtomEditor.h"
#include "dialogs/events/EventDuration.h"
#include "dialogs/events/EventsCfg.h"
#include "dialogs/events/EvtEdit.h"
#include "engine/events/ActiveEvents.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace {

constexpr int32_t RingsType = 20;
constexpr int32_t CpsMinType = 49;
constexpr int32_t WaitConnectType = 64;

class EventDialogs : public DialupTest {
protected:
    // Every message shown, boxes and notices alike.
    std::vector<std::string> Shown() const {
        // Notices come first and boxes after them, whatever order they were shown in. Tests that
        // look at element 0 therefore check first that there is exactly one message.
        std::vector<std::string> texts = Ui.Notices;
        for (const TMsgBoxRequest& box : Ui.Boxes) texts.push_back(box.Text);
        return texts;
    }
    // Selects a type by its exact, case-sensitive caption. The ASSERT leaves only this helper: if
    // the caption is missing, the calling test goes on with the type that was selected before.
    static void ChooseType(QWidget* editor, const std::string& caption) {
        auto* types = Part<QComboBox>(editor, "cbTyp");
        const int i = types->findText(QString::fromStdString(caption));
        ASSERT_GE(i, 0) << caption;
        types->setCurrentIndex(i);
    }
    static TxSpinEdit* Spin(QWidget* editor) { return Part<TxSpinEdit>(editor, "seSpin"); }
    static void SetText(QWidget* form, const char* name, const std::string& text) {
        Part<QLineEdit>(form, name)->setText(QString::fromStdString(text));
    }
    static std::string Cell(QWidget* form, const char* view, int row, int col) {
        QTreeWidgetItem* item = Part<QTreeWidget>(form, view)->topLevelItem(row);
        return item ? item->text(col).toStdString() : "<no row>";
    }
    // Serialises the object to compare it byte for byte. The string serves as a byte container, so
    // zero bytes inside are kept and count in the comparison.
    static std::string Stored(const TAdvObject& object) {
        TxMemoryStream stream;
        object.Store(stream);
        const std::span<const uint8_t> bytes = stream.Bytes();
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(EventDialogs, DurationPartsAndTheirText) {
    // 1563 minutes are 1 day (1440), 2 hours (120) and 3 minutes.
    const TDurationParts parts = SplitDuration(1563, false);
    EXPECT_EQ(parts.Days + "/" + parts.Hours + "/" + parts.Mins, "1/2/3");
    // With true as the second argument, parts that are zero come back blank: 60 minutes give only
    // the hour, "/1/".
    const TDurationParts blank = SplitDuration(60, true);
    EXPECT_EQ(blank.Days + "/" + blank.Hours + "/" + blank.Mins, "/1/");
    // Zero parts are left out of the text, except that a duration of 0 still reads "0 mins". The
    // parts follow each other without a space, so 61 gives "1 hours1 mins".
    const std::pair<int32_t, std::string> texts[] = {
        {1563, "1 days2 hours3 mins"}, {0, "0 mins"}, {1440, "1 days"}, {61, "1 hours1 mins"}};
    for (const auto& [minutes, text] : texts) EXPECT_EQ(FormatDuration(minutes, false), text) << minutes;
    // The permanent flag wins over the number, which is then not shown at all.
    EXPECT_EQ(FormatDuration(1563, true), "Permanent");
}

TEST_F(EventDialogs, TheEventEditorRefusesTheFirstBadFieldWithItsMessage) {
    struct Case {
        const char* cron;
        const char* name;
        const char* days;
        const char* hours;
        const char* mins;
        std::string message; // empty: the cron check's own
        const char* focused;
    };
    // Each row spoils one field and names the widget that must get the focus. The ranges are tried
    // just past their upper ends: 601 days, 24 hours, 60 minutes. "-1" is refused as not numeric
    // rather than as out of range, so a minus sign is not taken as part of a number.
    const Case cases[] = {
        {"61 * * * *", "Night", "", "", "", "", "ilCron"},
        {"0 12 * * *", "  ", "1", "", "", "Name field is blank", "ilName"},
        {"0 12 * * *", "Night", "x", "", "", "\"x\" is not a valid numeric value", "ilDays"},
        {"0 12 * * *", "Night", "601", "", "", "Value \"601\" is not in allowed range (0-600)", "ilDays"},
        {"0 12 * * *", "Night", "", "24", "", "Value \"24\" is not in allowed range (0-23)", "ilHours"},
        {"0 12 * * *", "Night", "", "", "-1", "\"-1\" is not a valid numeric value", "ilMinutes"},
        {"0 12 * * *", "Night", "", "", "60", "Value \"60\" is not in allowed range (0-59)", "ilMinutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused + std::string(" ") + c.message);
        Ui.Boxes.clear();
        Ui.Notices.clear();
        // A fresh event and form for each case, so no text or focus of the case before can affect
        // the result.
        TEventContainer event;
        TEvtEditForm form(event);
        form.show();
        SetText(&form, "ilCron", c.cron);
        SetText(&form, "ilName", c.name);
        SetText(&form, "ilDays", c.days);
        SetText(&form, "ilHours", c.hours);
        SetText(&form, "ilMinutes", c.mins);
        Click(&form, "bOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        ASSERT_EQ(Shown().size(), 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(Shown()[0], c.message);
        }
        EXPECT_EQ(form.focusWidget(), Part<QWidget>(&form, c.focused));
        // The event must not have taken the typed name: a refused OK leaves the edited object
        // alone, even where the name itself was valid.
        EXPECT_NE(event.FName, c.name);
    }
}

TEST_F(EventDialogs, APermanentEventNeedsNoCronAndDisablesItsTiming) {
    TEventContainer event;
    TEvtEditForm form(event);
    Part<QCheckBox>(&form, "cbPermanent")->setChecked(true);
    // A permanent event has no start or length, so the widgets for cron, duration and UTC are
    // switched off together.
    for (const char* off : {"ilCron", "gbDuration", "cbUTC"})
        EXPECT_FALSE(Part<QWidget>(&form, off)->isEnabled()) << off;
    SetText(&form, "ilName", "Always");
    SetText(&form, "ilCron", "");
    Click(&form, "bOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(event.Permanent);
    EXPECT_EQ(event.FName, "Always");
}

TEST_F(EventDialogs, ANewEventWithAnAtomIsSavedAndTheEventsTakeItAnew) {
    (void)TakeEventsChanged();
    BackdateConfig();
    const auto before = ConfigTime();
    std::string shownDuration;
    // The handlers are nested like the dialogs: each is armed inside the dialog that will open the
    // next one, just before the click. Arming looks for the modal dialog by its object name, so
    // the outer handler does not run again for the inner dialogs.
    OnModal("EventsForm", [&](QWidget* list) {
        OnModal("EvtEditForm", [&](QWidget* editor) {
            SetText(editor, "ilName", "Noon");
            SetText(editor, "ilCron", "0 12 * * *");
            SetText(editor, "ilDays", "1");
            SetText(editor, "ilHours", "2");
            SetText(editor, "ilMinutes", "3");
            OnModal("AtomEditorForm", [&](QWidget* atom) {
                ChooseType(atom, "Rings");
                Spin(atom)->setText("2");
                Click(atom, "bOK");
            });
            // Each click returns once the dialog it opened has closed.
            Click(editor, "bAddAtom");
            EXPECT_EQ(Cell(editor, "lvAtoms", 0, 0), "Rings");
            Click(editor, "bOK");
        });
        Click(list, "bNew");
        // Read while the list is still open, because the form and its rows are gone once
        // ConfigureEvents returns. The comparison is made after that.
        shownDuration = Cell(list, "lvEvents", 0, 2);
        Click(list, "bOK");
    });
    EXPECT_TRUE(ConfigureEvents());
    EXPECT_EQ(shownDuration, "1 days2 hours3 mins");
    // Saving an event that nothing is linked to gives one hint and no other message. It does not
    // stop the save: the file time and the reloaded event below show that.
    ASSERT_EQ(Ui.Notices.size() + Ui.Boxes.size(), 1u);
    EXPECT_EQ(Shown()[0], "Link the event to an object (Tamrel mailer line or TCP/IP Daemon) to take effect");
    EXPECT_TRUE(TakeEventsChanged());
    EXPECT_NE(ConfigTime(), before);
    Reload();
    // The lock is held to the end of the test, because event refers into the shared configuration
    // and does not own what it names.
    TCfgLock lock;
    ASSERT_EQ(Cfg().Events->Count(), 1);
    const auto& event = *Cfg().Events->At<TEventContainer>(0);
    EXPECT_EQ(event.FName, "Noon");
    // Days, hours and minutes are stored as one number: 1 * 1440 + 2 * 60 + 3 = 1563.
    EXPECT_EQ(event.Duration, 1563);
    EXPECT_NE(event.Id, NoElementId);
    ASSERT_EQ(event.Atoms->Count(), 1);
    EXPECT_EQ(event.Atom(0)->Typ, RingsType);
    EXPECT_EQ(static_cast<const TEvParUV*>(event.Atom(0))->V, 2);
}

TEST_F(EventDialogs, OkWithoutAChangeDoesNotRewriteTheConfiguration) {
    {
        TCfgLock lock;
        auto event = std::make_unique<TEventContainer>();
        event->FName = "Kept";
        event->Cron = "0 1 * * *";
        event->Id = Cfg().Events->NewId();
        Cfg().Events->Add(std::move(event));
    }
    ASSERT_TRUE(SaveConfig());
    BackdateConfig();
    const auto before = ConfigTime();
    TEventsForm form;
    EXPECT_EQ(Cell(&form, "lvEvents", 0, 0), "Kept");
    EXPECT_EQ(Cell(&form, "lvEvents", 0, 3), "0");
    // A copy deleted again leaves the list as it was.
    Click(&form, "bCopy");
    // The copy is appended after "Kept" as row 1. It is selected explicitly, so the deletion hits
    // the copy and not the original.
    Part<QTreeWidget>(&form, "lvEvents")
        ->setCurrentItem(Part<QTreeWidget>(&form, "lvEvents")->topLevelItem(1));
    Click(&form, "bDelete");
    Click(&form, "bOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // BackdateConfig moved the file an hour back, so even a rewrite with the same contents would
    // change this time.
    EXPECT_EQ(ConfigTime(), before);
}

TEST_F(EventDialogs, EditEventsOfTheLineEditorOffersTheNewEventAndMarksTheLinks) {
    TMainConfigForm dialup;
    // The editor works by reference on a copy that the test owns. The copy is declared before the
    // form and so outlives it, and the line in the dial-up form's list is not edited directly.
    auto line = std::unique_ptr<TAdvCpObject>(dialup.Lists().List(0)->Element(0)->Copy());
    TMailerLineCfgForm form(static_cast<TLineRec&>(*line), dialup.Lists());
    form.show();
    OnModal("EventsForm", [](QWidget* list) {
        OnModal("EvtEditForm", [](QWidget* editor) {
            SetText(editor, "ilName", "Night");
            SetText(editor, "ilCron", "0 22 * * *");
            SetText(editor, "ilHours", "8");
            Click(editor, "bOK");
        });
        Click(list, "bNew");
        Click(list, "bOK");
    });
    Click(&form, "bEditEvents");
    auto* available = Part<QListWidget>(&form, "lbAvailable");
    // The new event is offered as available without being linked to the line. The list was empty
    // before, so it is the only entry, and "bLink" becomes usable.
    ASSERT_EQ(available->count(), 1);
    EXPECT_EQ(available->item(0)->text(), "Night");
    EXPECT_TRUE(Part<QPushButton>(&form, "bLink")->isEnabled());
    Click(&form, "bOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The line editor has to report the change of events separately, since the line's own fields
    // were not touched.
    EXPECT_TRUE(form.EventsChanged());
}

TEST_F(EventDialogs, TheTypeListIsInCaptionOrderWithoutTheSeparators) {
    // A null atom opens the editor for a new one, which starts on the first type of the sorted
    // list.
    TAtomEditorForm form(nullptr);
    const std::vector<TCmdCaption>& types = form.Types();
    EXPECT_EQ(types.size(), size_t(EventAtomTypeCount));
    // Compares neighbours by the locale's order, the one a reader of the list sees. Equal captions
    // are allowed, hence "less or equal".
    for (size_t i = 1; i < types.size(); ++i)
        EXPECT_LE(QString::localeAwareCompare(QString::fromStdString(types[i - 1].Caption),
                                              QString::fromStdString(types[i].Caption)),
                  0)
            << types[i].Caption;
    EXPECT_EQ(Part<QComboBox>(&form, "cbTyp")->currentText().toStdString(), types[0].Caption);
    EXPECT_EQ(form.Typ(), types[0].Typ);
}

TEST_F(EventDialogs, EachNumberTypeKeepsItsOwnValueAndTheShownValueIsReturned) {
    TAtomEditorForm form(nullptr);
    form.show();
    ChooseType(&form, "Accept CPS Value Min");
    // The value is left behind by switching the type, without OK. Coming back further down finds
    // 5000 again, although the one spin box has meanwhile shown Rings with its smaller range of 0
    // to 30.
    Spin(&form)->setText("5000");
    ChooseType(&form, "Rings");
    EXPECT_EQ(Spin(&form)->text(), "0");
    EXPECT_EQ(Spin(&form)->MaxValue, 30);
    ChooseType(&form, "Accept CPS Value Min");
    EXPECT_EQ(Spin(&form)->text(), "5000");
    // The wait for connect starts at its minimum; Rings afterwards still spans 0-30 from 0.
    ChooseType(&form, "Wait for connect");
    EXPECT_EQ(Spin(&form)->text(), "30");
    ChooseType(&form, "Rings");
    // The spin box is shared, so its lower limit must be set back as well: with the minimum of 30
    // left from the connect wait, the stored 0 of Rings would be out of range.
    EXPECT_EQ(Spin(&form)->MinValue, 0);
    EXPECT_EQ(Spin(&form)->text(), "0");
    // Typed beyond the range and OK at once: what comes back is the clamped value, shown too.
    Spin(&form)->setText("99");
    Click(&form, "bOK");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Spin(&form)->text(), "30");
    // The caller owns the atom returned, and it carries the clamped 30, not the typed 99.
    std::unique_ptr<TEventAtom> atom = form.GetAtom();
    EXPECT_EQ(atom->Typ, RingsType);
    EXPECT_EQ(static_cast<TEvParUV&>(*atom).V, 30);
}

TEST_F(EventDialogs, AnAtomOfEveryKindComesBackAsItWent) {
    // One atom for each kind of parameters: a string, a number, two strings, a string with a memo,
    // a grid, none, and a reference to a modem. Typ has to fit the class used, because the editor
    // chooses its fields by the type.
    auto string = std::make_unique<TEvParString>();
    string->Typ = 12;
    string->S = "*.pkt";
    auto number = std::make_unique<TEvParUV>();
    number->Typ = CpsMinType;
    number->V = 5000;
    auto pair = std::make_unique<TEvParDStr>();
    pair->Typ = 43;
    pair->S1 = "BBS";
    pair->S2 = "door.sh -x";
    auto memo = std::make_unique<TEvParDMemo>();
    memo->Typ = 55;
    memo->S1 = "^(.*)$";
    memo->S2 = "%1\nline two";
    auto grid = std::make_unique<TEvParGrid>();
    grid->Typ = 61;
    grid->S = "2:5020/*";
    grid->Columns.resize(4);
    // A different text in each column would expose columns that were swapped or dropped on the way
    // through the editor.
    for (int c = 0; c < 4; ++c) grid->Columns[size_t(c)]->Add("cell" + std::to_string(c));
    auto none = std::make_unique<TEvParVoid>();
    none->Typ = 22;
    auto modem = std::make_unique<TEvParUV>();
    modem->Typ = 8;
    {
        TCfgLock lock;
        // This number is the Id of a modem, so it is taken from the configuration under the lock.
        // An invented Id would have no entry to select, and the value could not come back
        // unchanged.
        modem->V = Cfg().Modems->Element(0)->Id;
    }
    std::vector<std::unique_ptr<TEventAtom>> atoms;
    atoms.push_back(std::move(string));
    atoms.push_back(std::move(number));
    atoms.push_back(std::move(pair));
    atoms.push_back(std::move(memo));
    atoms.push_back(std::move(grid));
    atoms.push_back(std::move(none));
    atoms.push_back(std::move(modem));
    for (const auto& atom : atoms) {
        SCOPED_TRACE(atom->Typ);
        const std::string before = Stored(*atom);
        TAtomEditorForm form(atom.get());
        form.show();
        Click(&form, "bOK");
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // Two separate promises: the atom handed back equals the one put in, and the atom put in
        // was not altered, since the editor returns an object of its own.
        EXPECT_EQ(Stored(*form.GetAtom()), before);
        EXPECT_EQ(Stored(*atom), before);
    }
}

TEST_F(EventDialogs, TheAtomEditorRefusesBadParametersByType) {
    struct Case {
        const char* type;
        const char* field;
        const char* text;
        const char* field2;
        const char* text2;
        const char* shownPart;
    };
    // The two Password rows spoil one column each: a blank password beside a valid address, then a
    // malformed address beside a usable password. The other rows show that a valid start does not
    // save a list of nodes with a bad word after it, and that a restriction is parsed before it is
    // accepted.
    const Case cases[] = {
        {"Password", "ilStr1", "2:5020/1", "ilStr2", "  ", "Empty password, line 1"},
        {"Password", "ilStr1", "2:5020/x", "ilStr2", "secret", ""},
        {"Accept Nodes Required", "ilString", "2:5020/1 oops", nullptr, nullptr, ""},
        {"Restriction Required", "ilString", "bogus&&", nullptr, nullptr,
         "Invalid contents of \"Required\" field."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        Ui.Boxes.clear();
        Ui.Notices.clear();
        TAtomEditorForm form(nullptr);
        form.show();
        ChooseType(&form, c.type);
        SetText(&form, c.field, c.text);
        // Only types with two text columns, here Password, fill the second field; for the others
        // field2 is null.
        if (c.field2) SetText(&form, c.field2, c.text2);
        Click(&form, "bOK");
        EXPECT_NE(form.result(), QDialog::Accepted);
        // One message per refusal: the check stops at the first fault instead of showing a box for
        // each.
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_NE(Shown()[0].find(c.shownPart), std::string::npos) << Shown()[0];
    }
}

} // namespace
