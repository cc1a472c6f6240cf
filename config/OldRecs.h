#pragma once
// Records of older layouts: each loads its own layout and is turned into the current class,
// either while loading (top-level records) or by AfterLoad (elements inside collections).

#include <memory>

#include "core/StoredObject.h"

class TCfgContainer;
class TEventColl;
class TLineColl;
class TModemColl;
class TPerPollsCollA_3240;
class TPerPollsCollB_3250;
class TRestrictColl;
class TStationColl;

// A top-level record of an old layout as its current class (with the upgrade's notice added to
// the container); any other record unchanged.
std::unique_ptr<TAdvObject> ConvertLoadedRecord(std::unique_ptr<TAdvObject> obj, TCfgContainer& cfg);

// Each element of an old layout replaced at its index by the current class, same id and name.
void UpgradeOldLines(TLineColl& lines, TCfgContainer& cfg);
void UpgradeOldStations(TStationColl& stations, TCfgContainer& cfg);
void UpgradeOldModems(TModemColl& modems, TCfgContainer& cfg);
void UpgradeOldRestricts(TRestrictColl& restricts, TCfgContainer& cfg);
void UpgradeOldEvents(TEventColl& events, TCfgContainer& cfg);
// One periodic poll per row of the old columns whose cron text and address list are valid.
void FoldOldPerPolls(const TPerPollsCollA_3240& crons, const TPerPollsCollB_3250& addrs, TCfgContainer& cfg);

// The stream classes of the old layouts.
void RegisterOldCfgClasses();
