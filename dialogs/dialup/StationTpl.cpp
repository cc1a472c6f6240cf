/*
 * Edits a station template on three tabs: the handshake data, the banner, and the table of address
 * pairs. Most of the dialog works on the TStationRec passed in, but two banner settings come from
 * elsewhere: the from-file flag from MemVorIni and the file name from the alternative
 * configuration. Commit writes to all three places, and the shared configuration is touched only
 * under TAltCfgLock.
 */
#include "dialogs/dialup/StationTpl.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/ini/MemVorIni.h"
#include "config/records/AltRecs.h"
#include "config/rules/GridChecks.h"
#include "core/base/LngTools.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/text/xText.h"
#include "dialogs/DlgServices.h"
#include "dialogs/dialup/DialupParts.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t StationHelpContext = 1070;
// Row 0 of the grid holds the titles, so a field with index k stands on row k + 1; index 2 would
// be row 3.
constexpr int AddressRow = 1 + int(TStationField::Addrs);

} // namespace

TFidoTemplateEditor::TFidoTemplateEditor(TStationRec& station, QWidget* parent)
    : TCfgDialog("FidoTemplateEditor", LngFormStationTemplate, parent), station_(station) {
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QFormLayout;
    name_ = NewNamed<QLineEdit>(this, "ilName");
    AddLabelledRow(nameRow, this, "llName", name_);
    layout->addLayout(nameRow);
    auto* pages = NewNamed<QTabWidget>(this, "pcTemplate");
    layout->addWidget(pages);

    auto* emsiPage = NewNamed<QWidget>(pages, "tsEmsi");
    auto* emsiLayout = new QVBoxLayout(emsiPage);
    emsi_ = FixedRowsGrid(emsiPage, "gdEmsi", LngStationDataTitles, StationDataCount);
    emsiLayout->addWidget(emsi_);
    pages->addTab(emsiPage, QString());

    auto* bannerPage = NewNamed<QWidget>(pages, "tsBanner");
    auto* bannerLayout = new QVBoxLayout(bannerPage);
    banner_ = NewNamed<QPlainTextEdit>(bannerPage, "mBanner");
    bannerLayout->addWidget(banner_);
    fromFile_ = NewNamed<QCheckBox>(bannerPage, "cbBannerFromFile");
    bannerLayout->addWidget(fromFile_);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(NewNamed<QLabel>(bannerPage, "llBannerFile"));
    bannerFile_ = NewNamed<QLineEdit>(bannerPage, "ilBannerFile");
    fileRow->addWidget(bannerFile_);
    browse_ = NewNamed<QPushButton>(bannerPage, "bBrowse");
    fileRow->addWidget(browse_);
    bannerLayout->addLayout(fileRow);
    pages->addTab(bannerPage, QString());

    auto* akaPage = NewNamed<QWidget>(pages, "tsAka");
    auto* akaLayout = new QVBoxLayout(akaPage);
    akas_ = NumberedGrid(akaPage, "gdAka", LngAkaGridTitles, 2);
    akas_->SetColWidth(1, 200);
    akaLayout->addWidget(akas_);
    pages->addTab(akaPage, QString());

    AddDialogButtons(this, layout, StationHelpContext);
    Translate();
    resize(520, 380);

    name_->setText(QString::fromStdString(station.FName));
    TStringColl* stationData[] = {station.Data.get()};
    LoadGrid(*emsi_, stationData);
    banner_->setPlainText(QString::fromStdString(station.Banner));
    // The order of the collections sets the grid columns: remote masks in column 1, local
    // addresses in column 2. Commit must list them in the same order, or the two would be swapped
    // on saving.
    TStringColl* akas[] = {station.RemoteAkas.get(), station.LocalAkas.get()};
    LoadGrid(*akas_, akas);
    fromFile_->setChecked(MemVorIni()->ExtBanner);
    {
        // The lock covers the test and the read together, as the station record belongs to the
        // shared configuration. The record may be absent, and the file name field then stays
        // empty.
        TAltCfgLock lock;
        if (AltCfg().Station) bannerFile_->setText(QString::fromStdString(AltCfg().Station->FileName));
    }
    // The toggle signal is not connected yet, so the enabled state has to be set by hand once.
    ShowBannerSource();
    connect(fromFile_, &QCheckBox::toggled, this, [this] { ShowBannerSource(); });
    connect(browse_, &QPushButton::clicked, this, [this] { BrowseBannerFile(); });
}

// Enables either the banner text or the file controls. Disabling does not clear them, and Commit
// stores both whatever the choice, so switching the source loses neither.
void TFidoTemplateEditor::ShowBannerSource() {
    const bool fromFile = fromFile_->isChecked();
    banner_->setEnabled(!fromFile);
    bannerFile_->setEnabled(fromFile);
    browse_->setEnabled(fromFile);
}

void TFidoTemplateEditor::BrowseBannerFile() {
    std::string chosen =
        DlgServices().ChooseOpenFile(windowTitle().toStdString(), LngStr(LngAllFilesFilter), this);
    // An empty result means that no file was chosen, and the name already entered is kept.
    if (!chosen.empty()) bannerFile_->setText(QString::fromStdString(chosen));
}

// Checks the address field of the station data first, then the address table. Only the first
// failure is reported; for the address field the grid cursor is also put on the failing cell.
std::optional<TBadItem> TFidoTemplateEditor::FirstBadItem() {
    if (!CheckAddrList(emsi_->GetCellText(1, AddressRow), 0)) {
        emsi_->SetRow(AddressRow);
        emsi_->SetCol(1);
        return TBadItem{emsi_, {}};
    }
    if (!ValidAkaGrid(*akas_)) return TBadItem{akas_, {}};
    return std::nullopt;
}

void TFidoTemplateEditor::Commit() {
    station_.FName = TrimBlanks(name_->text().toStdString());
    TStringColl* stationData[] = {station_.Data.get()};
    emsi_->StoreToColls(stationData);
    station_.Banner = banner_->toPlainText().toStdString();
    TStringColl* akas[] = {station_.RemoteAkas.get(), station_.LocalAkas.get()};
    akas_->StoreToColls(akas);
    // The banner source is the station's, not the template's: it is kept even when the dial-up
    // configuration is cancelled later.
    const bool fromFile = fromFile_->isChecked();
    UpdateMemVorIni([fromFile](TMemVorIni& ini) { ini.ExtBanner = fromFile; });
    {
        TAltCfgLock lock;
        // The record is created on first use, since the configuration may have none; without this
        // the next line would dereference null.
        if (!AltCfg().Station) AltCfg().Station = std::make_unique<TAltStationRec>();
        AltCfg().Station->FileName = TrimBlanks(bannerFile_->text().toStdString());
    }
    // The inner block has ended, so the lock taken above is released before the save begins.
    SaveAltConfig(0);
}

bool EditStationTemplate(TStationRec& station, QWidget* parent) {
    TFidoTemplateEditor form(station, parent);
    return RunModal(form);
}
