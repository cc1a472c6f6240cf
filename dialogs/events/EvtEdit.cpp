/*
 * Edits one event: the plain fields live in the widgets until OK, while atoms are added, replaced
 * and deleted in the event itself. FirstBadItem checks the input and leaves the summed duration in
 * duration_, from which Commit takes it, so the check has to succeed before Commit runs. ShowAtoms
 * redraws the atom list after each change, and UpdateControls enables whatever fits the Permanent
 * box and the current atom.
 */
#include "dialogs/events/EvtEdit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/LngTools.h"
#include "core/ftn/CronRecord.h"
#include "core/text/NumUtil.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/events/AtomEditor.h"
#include "dialogs/events/EventDuration.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t EventHelpContext = 1900;

// One input of the duration: its widget, the largest value it accepts and the minutes one unit is
// worth.
struct TDurationField {
    QLineEdit* Edit;
    int32_t Max;
    int32_t Minutes;
};

// The value of a duration field; empty counts as 0. Nothing with the message of a bad one.
std::optional<int32_t> FieldValue(const QLineEdit* edit, int32_t max, std::string& message) {
    const std::string text = TrimBlanks(edit->text().toStdString());
    if (text.empty()) return 0;
    const uint32_t read = DecToInt(text);
    // The upper limit is tested while the value is still unsigned, so the conversion to int32_t
    // below cannot turn a large number negative.
    if (read == InvalidDec || read > uint32_t(INT32_MAX)) {
        message = FormatLng(LngNotNumericValue, text);
        return std::nullopt;
    }
    const auto value = int32_t(read);
    // With 90 in the hours field, max is 23 and the message names 90 and the range 0 to 23.
    if (value > max) {
        message = FormatLng(LngValueOutOfRange, value, 0, max);
        return std::nullopt;
    }
    return value;
}

} // namespace

// The form keeps a reference to the event, which must therefore outlive it.
TEvtEditForm::TEvtEditForm(TEventContainer& event, QWidget* parent)
    : TCfgDialog("EvtEditForm", LngFormEventEdit, parent), event_(event) {
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    name_ = NewNamed<QLineEdit>(this, "ilName");
    cron_ = NewNamed<QLineEdit>(this, "ilCron");
    AddLabelledRow(fields, this, "llName", name_);
    AddLabelledRow(fields, this, "llCron", cron_);
    layout->addLayout(fields);

    auto* timing = new QHBoxLayout;
    durationBox_ = NewNamed<QGroupBox>(this, "gbDuration");
    auto* durationLayout = new QFormLayout(durationBox_);
    days_ = NewNamed<QLineEdit>(durationBox_, "ilDays");
    hours_ = NewNamed<QLineEdit>(durationBox_, "ilHours");
    minutes_ = NewNamed<QLineEdit>(durationBox_, "ilMinutes");
    AddLabelledRow(durationLayout, durationBox_, "llDays", days_);
    AddLabelledRow(durationLayout, durationBox_, "llHours", hours_);
    AddLabelledRow(durationLayout, durationBox_, "llMinutes", minutes_);
    timing->addWidget(durationBox_);
    auto* switches = new QVBoxLayout;
    permanent_ = NewNamed<QCheckBox>(this, "cbPermanent");
    utc_ = NewNamed<QCheckBox>(this, "cbUTC");
    switches->addWidget(permanent_);
    switches->addWidget(utc_);
    switches->addStretch();
    timing->addLayout(switches);
    layout->addLayout(timing);

    auto* atomRow = new QHBoxLayout;
    atoms_ = NewNamed<QTreeWidget>(this, "lvAtoms");
    atoms_->setColumnCount(2);
    atoms_->setRootIsDecorated(false);
    atoms_->setSelectionBehavior(QAbstractItemView::SelectRows);
    atoms_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    atoms_->header()->setStretchLastSection(true);
    atomRow->addWidget(atoms_, 1);
    auto* atomButtons = new QVBoxLayout;
    addAtom_ = NewNamed<QPushButton>(this, "bAddAtom");
    editAtom_ = NewNamed<QPushButton>(this, "bEditAtom");
    deleteAtom_ = NewNamed<QPushButton>(this, "bDeleteAtom");
    for (QPushButton* button : {addAtom_, editAtom_, deleteAtom_}) {
        button->setAutoDefault(false);
        atomButtons->addWidget(button);
    }
    atomButtons->addStretch();
    atomRow->addLayout(atomButtons);
    layout->addLayout(atomRow);
    AddDialogButtons(this, layout, EventHelpContext);
    Translate();
    resize(520, 420);

    name_->setText(QString::fromStdString(event.FName));
    cron_->setText(QString::fromStdString(event.Cron));
    // Parts that are 0 are left blank: 1440 minutes show as 1 day with empty hours and minutes.
    // FieldValue reads blanks as 0, so the duration comes back unchanged.
    const TDurationParts parts = SplitDuration(event.Duration, true);
    days_->setText(QString::fromStdString(parts.Days));
    hours_->setText(QString::fromStdString(parts.Hours));
    minutes_->setText(QString::fromStdString(parts.Mins));
    permanent_->setChecked(event.Permanent);
    utc_->setChecked(event.Utc);
    // Also sets the first enabled state of all controls through UpdateControls, since the signals
    // are connected only afterwards.
    ShowAtoms(0);

    connect(permanent_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(addAtom_, &QPushButton::clicked, this, [this] { AddAtom(); });
    connect(editAtom_, &QPushButton::clicked, this, [this] { EditAtom(); });
    connect(deleteAtom_, &QPushButton::clicked, this, [this] { DeleteAtom(); });
    connect(atoms_, &QTreeWidget::itemDoubleClicked, this, [this] { EditAtom(); });
    connect(atoms_, &QTreeWidget::currentItemChanged, this, [this] { UpdateControls(); });
}

void TEvtEditForm::ShowAtoms(int selected) {
    // Keeps currentItemChanged from calling UpdateControls while the rows are being rebuilt; it is
    // called once at the end instead.
    QSignalBlocker quiet(atoms_);
    atoms_->clear();
    const TColl& atoms = *event_.Atoms;
    for (int64_t i = 0; i < atoms.Count(); ++i) {
        const TEventAtom& atom = *event_.Atom(i);
        auto* item = new QTreeWidgetItem(atoms_);
        item->setText(0, QString::fromStdString(EventAtomName(atom)));
        item->setText(1, QString::fromStdString(atom.Params()));
    }
    // Skipped for an event without atoms, where clamp would get an upper bound of -1. After the
    // last atom is deleted the clamp moves the selection to the one before it.
    if (atoms.Count() > 0)
        atoms_->setCurrentItem(atoms_->topLevelItem(std::clamp(selected, 0, int(atoms.Count()) - 1)));
    atoms_->resizeColumnToContents(0);
    UpdateControls();
}

// A permanent event needs no times, so duration, cron and UTC are disabled. Their contents are
// kept, and unticking the box brings them back as they were.
void TEvtEditForm::UpdateControls() {
    const bool timed = !permanent_->isChecked();
    durationBox_->setEnabled(timed);
    cron_->setEnabled(timed);
    utc_->setEnabled(timed);
    const bool hasAtom = CurrentAtom() >= 0;
    editAtom_->setEnabled(hasAtom);
    deleteAtom_->setEnabled(hasAtom);
}

// The row number is also the index of the atom in event_.Atoms, as ShowAtoms adds rows in that
// order; -1 means no current row.
int TEvtEditForm::CurrentAtom() const {
    QTreeWidgetItem* item = atoms_->currentItem();
    return item ? atoms_->indexOfTopLevelItem(item) : -1;
}

void TEvtEditForm::AddAtom() {
    // Passing no atom makes the editor start a new one; a null result means it was cancelled.
    std::unique_ptr<TEventAtom> atom = EditEventAtom(nullptr, this);
    if (!atom) return;
    event_.Atoms->Add(std::move(atom));
    ShowAtoms(int(event_.Atoms->Count()) - 1);
}

void TEvtEditForm::EditAtom() {
    const int current = CurrentAtom();
    if (current < 0) return;
    // The atom editor returns a separate new atom and leaves the one passed in alone, so Cancel
    // needs no undoing here.
    std::unique_ptr<TEventAtom> atom = EditEventAtom(event_.Atom(current), this);
    if (!atom) return;
    // The old atom is freed as the new one takes its place.
    (void)event_.Atoms->SetItemAt(current, std::move(atom));
    ShowAtoms(current);
}

void TEvtEditForm::DeleteAtom() {
    const int current = CurrentAtom();
    if (current < 0) return;
    event_.Atoms->FreeAt(current);
    // The same index now means the next atom, which becomes current.
    ShowAtoms(current);
}

std::optional<TBadItem> TEvtEditForm::FirstBadItem() {
    // The state of the Permanent box goes into the check along with the text. The cron field comes
    // first, so its error is reported before a blank name or a bad duration.
    if (!CheckCronRec(cron_->text().toStdString(), 0, permanent_->isChecked())) return TBadItem{cron_, {}};
    // The largest total is 600 * 1440 + 23 * 60 + 59 = 865439 minutes, so the sum below cannot
    // overflow an int32_t.
    const TDurationField fields[] = {{days_, 600, 1440}, {hours_, 23, 60}, {minutes_, 59, 1}};
    int32_t duration = 0;
    for (const TDurationField& field : fields) {
        // Tested before the field is read, so a blank name is reported ahead of any bad duration
        // field.
        if (TrimBlanks(name_->text().toStdString()).empty())
            return TBadItem{name_, LngStr(LngNameFieldBlank)};
        std::string message;
        const std::optional<int32_t> value = FieldValue(field.Edit, field.Max, message);
        if (!value) return TBadItem{field.Edit, message};
        duration += *value * field.Minutes;
    }
    // Reached only when all three fields are good; a failed check leaves the earlier value in
    // place.
    duration_ = duration;
    return std::nullopt;
}

// Writes the plain fields only, as the atoms are in the event already. The name is trimmed, in
// line with the blank test in FirstBadItem, while the cron text is stored as typed.
void TEvtEditForm::Commit() {
    event_.FName = TrimBlanks(name_->text().toStdString());
    event_.Cron = cron_->text().toStdString();
    event_.Duration = duration_;
    event_.Permanent = permanent_->isChecked();
    event_.Utc = utc_->isChecked();
}

bool EditEvent(TEventContainer& event, QWidget* parent) {
    TEvtEditForm form(event, parent);
    return RunModal(form);
}
