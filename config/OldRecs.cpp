/*
 * Passes a loaded record straight back to the caller, ownership included; the upgrade, fold and
 * registration calls have empty bodies and change nothing.
 */
#include "config/OldRecs.h"

#include "config/CfgContainer.h"

std::unique_ptr<TAdvObject> ConvertLoadedRecord(std::unique_ptr<TAdvObject> obj, TCfgContainer&) {
    return obj;
}

void UpgradeOldLines(TLineColl&, TCfgContainer&) {}
void UpgradeOldStations(TStationColl&, TCfgContainer&) {}
void UpgradeOldModems(TModemColl&, TCfgContainer&) {}
void UpgradeOldRestricts(TRestrictColl&, TCfgContainer&) {}
void UpgradeOldEvents(TEventColl&, TCfgContainer&) {}
void FoldOldPerPolls(const TPerPollsCollA_3240&, const TPerPollsCollB_3250&, TCfgContainer&) {}
void RegisterOldCfgClasses() {}
