/*
 * Shows the file-request settings in a two-page dialog and writes them back on OK. The constructor
 * copies the stored lists under the configuration lock, then takes a checksum of that copy and
 * fills the widgets from it. FirstBadItem rejects repeated directories or aliases, and Commit
 * reads the widgets into a fresh TFreqData, compares it with the remembered flags and checksum,
 * and replaces the stored data. The widgets are read and filled outside the lock, which is held
 * only for the copying.
 */
#include "dialogs/files/FreqCfg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/records/MiscRecs.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/text/StrUtil.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t FreqHelpContext = 1030;

// Over lists 4, 3, 2, 1, 0 and then 5, each continuing from the one before.
uint32_t FreqCrc(const TFreqData& data) {
    // Both checksums that are compared come from here, so the order matters only in being the same
    // for both. The flags are not covered; Commit compares them separately.
    uint32_t crc = 0xFFFFFFFFu;
    for (int list : {4, 3, 2, 1, 0, 5}) crc = data.List(static_cast<TFreqList>(list)).CalcCrc(crc);
    return crc;
}

// The first later row whose first column repeats an earlier one, without regard to case.
std::optional<std::pair<int, int>> RepeatedRow(const TAdvGrid& grid) {
    for (int a = grid.FixedRows(); a < grid.RowCount(); ++a) {
        const std::string first = UpperCase(TrimBlanks(grid.GetCellText(1, a)));
        // Blank first cells never count as repeats. With data from row 1, the rows "Pub", "" and "
        // pub" give the pair (1, 3).
        if (first.empty()) continue;
        for (int b = a + 1; b < grid.RowCount(); ++b)
            if (UpperCase(TrimBlanks(grid.GetCellText(1, b))) == first) return std::make_pair(a, b);
    }
    return std::nullopt;
}

} // namespace

TFreqCfgForm::TFreqCfgForm(QWidget* parent) : TCfgDialog("FreqCfgForm", LngFormFreqCfg, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* pages = NewNamed<QTabWidget>(this, "pcFreq");
    auto* general = new QWidget(pages);
    auto* generalLayout = new QVBoxLayout(general);
    useSrif_ = NewNamed<QCheckBox>(general, "cbSRIF");
    generalLayout->addWidget(useSrif_);
    generalLayout->addWidget(NewNamed<QLabel>(general, "llSRIF"));
    srif_ = NewNamed<QLineEdit>(general, "lSRIF");
    generalLayout->addWidget(srif_);
    disable_ = NewNamed<QCheckBox>(general, "cbDisable");
    recursive_ = NewNamed<QCheckBox>(general, "cbRecursive");
    masks_ = NewNamed<QCheckBox>(general, "cbMasks");
    for (QCheckBox* box : {disable_, recursive_, masks_}) generalLayout->addWidget(box);
    generalLayout->addWidget(NewNamed<QLabel>(general, "llDirs"));
    dirs_ = NumberedGrid(general, "gDirs", LngFreqDirColumns, 2);
    dirs_->PasswordCol = 2;
    dirs_->SetColWidth(1, 260);
    generalLayout->addWidget(dirs_);
    pages->addTab(general, QString());
    auto* aliasPage = new QWidget(pages);
    auto* aliasLayout = new QVBoxLayout(aliasPage);
    aliasLayout->addWidget(NewNamed<QLabel>(aliasPage, "llAls"));
    aliases_ = NumberedGrid(aliasPage, "gAls", LngFreqAliasColumns, 3);
    aliases_->PasswordCol = 3;
    aliases_->SetColWidth(1, 120);
    aliases_->SetColWidth(2, 220);
    aliasLayout->addWidget(aliases_);
    pages->addTab(aliasPage, QString());
    layout->addWidget(pages);
    AddDialogButtons(this, layout, FreqHelpContext);
    Translate();
    resize(560, 440);

    TFreqData copy;
    {
        TCfgLock lock;
        if (Cfg().FreqData) {
            const TFreqData& stored = *Cfg().FreqData;
            flags_ = stored.Flags;
            for (int i = 0; i < FreqListCount; ++i) {
                const TStringColl& from = stored.List(static_cast<TFreqList>(i));
                TStringColl& to = copy.List(static_cast<TFreqList>(i));
                to.FreeAll();
                for (int64_t j = 0; j < from.Count(); ++j) to.Add(from.StringAt(j));
            }
        }
    }
    // Taken before the widgets see the data, as the state Commit compares against.
    crc_ = FreqCrc(copy);
    useSrif_->setChecked(flags_ & FreqProcessor);
    disable_->setChecked(flags_ & FreqDisabled);
    recursive_->setChecked(flags_ & FreqRecursive);
    masks_->setChecked(flags_ & FreqMasks);
    const TStringColl& processor = copy.List(TFreqList::Processor);
    if (processor.Count() > 0) srif_->setText(QString::fromStdString(processor.StringAt(0)));
    TStringColl* dirColls[] = {&copy.List(TFreqList::Dirs), &copy.List(TFreqList::DirPasswords)};
    LoadGrid(*dirs_, dirColls);
    TStringColl* aliasColls[] = {&copy.List(TFreqList::Aliases), &copy.List(TFreqList::AliasPaths),
                                 &copy.List(TFreqList::AliasPasswords)};
    LoadGrid(*aliases_, aliasColls);
    ShowSrifChoice();
    // clicked reports only the user's clicks, not setChecked, so the state just loaded is applied
    // by the direct call above.
    connect(useSrif_, &QCheckBox::clicked, this, [this] { ShowSrifChoice(); });
}

void TFreqCfgForm::ShowSrifChoice() {
    const bool srif = useSrif_->isChecked();
    srif_->setEnabled(srif);
    // These labels have no member and are found by the object names the constructor gave them; a
    // renamed label would make findChild return null here.
    findChild<QLabel*>("llSRIF")->setEnabled(srif);
    // disable_ is not in this list, so it stays usable in both modes.
    for (QWidget* other : std::initializer_list<QWidget*>{
             findChild<QLabel*>("llDirs"), findChild<QLabel*>("llAls"), dirs_, aliases_, recursive_, masks_})
        other->setEnabled(!srif);
}

uint8_t TFreqCfgForm::CheckedFlags() const {
    // Stored bits that have no check box are carried over unchanged; the four with boxes are
    // cleared first so that an unchecked box really drops its bit.
    uint8_t flags =
        static_cast<uint8_t>(flags_ & ~(FreqProcessor | FreqDisabled | FreqRecursive | FreqMasks));
    if (useSrif_->isChecked()) flags |= FreqProcessor;
    if (disable_->isChecked()) flags |= FreqDisabled;
    if (recursive_->isChecked()) flags |= FreqRecursive;
    if (masks_->isChecked()) flags |= FreqMasks;
    return flags;
}

std::optional<TBadItem> TFreqCfgForm::FirstBadItem() {
    // Directories are checked before aliases, and the later row of the pair is selected, since
    // that one is reported as the repeat. Both row numbers count the heading row as 0.
    for (TAdvGrid* grid : {dirs_, aliases_}) {
        if (const std::optional<std::pair<int, int>> repeat = RepeatedRow(*grid)) {
            grid->SelectRow(repeat->second);
            const std::string title = TrimBlanks(grid->GetCellText(1, 0));
            return TBadItem{grid, title + " on line " + std::to_string(repeat->second) +
                                      " is already specified on line " + std::to_string(repeat->first)};
        }
    }
    return std::nullopt;
}

void TFreqCfgForm::Commit() {
    TFreqData edited;
    TStringColl* dirColls[] = {&edited.List(TFreqList::Dirs), &edited.List(TFreqList::DirPasswords)};
    dirs_->StoreToColls(dirColls);
    TStringColl* aliasColls[] = {&edited.List(TFreqList::Aliases), &edited.List(TFreqList::AliasPaths),
                                 &edited.List(TFreqList::AliasPasswords)};
    aliases_->StoreToColls(aliasColls);
    TStringColl& processor = edited.List(TFreqList::Processor);
    processor.FreeAll();
    // The list always ends up with exactly one entry, an empty string when the line is blank; the
    // constructor reads back entry 0.
    processor.Add(TrimBlanks(srif_->text().toStdString()));
    const uint8_t flags = CheckedFlags();
    // The stored data is replaced below in either case; this only decides whether SaveConfig is
    // called.
    const bool changed = flags != flags_ || FreqCrc(edited) != crc_;
    {
        TCfgLock lock;
        if (!Cfg().FreqData) Cfg().FreqData = std::make_unique<TFreqData>();
        TFreqData& target = *Cfg().FreqData;
        for (int i = 0; i < FreqListCount; ++i) {
            TStringColl& to = target.List(static_cast<TFreqList>(i));
            const TStringColl& from = edited.List(static_cast<TFreqList>(i));
            // Clearing first makes the stored list an exact replacement, so rows deleted in the
            // grid vanish here too.
            to.FreeAll();
            for (int64_t j = 0; j < from.Count(); ++j) to.Add(from.StringAt(j));
        }
        target.Flags = flags;
    }
    if (changed) (void)SaveConfig();
}

bool ConfigureFileRequests(QWidget* parent) {
    TFreqCfgForm form(parent);
    return RunModal(form);
}
