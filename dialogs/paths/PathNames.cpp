/*
 * Edits eight directory paths and a zone number in a grid and a spin box. The constructor fills
 * the widgets from the settings and keeps the paths in loaded_; Commit compares the typed rows
 * with that copy, writes the settings and sets outcome_, which ConfigurePathNames returns after
 * the modal run. Loading and storing both go through RowFields, so a row stands for the same
 * setting in both directions.
 */
#include "dialogs/paths/PathNames.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "config/ini/MemVorIni.h"
#include "config/records/CfgLock.h"
#include "core/base/LngTools.h"
#include "core/base/Notices.h"
#include "dialogs/dialup/DialupParts.h"
#include "platform/DirectoryCalls.h"
#include "resources/LngIds.h"
#include "widgets/AdvGrid.h"

namespace {

constexpr uint32_t PathNamesHelpContext = 1670;
// Commit treats these two rows apart and starts its loop at ConfigRow + 1, so they must stay the
// first two entries of RowFields.
constexpr int HomeRow = 0;
constexpr int ConfigRow = 1;
constexpr uint16_t MaxZone = 4095;

// The rows in their order: home, config, secure, insecure and temporary inbound, outbound, logs,
// flags.
std::array<std::string*, TPathNamesForm::Rows> RowFields(TMemVorIni& ini) {
    // The pointers aim into the ini passed in and are good only while that object lives.
    return {&ini.HomeDir,     &ini.Config,   &ini.SecureInbound, &ini.Inbound,
            &ini.TempInbound, &ini.Outbound, &ini.Logs,          &ini.FlagsDir};
}

} // namespace

TPathNamesForm::TPathNamesForm(QWidget* parent) : TCfgDialog("PathNamesForm", LngFormPathNames, parent) {
    auto* layout = new QVBoxLayout(this);
    grid_ = FixedRowsGrid(this, "gPaths", LngPathRowTitles, Rows);
    grid_->SetColWidth(0, 140);
    layout->addWidget(grid_, 1);
    auto* zoneRow = new QFormLayout;
    zone_ = NewNamed<QSpinBox>(this, "seZone");
    zone_->setRange(1, MaxZone);
    AddLabelledRow(zoneRow, this, "llZone", zone_);
    layout->addLayout(zoneRow);
    // Paths are typed; there is nothing to browse with.
    NewNamed<QPushButton>(this, "bBrowse")->hide();
    AddDialogButtons(this, layout, PathNamesHelpContext);
    Translate();
    resize(560, 320);

    // A local copy: RowFields needs an object it may point into for writing, and nothing here may
    // touch the shared settings.
    TMemVorIni ini = *MemVorIni();
    const auto fields = RowFields(ini);
    for (int row = 0; row < Rows; ++row) {
        loaded_[size_t(row)] = *fields[size_t(row)];
        // Column 0 and grid row 0 are left alone, so the home directory, row 0, stands in cell (1,
        // 1).
        grid_->SetCellText(1, row + 1, loaded_[size_t(row)]);
    }
    // A stored zone of 0 is shown as 1 and one of 5000 as 4095; OK then stores the value shown.
    zone_->setValue(std::clamp<int>(ini.DefaultZone, 1, MaxZone));
}

void TPathNamesForm::Commit() {
    std::array<std::string, Rows> typed;
    for (int row = 0; row < Rows; ++row) typed[size_t(row)] = grid_->GetCellText(1, row + 1);
    const bool homeChanged = typed[HomeRow] != loaded_[HomeRow];
    const bool configChanged = typed[ConfigRow] != loaded_[ConfigRow];
    {
        // The directories the running program uses are read under the configuration lock.
        TCfgLock lock;
        UpdateMemVorIni([&](TMemVorIni& ini) {
            const auto fields = RowFields(ini);
            for (int row = ConfigRow + 1; row < Rows; ++row) *fields[size_t(row)] = typed[size_t(row)];
            ini.DefaultZone = uint16_t(zone_->value());
            if (homeChanged) ini.HomeDir = typed[HomeRow];
            // A new home takes the configuration path shown in the grid along with it, even if
            // that text was not edited.
            if (homeChanged || configChanged) ini.Config = typed[ConfigRow];
        });
    }
    outcome_ = TPathNamesOutcome::Changed;
    // The home is tested first, so when both directories have changed only its message is shown.
    if (homeChanged) {
        if (!typed[HomeRow].empty()) (void)plat::CreatePrivateDirectory(typed[HomeRow]);
        ShowInfo(LngStr(LngHomeDirChanged));
        outcome_ = TPathNamesOutcome::Restart;
    } else if (configChanged) {
        ShowInfo(LngStr(LngConfigDirChanged));
        outcome_ = TPathNamesOutcome::Restart;
    }
}

TPathNamesOutcome ConfigurePathNames(QWidget* parent) {
    TPathNamesForm form(parent);
    if (!RunModal(form)) return TPathNamesOutcome::Cancelled;
    // OK without a change of anything still counts as OK.
    return form.Outcome() == TPathNamesOutcome::Cancelled ? TPathNamesOutcome::Changed : form.Outcome();
}
