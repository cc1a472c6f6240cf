/*
 * Edits the nodelist files and the phone prefix table in two grids, and writes them to the
 * configuration. The constructor fills the grids under the configuration lock and then takes a
 * checksum of their content, which Changed later compares with a fresh one. Checking, comparing
 * and committing all read the grids through FromGrids, so they see the same three lists.
 */
#include "dialogs/nodelist/NodelistCfg.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/ftn/NodeItems.h"
#include "dialogs/HelpContext.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

// A working copy of the grids' content, apart from the configuration, so it can be filled and
// checked without the lock. Prefixes and Replacements belong together by row.
struct TNodelistLists {
    TStringColl Files;
    TStringColl Prefixes;
    TStringColl Replacements;
};

// The column order must match the one the constructor loads with: prefixes first, replacements
// second. Swapping it in one place only would exchange the two lists on saving.
void FromGrids(TAdvGrid& files, TAdvGrid& phones, TNodelistLists& lists) {
    TStringColl* fileCols[] = {&lists.Files};
    files.StoreToColls(fileCols);
    TStringColl* phoneCols[] = {&lists.Prefixes, &lists.Replacements};
    phones.StoreToColls(phoneCols);
}

} // namespace

TNodeListCfgForm::TNodeListCfgForm(QWidget* parent)
    : TCfgDialog("NodeListCfgForm", LngFormNodelistConfig, parent) {
    auto* layout = new QVBoxLayout(this);
    pages_ = NewNamed<QTabWidget>(this, "pcNodelist");
    auto* filesPage = NewNamed<QWidget>(pages_, "tsFiles");
    auto* filesLayout = new QVBoxLayout(filesPage);
    files_ = NumberedGrid(filesPage, "gdFiles", LngNodelistFileTitles, 1);
    filesLayout->addWidget(files_);
    pages_->addTab(filesPage, QString());
    auto* phonesPage = NewNamed<QWidget>(pages_, "tsPhones");
    auto* phonesLayout = new QVBoxLayout(phonesPage);
    phones_ = NumberedGrid(phonesPage, "gdPhones", LngPhonePrefixTitles, 2);
    phones_->SetColWidth(1, 140);
    phonesLayout->addWidget(phones_);
    pages_->addTab(phonesPage, QString());
    layout->addWidget(pages_, 1);
    AddDialogButtons(this, layout, NodelistConfigHelpContext);
    Translate();
    resize(520, 360);

    {
        TCfgLock lock;
        // A configuration without nodelist data is valid: nothing is loaded, and Commit creates
        // the record.
        if (const TNodelistData* nodelist = Cfg().NodelistData.get()) {
            TStringColl* fileCols[] = {nodelist->Files.get()};
            LoadGrid(*files_, fileCols);
            TStringColl* phoneCols[] = {nodelist->PhonePrefixes.get(), nodelist->PhoneReplacements.get()};
            LoadGrid(*phones_, phoneCols);
        }
    }
    // Measured on what the grids show, so that loading them (trimmed cells, no trailing empty
    // rows) does not count as a change.
    openedCrc_ = GridsCrc();
}

uint32_t TNodeListCfgForm::GridsCrc() const {
    TNodelistLists lists;
    FromGrids(*files_, *phones_, lists);
    // Each list's checksum is the seed for the next, so the final value depends on all three lists
    // and on their order.
    uint32_t crc = uint32_t(-1);
    for (const TStringColl* coll : {&lists.Files, &lists.Prefixes, &lists.Replacements}) {
        // The count goes in too: an empty row moved from one list to another is a change.
        crc = coll->CalcCrc(crc ^ uint32_t(coll->Count()));
    }
    return crc;
}

std::optional<TBadItem> TNodeListCfgForm::FirstBadItem() {
    TNodelistLists lists;
    FromGrids(*files_, *phones_, lists);
    for (int64_t i = 0; i < lists.Prefixes.Count(); ++i) {
        const std::string& prefix = lists.Prefixes.StringAt(i);
        if (IsValidPhonePrefix(prefix)) continue;
        phones_->SetRow(int32_t(i) + phones_->FixedRows());
        phones_->SetCol(1);
        return TBadItem{phones_, FormatLng(LngBadPhonePrefixLine, prefix, int(i + 1))};
    }
    return std::nullopt;
}

bool TNodeListCfgForm::Changed() const {
    return GridsCrc() != openedCrc_;
}

void TNodeListCfgForm::Commit() {
    TNodelistLists lists;
    FromGrids(*files_, *phones_, lists);
    {
        TCfgLock lock;
        TCfgContainer& cfg = Cfg();
        // Created on the first commit, so that the copies below have a record to go into.
        if (!cfg.NodelistData) cfg.NodelistData = std::make_unique<TNodelistData>();
        TNodelistData& nodelist = *cfg.NodelistData;
        lists.Files.CopyTo(*nodelist.Files);
        lists.Prefixes.CopyTo(*nodelist.PhonePrefixes);
        lists.Replacements.CopyTo(*nodelist.PhoneReplacements);
    }
    saved_ = true;
    // Saving comes after the block that holds the lock has ended, with all three lists already
    // replaced together under it.
    SaveConfig(0);
}

bool ConfigureNodelist(QWidget* parent) {
    TNodeListCfgForm form(parent);
    return RunModal(form);
}
