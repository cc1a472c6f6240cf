/*
 * Edits the two kinds of polls on working copies, and the ini options through spin boxes and check
 * boxes. The constructor builds the pages, copies the collections out of the configuration, takes
 * their CRC and fills the controls. FirstBadItem() reads both grids back into fresh working
 * copies, and Commit() relies on that having been done. Commit() stores the ini options in any
 * case, but swaps the copies into the configuration and saves it only when the CRC differs from
 * the one taken at the start.
 */
#include "dialogs/events/PollSetup.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/imports/ImportMerge.h"
#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "config/rules/GridChecks.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/ftn/AddressMasks.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/PollParams.h"
#include "core/io/Crc.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"
#include "widgets/xSpinEdit.h"

namespace {

constexpr uint32_t PollsHelpContext = 1950;

struct TOptionSpin {
    const char* Name;
    const char* Label;
    int32_t Min;
    int32_t Max;
};

// The index here is also the index in options_, in the constructor's values[] and in Commit(), so
// a row added or moved must be followed in all of them. The first three rows go to the box of the
// try counters, the rest to the time-outs.
constexpr TOptionSpin OptionSpins[] = {
    {"seBusy", "llBusy", 1, 99},           {"seNoConnect", "llNoConnect", 1, 99},
    {"seFail", "llFail", 1, 99},           {"seRetry", "llRetry", 1, 14400},
    {"seStandOff", "llStandOff", 1, 2880}, {"seCallTime", "llCallTime", 30, 200},
};

const char* const AskFlagNames[] = {"cbAskReject", "cbAskSkip", "cbRejectTic", "cbSkipTic"};

// Brings a value outside the spin box's limits to the nearer one: for seCallTime 10 becomes 30 and
// 250 becomes 200.
int32_t Clamped(const TxSpinEdit* spin) {
    return std::clamp(spin->Value(), spin->MinValue, spin->MaxValue);
}

// Fixed columns are left out, so a row's number does not make it count as filled; a cell of
// nothing but blanks counts as empty.
bool RowBlank(const TAdvGrid& grid, int row) {
    for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
        if (!TrimBlanks(grid.GetCellText(c, row)).empty()) return false;
    return true;
}

// The last row that is not blank, FixedRows() - 1 when all are.
int LastFilledRow(const TAdvGrid& grid) {
    // Blank rows between filled ones are included: with rows 1 and 3 filled and row 2 blank the
    // result is 3, so ReadExternal() checks row 2 as well. With one fixed row and nothing filled
    // it is 0, and the loop there does not run.
    int last = grid.FixedRows() - 1;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        if (!RowBlank(grid, r)) last = r;
    return last;
}

// Moves the grid's current cell to the bad one, so the user lands on it. The message stays empty
// where the check has already shown its own, as CheckExtPollOptions() does.
TBadItem BadCell(TAdvGrid* grid, int col, int row, std::string message = {}) {
    grid->SetRow(row);
    grid->SetCol(col);
    return TBadItem{grid, std::move(message)};
}

} // namespace

uint32_t PollsCrc(const TExtPollColl& extPolls, const TPerPollColl& perPolls) {
    // The external polls' result is the seed for the periodical ones, so swapping the two calls
    // would change the value even for equal polls.
    uint32_t crc = perPolls.CalcCrc(extPolls.CalcCrc(uint32_t(-1)));
    // The option values come from the live configuration and not from an argument, hence the lock.
    // The form calls this outside its own locked blocks.
    TCfgLock lock;
    if (const TPollOptionsData* options = Cfg().PollOptions.get())
        for (int32_t value : options->Values) crc = Crc32OfInt(uint32_t(value), crc);
    return crc;
}

bool CheckExtPollOptions(const std::string& options, HWND owner) {
    // The checks work on a copy and each takes its part off the front, so their order is the order
    // of the fields. The first failure ends the check, and whatever but blanks is left at the end
    // is reported as unexpected.
    std::string rest = options;
    for (int i = 0; i < 4; ++i)
        if (!CheckNumList(rest, owner)) return false;
    if (!CheckPollSleep(rest, owner) || !CheckPollExitCode(rest, owner)) return false;
    rest = TrimBlanks(rest);
    if (rest.empty()) return true;
    ShowError(FormatLng(LngUnexpectedData, rest), owner);
    return false;
}

TPollSetupForm::TPollSetupForm(QWidget* parent)
    : TCfgDialog("PollSetupForm", LngFormPollSetup, parent), perPolls_(std::make_unique<TPerPollColl>()),
      extPolls_(std::make_unique<TExtPollColl>()) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = NewNamed<QTabWidget>(this, "pcPolls");
    layout->addWidget(pages);

    auto* periodicalPage = NewNamed<QWidget>(pages, "tsPeriodical");
    auto* periodicalLayout = new QVBoxLayout(periodicalPage);
    periodical_ = NumberedGrid(periodicalPage, "gdPeriodical", LngPerPollTitles, 2);
    periodical_->SetColWidth(1, 160);
    periodicalLayout->addWidget(periodical_);
    pages->addTab(periodicalPage, QString());

    auto* optionsPage = NewNamed<QWidget>(pages, "tsOptions");
    auto* optionsLayout = new QVBoxLayout(optionsPage);
    auto* counters = NewNamed<QGroupBox>(optionsPage, "gbTryCounters");
    auto* countersLayout = new QFormLayout(counters);
    auto* timeouts = NewNamed<QGroupBox>(optionsPage, "gbTimeouts");
    auto* timeoutsLayout = new QFormLayout(timeouts);
    for (size_t i = 0; i < options_.size(); ++i) {
        QGroupBox* box = i < 3 ? counters : timeouts;
        auto* spin = NewNamed<TxSpinEdit>(box, OptionSpins[i].Name);
        spin->MinValue = OptionSpins[i].Min;
        spin->MaxValue = OptionSpins[i].Max;
        AddLabelledRow(i < 3 ? countersLayout : timeoutsLayout, box, OptionSpins[i].Label, spin);
        options_[i] = spin;
    }
    optionsLayout->addWidget(counters);
    optionsLayout->addWidget(timeouts);
    transmitHold_ = NewNamed<QCheckBox>(optionsPage, "cbTransmitHold");
    directAsNormal_ = NewNamed<QCheckBox>(optionsPage, "cbDirectAsNormal");
    optionsLayout->addWidget(transmitHold_);
    optionsLayout->addWidget(directAsNormal_);
    optionsLayout->addStretch();
    pages->addTab(optionsPage, QString());

    auto* externalPage = NewNamed<QWidget>(pages, "tsExternal");
    auto* externalLayout = new QVBoxLayout(externalPage);
    external_ = NumberedGrid(externalPage, "gdExternal", LngExtPollTitles, 3);
    external_->SetColWidth(1, 140);
    external_->SetColWidth(2, 140);
    externalLayout->addWidget(external_);
    pages->addTab(externalPage, QString());

    auto* additionalPage = NewNamed<QWidget>(pages, "tsAdditional");
    auto* additionalLayout = new QVBoxLayout(additionalPage);
    for (size_t i = 0; i < askFlags_.size(); ++i) {
        askFlags_[i] = NewNamed<QCheckBox>(additionalPage, AskFlagNames[i]);
        additionalLayout->addWidget(askFlags_[i]);
    }
    additionalLayout->addStretch();
    pages->addTab(additionalPage, QString());

    AddDialogButtons(this, layout, PollsHelpContext);
    Translate();
    resize(560, 400);

    {
        // The lock covers just the copying, not the editing that follows. A collection the
        // configuration does not have leaves its working copy empty.
        TCfgLock lock;
        const TCfgContainer& cfg = Cfg();
        if (cfg.PerPolls) cfg.PerPolls->CopyTo(*perPolls_);
        if (cfg.ExtPolls) cfg.ExtPolls->CopyTo(*extPolls_);
    }
    // Taken from the copies as loaded, before an edit can reach them; Commit() compares against
    // it.
    crc_ = PollsCrc(*extPolls_, *perPolls_);
    // Row 0 is the header and record i goes to row i + 1. Three polls make 4 rows, while no polls
    // still make 2: ReadPeriodical() takes that single blank row for an empty list.
    periodical_->SetRowCount(1 + int(std::max<int64_t>(1, perPolls_->Count())));
    for (int64_t i = 0; i < perPolls_->Count(); ++i) {
        const TPerPollRec& rec = *perPolls_->Rec(i);
        periodical_->SetCellText(1, int(i) + 1, rec.Cron);
        periodical_->SetCellText(2, int(i) + 1, rec.List->AddrsToStr());
    }
    external_->SetRowCount(1 + int(std::max<int64_t>(1, extPolls_->Count())));
    for (int64_t i = 0; i < extPolls_->Count(); ++i) {
        const TExtPoll& rec = *extPolls_->Rec(i);
        external_->SetCellText(1, int(i) + 1, rec.Addrs);
        external_->SetCellText(2, int(i) + 1, rec.Options);
        external_->SetCellText(3, int(i) + 1, rec.App);
    }

    const std::shared_ptr<const TMemVorIni> ini = MemVorIni();
    // This refers into the snapshot, so ini has to stay in scope as long as flags is used.
    const TVorFidoPollsFlags& flags = ini->PollsFlags;
    const int32_t values[] = {flags.Busy, flags.NoC, flags.Fail, flags.Retry, flags.StandOff, flags.TimeDial};
    for (size_t i = 0; i < options_.size(); ++i) options_[i]->SetValue(values[i]);
    transmitHold_->setChecked(ini->TransmitHold);
    directAsNormal_->setChecked(ini->DirectAsNormal);
    // A string shorter than four characters leaves the remaining boxes clear: "10" ticks the first
    // box alone.
    for (size_t i = 0; i < askFlags_.size(); ++i)
        askFlags_[i]->setChecked(ini->FileAskFlags.size() > i && ini->FileAskFlags[i] == '1');
}

TPollSetupForm::~TPollSetupForm() = default;

// Builds the new list aside and moves it to perPolls_ after the last check, so a bad row leaves
// the earlier working copy whole.
std::optional<TBadItem> TPollSetupForm::ReadPeriodical() {
    auto polls = std::make_unique<TPerPollColl>();
    // Only a grid with one single blank row means no polls. In a longer grid blank rows are not
    // skipped but go through the checks like the others.
    const bool empty = periodical_->RowCount() == 2 && RowBlank(*periodical_, 1);
    if (!empty) {
        if (!ValidCronGrid(*periodical_)) return TBadItem{periodical_, {}};
        TRowAddresses rows;
        for (int r = periodical_->FixedRows(); r < periodical_->RowCount(); ++r) {
            const std::string text = TrimBlanks(periodical_->GetCellText(2, r));
            std::unique_ptr<TFidoAddrColl> addrs = AddrListFromStr(text);
            if (!addrs) return BadCell(periodical_, 2, r, FormatLng(LngInvalidAddrListLine, text, r));
            rows.emplace_back();
            // The addresses are noted before addrs hands its list to the record. Each grid row has
            // one entry in rows, and the search for duplicates runs once they are all there.
            for (int64_t i = 0; i < addrs->Count(); ++i) rows.back().push_back(addrs->Addr(i));
            auto rec = std::make_unique<TPerPollRec>();
            rec->Cron = TrimBlanks(periodical_->GetCellText(1, r));
            rec->List.reset(std::move(addrs));
            polls->Add(std::move(rec));
        }
        if (!CheckDuplicateAddresses(rows, *periodical_, LngDuplicatePollAddress))
            return TBadItem{periodical_, {}};
    }
    perPolls_ = std::move(polls);
    return std::nullopt;
}

// Blank rows at the end are dropped, those in between are checked and kept when they pass. As with
// the periodical polls, extPolls_ is replaced only when every row was accepted.
std::optional<TBadItem> TPollSetupForm::ReadExternal() {
    auto polls = std::make_unique<TExtPollColl>();
    const int last = LastFilledRow(*external_);
    for (int r = external_->FixedRows(); r <= last; ++r) {
        auto rec = std::make_unique<TExtPoll>();
        rec->Addrs = TrimBlanks(external_->GetCellText(1, r));
        rec->Options = TrimBlanks(external_->GetCellText(2, r));
        rec->App = TrimBlanks(external_->GetCellText(3, r));
        if (!CheckAddrMaskList(rec->Addrs, 0)) return BadCell(external_, 1, r);
        if (!CheckExtPollOptions(rec->Options, 0)) return BadCell(external_, 2, r);
        polls->Add(std::move(rec));
    }
    extPolls_ = std::move(polls);
    return std::nullopt;
}

// When nothing is bad, both working copies hold what the grids show, ready for Commit(). A bad
// periodical row ends the reading before the external grid is looked at.
std::optional<TBadItem> TPollSetupForm::FirstBadItem() {
    if (std::optional<TBadItem> bad = ReadPeriodical()) return bad;
    return ReadExternal();
}

void TPollSetupForm::Commit() {
    // The readers of the options take their snapshot of the settings: the new ones go in whole.
    TVorFidoPollsFlags flags;
    flags.Busy = Clamped(options_[0]);
    flags.NoC = Clamped(options_[1]);
    flags.Fail = Clamped(options_[2]);
    flags.Retry = Clamped(options_[3]);
    flags.StandOff = Clamped(options_[4]);
    flags.TimeDial = Clamped(options_[5]);
    // One digit for each box, in the order of askFlags_: the first and the last ticked give
    // "1001". The constructor reads them back by position.
    const std::string askFlags =
        Format("%d%d%d%d", int(askFlags_[0]->isChecked()), int(askFlags_[1]->isChecked()),
               int(askFlags_[2]->isChecked()), int(askFlags_[3]->isChecked()));
    const bool transmitHold = transmitHold_->isChecked();
    const bool directAsNormal = directAsNormal_->isChecked();
    // This comes before the CRC test, so the ini settings are stored even when the polls stayed
    // the same.
    UpdateMemVorIni([&](TMemVorIni& ini) {
        ini.SetPollsFlags(flags);
        ini.TransmitHold = transmitHold;
        ini.DirectAsNormal = directAsNormal;
        ini.FileAskFlags = askFlags;
    });
    if (PollsCrc(*extPolls_, *perPolls_) == crc_) return;
    {
        TCfgLock lock;
        // The swap leaves the old collections with the form, which frees them when it goes,
        // outside the lock. From here on perPolls_ and extPolls_ no longer hold the edited polls.
        std::swap(Cfg().PerPolls, perPolls_);
        std::swap(Cfg().ExtPolls, extPolls_);
    }
    changed_ = true;
    SaveConfig(0);
}

// Cancel gives false, and so does OK when the ini settings alone were changed.
bool ConfigurePolls(QWidget* parent) {
    TPollSetupForm form(parent);
    return RunModal(form) && form.PollsChanged();
}
