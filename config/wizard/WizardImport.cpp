#include "config/wizard/WizardImport.h"

#include "config/Recs.h"
#include "config/imports/ImportMerge.h"
#include "config/store/CfgStore.h"
#include "core/ftn/xFido.h"

namespace {

// The merge shows conflicts in a grid; a new configuration has no table to show.
class TNoGrid : public TGridRows {
public:
    int RowCount() const override { return 1; }
    int FixedRows() const override { return 1; }
    void SetRowCount(int) override {}
    std::string CellText(int, int) const override { return {}; }
    void SetCellText(int, int, const std::string&) override {}
    void SelectRow(int) override {}
    void RenumberRows() override {}
    HWND OwnerWindow() const override { return 0; }
};

void Merge(const TImportRecs& recs, TColl& target, bool dialup, bool passwords) {
    TColl newItems;
    TNoGrid grid;
    // Only a node that the file names twice can conflict: its first statement stays.
    (void)DoImport(recs, newItems, target, dialup, passwords, grid,
                   [](const std::string&, HWND) { return IdNo; });
    target.TakeAll(newItems);
}

void SetField(TStationDataColl& data, TStationField field, const std::string& value) {
    if (!value.empty()) data.SetStringAt(static_cast<int64_t>(field), value);
}

void SetStation(TStationDataColl& data, const TStartWizAnswers& answers) {
    SetField(data, TStationField::Name, answers.StationName);
    SetField(data, TStationField::Addrs, answers.Addresses);
    SetField(data, TStationField::Sysop, answers.Sysop);
    SetField(data, TStationField::Location, answers.Location);
}

} // namespace

void ApplyWizardStation(TCfgContainer& cfg, const TStartWizAnswers& answers) {
    for (int64_t i = 0; cfg.Stations && i < cfg.Stations->Count(); ++i)
        SetStation(*cfg.Stations->At<TStationRec>(i)->Data, answers);
    if (cfg.IPData) SetStation(*cfg.IPData->Data, answers);
    // The third port list is the BinkP one.
    if (cfg.IPData && !answers.BinkpPort.empty() && cfg.IPData->Ports->Count() > 2)
        cfg.IPData->Ports->SetStringAt(2, answers.BinkpPort);
    // Partial addresses of imports and of the nodelist take the station's own zone.
    if (auto list = AddrListFromStr(answers.Addresses); list && list->Count() > 0)
        SetIniDefaultZone(static_cast<uint16_t>(list->Addr(0).Zone));
}

void AddWizardImports(TCfgContainer& cfg, const TImportRecs& recs) {
    if (recs.empty()) return;
    Merge(recs, *cfg.Passwords, false, true);
    Merge(recs, *cfg.DialupNodeOvrs, true, false);
    Merge(recs, *cfg.IPNodeOvrs, false, false);
}
