/*
 * Edits one event atom: a type number plus parameters whose shape depends on the type.
 * GetEventParamTyp maps the type to a parameter kind, and the kind selects a page of the stack,
 * the checks in FirstBadItem and the class that GetAtom creates. UpdateNB refreshes the page
 * whenever the type changes. Numbers and element choices are remembered per type in spinValues_
 * and comboIds_, whereas the text fields and the grid are shared by the types of a kind and keep
 * their contents when the type changes. The type list must be filled before an atom is loaded.
 */
#include "dialogs/events/AtomEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "config/records/CfgContainer.h"
#include "config/rules/Restrict.h"
#include "core/base/LngTools.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/ModemCmdEnding.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace {

constexpr uint32_t AtomHelpContext = 1890;
constexpr int GridColumns = 4;
// The password atom holds one password: its message names line 1.
constexpr int PasswordLine = 1;

// The limits and step of the spin editor for one atom type.
struct TSpinRange {
    int32_t Typ;
    int32_t Increment;
    int32_t Min;
    int32_t Max;
};

// Each type of the Number kind needs an entry: UpdateNB, StoreSpinValue and GetAtom end in
// GlobalFail without one. For example, type 53 runs from 1 to 10000 in steps of 10. The array size
// has to grow with the list.
constexpr std::array<TSpinRange, 17> SpinRanges = {{
    {18, 2400, 0, 24576000},
    {20, 1, 0, 30},
    {23, 1, 0, 14400},
    {24, 1, 0, 2000000},
    {25, 1, 0, 10000},
    {26, 1, 0, 14400},
    {27, 1, 0, 2000000},
    {28, 1, 0, 10000},
    {47, 2400, 0, 24576000},
    {49, 100, 0, 10000000},
    {50, 100, 0, 10000000},
    {51, 5, 0, 8640000},
    {52, 5, 0, 8640000},
    {53, 10, 1, 10000},
    {54, 10, 1, 10000},
    {64, 1, 30, 200},
    {65, 1, 10, 20000},
}};

const TSpinRange* SpinRangeOf(int32_t typ) {
    for (const TSpinRange& range : SpinRanges)
        if (range.Typ == typ) return &range;
    return nullptr;
}

// The element list of a choice type and the text of its default entry.
struct TChoiceSource {
    // Borrowed from the configuration, not owned; the callers hold TCfgLock for as long as they
    // use it.
    const TElementColl* Coll;
    int32_t DefaultText;
};

// Picks the collection for types 7, 8 and 9, the same range that SetAtom and GetAtom test for. A
// new choice type has to be added in all three places.
std::optional<TChoiceSource> ChoiceOf(int32_t typ, const TCfgContainer& cfg) {
    switch (typ) {
    case 7:
        return TChoiceSource{cfg.Stations.get(), LngDefaultStationItem};
    case 8:
        return TChoiceSource{cfg.Modems.get(), LngDefaultModemItem};
    case 9:
        return TChoiceSource{cfg.Restricts.get(), LngDefaultRestrictItem};
    default:
        return std::nullopt;
    }
}

// The pieces of the type's language text: the caption, then the field labels.
std::vector<std::string> TypePieces(int32_t typ) {
    // The texts are numbered consecutively, so the type number is the offset from the first one.
    return SplitLngTokens(LngStr(LngEventAtomTypes + typ));
}

// A text with too few pieces gives an empty label instead of an access past the end.
std::string Piece(const std::vector<std::string>& pieces, size_t i) {
    return i < pieces.size() ? pieces[i] : std::string();
}

// The values serve directly as indexes into pages_, so their order must match the order in which
// the constructor adds the pages.
enum TPage { PageNone, PageString, PageCombo, PageSpin, PageDStr, PageMemo, PageGrid };

TPage PageOf(TEventParamKind kind) {
    switch (kind) {
    case TEventParamKind::None:
        return PageNone;
    case TEventParamKind::String:
        return PageString;
    case TEventParamKind::ElementId:
        return PageCombo;
    case TEventParamKind::Number:
        return PageSpin;
    case TEventParamKind::TwoStrings:
        return PageDStr;
    case TEventParamKind::TwoTexts:
        return PageMemo;
    case TEventParamKind::StringAndGrid:
        return PageGrid;
    }
    GlobalFail("TAtomEditorForm.UpdateNB Typ ??");
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::string Text(const QPlainTextEdit* edit) {
    return edit->toPlainText().toStdString();
}

} // namespace

TAtomEditorForm::TAtomEditorForm(const TEventAtom* atom, QWidget* parent)
    : TCfgDialog("AtomEditorForm", LngFormEventAtom, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* typeRow = new QFormLayout;
    typ_ = NewNamed<QComboBox>(this, "cbTyp");
    AddLabelledRow(typeRow, this, "llTyp", typ_);
    layout->addLayout(typeRow);

    // Pages are added in TPage order, starting with the empty one for types without parameters.
    pages_ = NewNamed<QStackedWidget>(this, "nbParams");
    pages_->addWidget(NewNamed<QWidget>(pages_, "pgNone"));

    auto* stringPage = NewNamed<QWidget>(pages_, "pgString");
    auto* stringLayout = new QFormLayout(stringPage);
    stringLabel_ = NewNamed<QLabel>(stringPage, "llString");
    string_ = NewNamed<QLineEdit>(stringPage, "ilString");
    stringLayout->addRow(stringLabel_, string_);
    pages_->addWidget(stringPage);

    auto* comboPage = NewNamed<QWidget>(pages_, "pgCombo");
    auto* comboLayout = new QFormLayout(comboPage);
    combo_ = NewNamed<QComboBox>(comboPage, "cbCombo");
    comboLayout->addRow(combo_);
    pages_->addWidget(comboPage);

    auto* spinPage = NewNamed<QWidget>(pages_, "pgSpin");
    auto* spinLayout = new QFormLayout(spinPage);
    spinLabel_ = NewNamed<QLabel>(spinPage, "llSpin");
    spin_ = NewNamed<TxSpinEdit>(spinPage, "seSpin");
    spinLayout->addRow(spinLabel_, spin_);
    pages_->addWidget(spinPage);

    auto* dstrPage = NewNamed<QWidget>(pages_, "pgDStr");
    auto* dstrLayout = new QFormLayout(dstrPage);
    str1Label_ = NewNamed<QLabel>(dstrPage, "llStr1");
    str1_ = NewNamed<QLineEdit>(dstrPage, "ilStr1");
    str2Label_ = NewNamed<QLabel>(dstrPage, "llStr2");
    str2_ = NewNamed<QLineEdit>(dstrPage, "ilStr2");
    dstrLayout->addRow(str1Label_, str1_);
    dstrLayout->addRow(str2Label_, str2_);
    pages_->addWidget(dstrPage);

    auto* memoPage = NewNamed<QWidget>(pages_, "pgMemo");
    auto* memoLayout = new QVBoxLayout(memoPage);
    memos_ = NewNamed<QTabWidget>(memoPage, "pcMemo");
    memo1_ = NewNamed<QPlainTextEdit>(memos_, "mmMemo1");
    memo2_ = NewNamed<QPlainTextEdit>(memos_, "mmMemo2");
    memos_->addTab(memo1_, QString());
    memos_->addTab(memo2_, QString());
    memoLayout->addWidget(memos_);
    pages_->addWidget(memoPage);

    auto* gridPage = NewNamed<QWidget>(pages_, "pgGrid");
    auto* gridLayout = new QVBoxLayout(gridPage);
    auto* gridRow = new QFormLayout;
    gridLabel_ = NewNamed<QLabel>(gridPage, "llGridString");
    gridString_ = NewNamed<QLineEdit>(gridPage, "ilGridString");
    gridRow->addRow(gridLabel_, gridString_);
    gridLayout->addLayout(gridRow);
    grid_ = NumberedGrid(gridPage, "gdGrid", 0, GridColumns);
    gridLayout->addWidget(grid_);
    pages_->addWidget(gridPage);

    layout->addWidget(pages_);
    AddDialogButtons(this, layout, AtomHelpContext);
    Translate();

    // SetAtom searches types_, so the list has to exist first. Both branches below end in
    // UpdateNB, which gives a new atom a fitting page too. The signals are connected last, so that
    // this first filling does not run the handlers.
    FillCombo();
    if (atom)
        SetAtom(*atom);
    else
        UpdateNB();
    connect(typ_, &QComboBox::currentIndexChanged, this, [this] { UpdateNB(); });
    connect(spin_, &QLineEdit::textChanged, this, [this] { StoreSpinValue(); });
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { StoreComboValue(); });
}

void TAtomEditorForm::FillCombo() {
    types_.clear();
    // Walks the type texts until the end mark "!". A "-" skips a number without shifting the later
    // ones: if 5 is "-", the next entry is still type 6. An empty text means that the list has no
    // end mark where one was due, and is fatal. The caption is the part before the first '|'.
    for (int32_t n = 0;; ++n) {
        const std::string text = LngStr(LngEventAtomTypes + n);
        if (text.empty()) GlobalFail("TAtomEditorForm.FillCombo");
        if (text == "!") break;
        if (text == "-") continue;
        types_.push_back({n, text.substr(0, text.find('|'))});
    }
    // Sorting uses the user's locale, so a list position says nothing about the type number. The
    // combo box is filled from types_ afterwards, and the two must keep the same order because
    // Typ() and SetAtom translate through the index.
    std::sort(types_.begin(), types_.end(), [](const TCmdCaption& a, const TCmdCaption& b) {
        return QString::localeAwareCompare(QString::fromStdString(a.Caption),
                                           QString::fromStdString(b.Caption)) < 0;
    });
    // Clearing and refilling changes the current index several times; the blocker keeps UpdateNB
    // from running on a half-filled list.
    QSignalBlocker quiet(typ_);
    typ_->clear();
    for (const TCmdCaption& type : types_) typ_->addItem(QString::fromStdString(type.Caption));
    typ_->setCurrentIndex(types_.empty() ? -1 : 0);
}

// Turns the list position into the type number, or gives 0 when nothing is selected.
int32_t TAtomEditorForm::Typ() const {
    const int i = typ_->currentIndex();
    return i >= 0 && i < int(types_.size()) ? types_[size_t(i)].Typ : 0;
}

// Fits the page to the current type: labels from the language text, and for numbers and choices
// the value remembered for that type. Text fields and grid cells below the heading are left alone.
void TAtomEditorForm::UpdateNB() {
    const int32_t typ = Typ();
    const TEventParamKind kind = GetEventParamTyp(typ);
    const std::vector<std::string> pieces = TypePieces(typ);
    auto label = [&](size_t i) { return QString::fromStdString(Piece(pieces, i)); };
    // Filling the spin editor and the combo box fires their change signals. While this flag is set
    // the store handlers return at once, so values from the filling are not written back as if the
    // user had entered them.
    filling_ = true;
    switch (kind) {
    case TEventParamKind::None:
        break;
    case TEventParamKind::String:
        stringLabel_->setText(label(1));
        break;
    case TEventParamKind::ElementId: {
        // Held to the end of this case, because the element collection is read while the combo box
        // is filled.
        TCfgLock lock;
        const std::optional<TChoiceSource> source = ChoiceOf(typ, Cfg());
        if (!source || !source->Coll) GlobalFail("TAtomEditorForm.UpdateNB eptCombo");
        ShowElementCombo(combo_, *source->Coll, source->DefaultText, comboIds_[typ]);
        break;
    }
    case TEventParamKind::Number: {
        const TSpinRange* range = SpinRangeOf(typ);
        if (!range) GlobalFail("TAtomEditorForm.UpdateNB eptSpin");
        spinLabel_->setText(label(1));
        // The limits of the new type are set before its value, since SpinValue clamps with
        // whatever limits the editor holds.
        spin_->Increment = range->Increment;
        spin_->MinValue = range->Min;
        spin_->MaxValue = range->Max;
        spin_->SetValue(spinValues_[typ]);
        break;
    }
    case TEventParamKind::TwoStrings:
        str1Label_->setText(label(1));
        str2Label_->setText(label(2));
        break;
    case TEventParamKind::TwoTexts:
        memos_->setTabText(0, label(1));
        memos_->setTabText(1, label(2));
        break;
    case TEventParamKind::StringAndGrid:
        gridLabel_->setText(label(1));
        // Grid column 0 holds the row numbers and piece 1 is the label of the text field, hence
        // the two offsets: c = 0 puts piece 2 in column 1, and c = 3 puts piece 5 in column 4.
        for (int c = 0; c < GridColumns; ++c)
            grid_->SetCellText(c + 1, 0, " " + Piece(pieces, size_t(c) + 2));
        break;
    }
    filling_ = false;
    const TPage page = PageOf(kind);
    pages_->setCurrentIndex(page);
    pages_->setVisible(page != PageNone);
    adjustSize();
}

// Loads an atom into the widgets and the per-type values. The casts below are unchecked and rely
// on the atom's class agreeing with its Typ, as it does for atoms made by GetAtom. A type that the
// list does not offer is fatal.
void TAtomEditorForm::SetAtom(const TEventAtom& atom) {
    const auto at =
        std::find_if(types_.begin(), types_.end(), [&](const TCmdCaption& t) { return t.Typ == atom.Typ; });
    if (at == types_.end()) GlobalFail("TAtomEditorForm.SetAtom");
    {
        // UpdateNB must wait until the atom's values are in place; it is called once at the end
        // instead of through the signal.
        QSignalBlocker quiet(typ_);
        typ_->setCurrentIndex(int(at - types_.begin()));
    }
    switch (GetEventParamTyp(atom.Typ)) {
    case TEventParamKind::None:
        break;
    case TEventParamKind::String:
        string_->setText(QString::fromStdString(static_cast<const TEvParString&>(atom).S));
        break;
    case TEventParamKind::ElementId:
        if (atom.Typ < 7 || atom.Typ > 9) GlobalFail("TAtomEditorForm.SetAtom eptCombo");
        comboIds_[atom.Typ] = static_cast<const TEvParUV&>(atom).V;
        break;
    case TEventParamKind::Number:
        spinValues_[atom.Typ] = static_cast<const TEvParUV&>(atom).V;
        break;
    case TEventParamKind::TwoStrings: {
        const auto& pair = static_cast<const TEvParDStr&>(atom);
        str1_->setText(QString::fromStdString(pair.S1));
        str2_->setText(QString::fromStdString(pair.S2));
        break;
    }
    case TEventParamKind::TwoTexts: {
        const auto& pair = static_cast<const TEvParDStr&>(atom);
        memo1_->setPlainText(QString::fromStdString(pair.S1));
        memo2_->setPlainText(QString::fromStdString(pair.S2));
        break;
    }
    case TEventParamKind::StringAndGrid: {
        const auto& grid = static_cast<const TEvParGrid&>(atom);
        std::vector<TStringColl*> columns;
        for (const TOwned<TStringColl>& column : grid.Columns) columns.push_back(column.get());
        // At most GridColumns collections are passed on: six stored columns are cut to four, while
        // two stay two.
        columns.resize(std::min<size_t>(columns.size(), GridColumns));
        LoadGrid(*grid_, columns);
        gridString_->setText(QString::fromStdString(TrimBlanks(grid.S)));
        break;
    }
    }
    // Selects the page and moves the number or element id stored above into its widget.
    UpdateNB();
}

// Keeps the number for the current type after every edit, so switching to another type and back
// brings it back. The clamped value is stored, not the raw text.
void TAtomEditorForm::StoreSpinValue() {
    if (filling_) return;
    if (!SpinRangeOf(Typ())) GlobalFail("TAtomEditorForm.StoreSpinValue");
    spinValues_[Typ()] = SpinValue();
}

void TAtomEditorForm::StoreComboValue() {
    // A negative index means that no entry is selected, so there is no id to remember.
    if (filling_ || combo_->currentIndex() < 0) return;
    // Translating the selected entry to an id reads the collection, which therefore has to stay
    // locked until the function returns.
    TCfgLock lock;
    const std::optional<TChoiceSource> source = ChoiceOf(Typ(), Cfg());
    if (!source || !source->Coll) GlobalFail("TAtomEditorForm.cbComboClick");
    comboIds_[Typ()] = ElementComboId(combo_, *source->Coll, source->DefaultText);
}

// The limits are put in order first because std::clamp requires the lower one not to exceed the
// upper. With type 64 (30 to 200), a typed 5 counts as 30 and 500 as 200.
int32_t TAtomEditorForm::SpinValue() const {
    // What is typed may lie outside the range until the focus leaves: the value is the clamped one.
    return std::clamp(spin_->Value(), std::min(spin_->MinValue, spin_->MaxValue),
                      std::max(spin_->MinValue, spin_->MaxValue));
}

// Checks only the fields of the current type's kind; leftovers on other pages do not matter. Kinds
// without a case here have nothing to reject.
std::optional<TBadItem> TAtomEditorForm::FirstBadItem() {
    const int32_t typ = Typ();
    const std::vector<std::string> pieces = TypePieces(typ);
    switch (GetEventParamTyp(typ)) {
    case TEventParamKind::String: {
        const std::string text = Text(string_);
        // Types 1 to 6 correspond to the modem commands 0 to 5, hence the subtraction. The field's
        // label is passed along to the check.
        if (typ >= 1 && typ <= 6) {
            if (!CheckModemCmdEnding(TModemCmd(typ - 1), text, Piece(pieces, 1), 0))
                return TBadItem{string_, {}};
        } else if (typ == 10 || typ == 11) {
            // The errors are collected here and become part of the returned message, whose text
            // depends on whether the line is of the required (10) or the forbidden (11) sort.
            TStringColl errors;
            if (!ValidRestrictEntry(text, &errors, TRestrictionScope::EventAtom))
                return TBadItem{
                    string_, FormatLng(typ == 10 ? LngRestrictInvalidRequired : LngRestrictInvalidForbidden,
                                       TrimBlanks(errors.GetText()))};
        } else if (typ == 14 || typ == 15 || typ == 63) {
            // The types listed next accept any text. A String type in none of these groups is
            // fatal, so adding one means deciding here how it is checked.
            if (!CheckAddrMaskList(text, 0)) return TBadItem{string_, {}};
        } else if (!(typ == 12 || typ == 13 || typ == 16 || typ == 17 || typ == 29 || typ == 30 ||
                     typ == 57 || typ == 59)) {
            GlobalFail("TAtomEditorForm.FormCloseQuery eptString");
        }
        break;
    }
    case TEventParamKind::TwoStrings:
        // Type 44 needs a valid address list and a password that is not just blanks; types 43 and
        // 58 take any two strings.
        if (typ == 44) {
            if (!CheckAddrList(Text(str1_), 0)) return TBadItem{str1_, {}};
            if (TrimBlanks(Text(str2_)).empty())
                return TBadItem{str2_, FormatLng(LngEmptyPasswordLine, PasswordLine)};
        } else if (typ != 43 && typ != 58) {
            GlobalFail("TAtomEditorForm.FormCloseQuery eptDStr");
        }
        break;
    case TEventParamKind::Number:
        // The value given back is the one shown.
        spin_->SetValue(SpinValue());
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Builds a new atom from the widgets and hands its ownership to the caller. It does not validate
// texts, so it is meant to follow an accepted dialog, as in EditEventAtom.
std::unique_ptr<TEventAtom> TAtomEditorForm::GetAtom() const {
    const int32_t typ = Typ();
    std::unique_ptr<TEventAtom> atom;
    switch (GetEventParamTyp(typ)) {
    case TEventParamKind::None:
        atom = std::make_unique<TEvParVoid>();
        break;
    case TEventParamKind::String: {
        auto string = std::make_unique<TEvParString>();
        string->S = Text(string_);
        atom = std::move(string);
        break;
    }
    case TEventParamKind::ElementId: {
        if (typ < 7 || typ > 9) GlobalFail("TAtomEditorForm.GetAtom eptCombo");
        auto value = std::make_unique<TEvParUV>();
        const auto id = comboIds_.find(typ);
        // The method is const, so it uses find, as operator[] could insert an entry. A type with
        // no remembered choice gets CurrentElementId.
        value->V = id == comboIds_.end() ? CurrentElementId : id->second;
        atom = std::move(value);
        break;
    }
    case TEventParamKind::Number: {
        if (!SpinRangeOf(typ)) GlobalFail("TAtomEditorForm.GetAtom eptSpin");
        auto value = std::make_unique<TEvParUV>();
        value->V = SpinValue();
        atom = std::move(value);
        break;
    }
    case TEventParamKind::TwoStrings: {
        auto pair = std::make_unique<TEvParDStr>();
        pair->S1 = Text(str1_);
        pair->S2 = Text(str2_);
        atom = std::move(pair);
        break;
    }
    case TEventParamKind::TwoTexts: {
        auto pair = std::make_unique<TEvParDMemo>();
        pair->S1 = Text(memo1_);
        pair->S2 = Text(memo2_);
        atom = std::move(pair);
        break;
    }
    case TEventParamKind::StringAndGrid: {
        auto grid = std::make_unique<TEvParGrid>();
        grid->S = TrimBlanks(Text(gridString_));
        // The new atom has exactly GridColumns columns, even if the one loaded had fewer or more.
        grid->Columns.resize(GridColumns);
        std::vector<TStringColl*> columns;
        for (TOwned<TStringColl>& column : grid->Columns) columns.push_back(column.get());
        grid_->StoreToColls(columns);
        atom = std::move(grid);
        break;
    }
    }
    if (!atom) GlobalFail("TAtomEditorForm.GetAtom Typ ??");
    // Set once for all kinds; SetAtom later depends on this number to choose the class it casts
    // to.
    atom->Typ = typ;
    return atom;
}

// Returns null when the dialog is not accepted. The atom passed in is never changed: the result is
// a separate object, read from the form while it still exists, and replacing the old atom is up to
// the caller. A null atom starts a new one.
std::unique_ptr<TEventAtom> EditEventAtom(const TEventAtom* atom, QWidget* parent) {
    TAtomEditorForm form(atom, parent);
    if (!RunModal(form)) return nullptr;
    return form.GetAtom();
}
