#pragma once
// The configuration: one global container with a slot per top-level record, guarded by one
// re-entrant lock that every thread takes around its reads and replacements. Readers must not
// keep a member after leaving the lock: dialogs replace whole members.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "config/records/CfgLock.h"
#include "config/records/DaemonRecs.h"
#include "config/records/DialupRecs.h"
#include "config/records/EventRecs.h"
#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "config/records/OldPerPollRecs.h"
#include "config/store/CfgKey.h"
#include "core/coll/xColl.h"
#include "core/io/xIo.h"

class TCfgContainer {
public:
    TCfgContainer() = default;
    ~TCfgContainer();
    TCfgContainer(const TCfgContainer&) = delete;
    TCfgContainer& operator=(const TCfgContainer&) = delete;

    std::unique_ptr<TInstallRec> Install;
    // The master key; all zero means none (config.bin is stored plain).
    TCfgKey Key{};
    // DesCheckWord of the key; 0 without one.
    uint16_t KeyCheck = 0;
    // Texts of the features that an upgrade of old records switched on; sorted, no duplicates.
    std::unique_ptr<TStringColl> Notices;

    std::unique_ptr<TStartupRec> Startup;
    std::unique_ptr<TFreqData> FreqData;
    std::unique_ptr<TNodelistData> NodelistData;
    std::unique_ptr<TLineColl> Lines;
    std::unique_ptr<TStationColl> Stations;
    std::unique_ptr<TPortColl> Ports;
    std::unique_ptr<TModemColl> Modems;
    std::unique_ptr<TRestrictColl> Restricts;
    std::unique_ptr<TPathnameColl> Pathnames;
    std::unique_ptr<TPasswordColl> Passwords;
    std::unique_ptr<TPerPollColl> PerPolls;
    std::unique_ptr<TDialupNodeOvrColl> DialupNodeOvrs;
    std::unique_ptr<TIPNodeOvrColl> IPNodeOvrs;
    std::unique_ptr<TIPRec> IPData;
    std::unique_ptr<TExtCollA> ExtA;
    std::unique_ptr<TExtCollB> ExtB;
    std::unique_ptr<TDrsCollA> DrsA;
    std::unique_ptr<TDrsCollB> DrsB;
    std::unique_ptr<TCrnCollA> CrnA;
    std::unique_ptr<TCrnCollB> CrnB;
    std::unique_ptr<TIpDomCollA> IpDomA;
    std::unique_ptr<TIpDomCollB> IpDomB;
    std::unique_ptr<TIpAkaCollA> IpAkaA;
    std::unique_ptr<TIpAkaCollB> IpAkaB;
    std::unique_ptr<TEventColl> Events;
    std::unique_ptr<TIpEvtIds> IpEvtIds;
    std::unique_ptr<TPollOptionsData> PollOptions;
    std::unique_ptr<TEncryptedNodeColl> EncryptedNodes;
    std::unique_ptr<TFileBoxCfgColl> FileBoxes;
    std::unique_ptr<TExtPollColl> ExtPolls;
    std::unique_ptr<TProxyData> Proxy;
    // Only between loading an old file and AfterLoad, which folds them into the periodic polls.
    std::unique_ptr<TPerPollsCollA_3240> OldPerPollsA;
    std::unique_ptr<TPerPollsCollB_3250> OldPerPollsB;

    bool HasKey() const;
    // The key and its check word; nil clears both.
    void SetKey(const uint8_t* key);

    // Puts a loaded top-level record into its slot (old layouts that convert while loading are
    // converted first); a record that has no slot is dropped. A filled slot is an internal error.
    void Place(std::unique_ptr<TAdvObject> obj);
    template <typename T> void SetObj(std::unique_ptr<T>& slot, std::unique_ptr<T> obj);
    // Moves every filled slot and the notices of other here.
    void TakeSlots(TCfgContainer& other);
    void AddNotice(int32_t textId);

    // The load loop: true when the stream began with a starter and reached the terminator.
    [[nodiscard]] bool LoadFrom(TxStream& stream);
    // The plain form, or with a key the enciphered one.
    void Store(TxMemoryStream& stream) const;
    // Starter, every filled slot in the file's order, terminator.
    void StorePlain(TxStream& stream) const;

    // Every slot in the file's order, then the old periodic-poll columns; f gets the
    // std::unique_ptr member.
    template <typename Self, typename F> static void ForEachSlot(Self& c, F&& f);
    // The same order as member pointers.
    template <typename F> static void ForEachSlotMember(F&& f);
};

template <typename T> void TCfgContainer::SetObj(std::unique_ptr<T>& slot, std::unique_ptr<T> obj) {
    if (slot) GlobalFail("TCfgContainer.SetObj - %s is already set", ClassNameOf(*slot));
    slot = std::move(obj);
}

template <typename F> void TCfgContainer::ForEachSlotMember(F&& f) {
    f(&TCfgContainer::Startup);
    f(&TCfgContainer::NodelistData);
    f(&TCfgContainer::Pathnames);
    f(&TCfgContainer::Lines);
    f(&TCfgContainer::Stations);
    f(&TCfgContainer::Ports);
    f(&TCfgContainer::Modems);
    f(&TCfgContainer::Restricts);
    f(&TCfgContainer::Passwords);
    f(&TCfgContainer::FreqData);
    f(&TCfgContainer::DialupNodeOvrs);
    f(&TCfgContainer::IPNodeOvrs);
    f(&TCfgContainer::IPData);
    f(&TCfgContainer::ExtA);
    f(&TCfgContainer::ExtB);
    f(&TCfgContainer::DrsA);
    f(&TCfgContainer::DrsB);
    f(&TCfgContainer::CrnA);
    f(&TCfgContainer::CrnB);
    f(&TCfgContainer::IpAkaA);
    f(&TCfgContainer::IpAkaB);
    f(&TCfgContainer::IpDomA);
    f(&TCfgContainer::IpDomB);
    f(&TCfgContainer::Events);
    f(&TCfgContainer::IpEvtIds);
    f(&TCfgContainer::PollOptions);
    f(&TCfgContainer::EncryptedNodes);
    f(&TCfgContainer::ExtPolls);
    f(&TCfgContainer::Proxy);
    f(&TCfgContainer::Install);
    f(&TCfgContainer::FileBoxes);
    f(&TCfgContainer::PerPolls);
    f(&TCfgContainer::OldPerPollsA);
    f(&TCfgContainer::OldPerPollsB);
}

template <typename Self, typename F> void TCfgContainer::ForEachSlot(Self& c, F&& f) {
    ForEachSlotMember([&](auto member) { f(c.*member); });
}

// The container that this thread's load loop is filling, nil outside a load.
TCfgContainer* CfgLoadTarget();

// The global configuration; raises when InitConfig has not made it.
TCfgContainer& Cfg();
bool CfgExists();
// Replaces the global configuration (nil frees it).
void SetCfg(std::unique_ptr<TCfgContainer> cfg);

// Adds a notice to the global configuration.
void AddNotice(int32_t textId);

// Compared by the event processors with their own copy; a change makes them rebuild.
extern std::atomic<uint32_t> EventStamp;
// The tick counter + 1, or one more when that is the stamp already.
void MarkEventsChanged();

// When set at shutdown the configuration is saved once more; every SaveConfig clears it.
extern std::atomic<bool> CfgSaveAtExit;
