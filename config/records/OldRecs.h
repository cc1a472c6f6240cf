#pragma once
// Records of older layouts. Each class loads and stores its own layout and exists only to be
// turned into the current class: top-level records while loading, elements inside collections by
// AfterLoad. Every upgrade adds its notice.

#include <memory>
#include <string>

#include "config/records/DaemonRecs.h"
#include "config/records/DialupRecs.h"
#include "config/records/EventRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "config/records/OldPerPollRecs.h"

class TCfgContainer;

// An element that exists only to be converted: it is never given defaults or copied.
class TOldElement : public TNamed {
public:
    std::unique_ptr<TAdvCpObject> Copy() const override;
    void SetDefault() override;
};

class TLineRec_v3010 : public TOldElement {
public:
    TLineRefs Refs;
    std::string LogFName;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TLineRec_v3011 : public TOldElement {
public:
    TLineRefs Refs;
    std::string LogFName;
    std::vector<int32_t> EvtIds;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

// Seven station strings; the seventh is dropped by the upgrade.
class TStationRec_v3020 : public TOldElement {
public:
    TOwned<TStationDataColl> Data;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TStationRec_v3021 : public TOldElement {
public:
    TOwned<TStationDataColl> Data;
    std::string Banner;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

// Seven commands; the seventh is the external fax command line.
class TModemRec_v3040 : public TOldElement {
public:
    TOwned<TModemStdResp> Responses;
    TOwned<TModemCmdsColl> Commands;
    TOwned<TStringColl> FlagLists;
    TOwned<TStringColl> FlagCmds;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TRestrictionRec_v3050 : public TOldElement {
public:
    std::string Required;
    std::string Forbidden;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TEventContainer_v3310 : public TEventContainer {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

// The daemon record of layout 3074 and 3075 (the required and forbidden strings in place of a
// restriction).
class TIPRec_v3075 : public TAdvObject {
public:
    TOwned<TInPortsColl> Ports;
    TOwned<TStationDataColl> Data;
    std::string Required;
    std::string Forbidden;
    int32_t MaxIn = 0;
    int32_t MaxOut = 0;
    int32_t SpeedAssumption = 0;
    std::string Banner;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

class TIPRec_v3074 : public TIPRec_v3075 {
public:
    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
};

// Collections without the auxiliary file name.
class TPasswordColl_v120 : public TColl {
public:
    TItemPtr ReadItem(TxStream& stream) override {
        return RequireItem<TPasswordRec>(TColl::ReadItem(stream), "TPasswordColl_v120");
    }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TPasswordColl_v120>(); }
};

class TDialupNodeOvrColl_v130 : public TColl {
public:
    TItemPtr ReadItem(TxStream& stream) override {
        return RequireItem<TNodeOvr>(TColl::ReadItem(stream), "TDialupNodeOvrColl_v130");
    }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TDialupNodeOvrColl_v130>(); }
};

class TIPNodeOvrColl_v135 : public TColl {
public:
    TItemPtr ReadItem(TxStream& stream) override {
        return RequireItem<TNodeOvr>(TColl::ReadItem(stream), "TIPNodeOvrColl_v135");
    }

protected:
    std::unique_ptr<TColl> CloneEmpty() const override { return std::make_unique<TIPNodeOvrColl_v135>(); }
};

// A top-level record of an old layout as its current class; any other record unchanged.
std::unique_ptr<TAdvObject> ConvertLoadedRecord(std::unique_ptr<TAdvObject> obj, TCfgContainer& cfg);

// Each element of an old layout replaced at its index by the current class, same id and name.
void UpgradeOldLines(TLineColl& lines, TCfgContainer& cfg);
void UpgradeOldStations(TStationColl& stations, TCfgContainer& cfg);
void UpgradeOldModems(TModemColl& modems, TCfgContainer& cfg);
void UpgradeOldRestricts(TRestrictColl& restricts, TCfgContainer& cfg);
void UpgradeOldEvents(TEventColl& events, TCfgContainer& cfg);
// One periodic poll per row of the old columns whose cron text is valid and whose address list
// parses.
void FoldOldPerPolls(const TPerPollsCollA_3240& crons, const TPerPollsCollB_3250& addrs, TCfgContainer& cfg);

void RegisterOldCfgClasses();
