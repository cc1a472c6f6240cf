/*
 * Completes a configuration after a load by filling empty slots with defaults, passing loaded
 * records to the upgrade functions and applying the start wizard's answers last. A slot that is
 * already filled is not replaced by a default, so loaded settings win. The steps share the one
 * container and the global wizard answers, which can be absent. Their order matters where a later
 * step reads a slot that an earlier one has filled.
 */
#include <string>

#include "config/records/OldRecs.h"
#include "config/store/CfgStore.h"
#include "config/wizard/StartWizData.h"
#include "config/wizard/WizardImport.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

constexpr int DefaultPortIndex = 1; // COM2
constexpr uint16_t DefaultZoneOfNewConfig = 2;

// Null without wizard answers or without dial-up properties in them; callers then use a fixed
// default or add nothing. The pointer leads into StartWizAnswers and must not be kept beyond it.
const TSartWizDialProps* WizardDialProps() {
    return StartWizAnswers && StartWizAnswers->DialProps ? &*StartWizAnswers->DialProps : nullptr;
}

template <typename T> T& Ensure(std::unique_ptr<T>& slot) {
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

// A missing or empty element collection becomes one holding a single new element, given an id
// and made current.
template <typename Coll, typename Rec, typename Fill>
bool EnsureOneElement(std::unique_ptr<Coll>& slot, Fill fill) {
    // False tells the caller that loaded elements are present. Callers with an upgrade function
    // run it only then, since a newly made element needs no upgrade.
    if (slot && slot->Count() > 0) return false;
    slot = std::make_unique<Coll>();
    auto rec = std::make_unique<Rec>();
    rec->SetDefault();
    // Runs after SetDefault, so the values the caller fills in replace the general defaults.
    fill(*rec);
    slot->Add(std::move(rec));
    slot->FixIds();
    return true;
}

void DefaultStartup(TCfgContainer& cfg) {
    if (cfg.Startup) return;
    cfg.Startup = std::make_unique<TStartupRec>();
    // The daemon flag needs wizard answers that include TCP/IP; the fast log flag is set either
    // way.
    bool daemon = StartWizAnswers && StartWizAnswers->TcpIp;
    cfg.Startup->Flags = daemon ? StartupRunDaemon | StartupFastLog : StartupFastLog;
}

void DefaultNodelistData(TCfgContainer& cfg) {
    if (cfg.NodelistData) return;
    cfg.NodelistData = std::make_unique<TNodelistData>();
    if (const TSartWizDialProps* dial = WizardDialProps()) {
        // Prefixes and replacements are added in pairs, so equal indexes belong together. Area
        // code 212, local prefix 9 and long-distance prefix 8 give "212-" with "9-", then "-" with
        // "8-". Adding to one collection alone would shift the pairs.
        cfg.NodelistData->PhonePrefixes->Add(dial->AreaCode + "-");
        cfg.NodelistData->PhoneReplacements->Add(dial->LocalPrefix + "-");
        cfg.NodelistData->PhonePrefixes->Add("-");
        cfg.NodelistData->PhoneReplacements->Add(dial->LongDistancePrefix + "-");
    }
}

void DefaultLines(TCfgContainer& cfg) {
    if (!EnsureOneElement<TLineColl, TLineRec>(cfg.Lines,
                                               [](TLineRec& r) { r.FName = LngStr(LngUnnamedLine); }))
        UpgradeOldLines(*cfg.Lines, cfg);
}

void DefaultStations(TCfgContainer& cfg) {
    bool made = EnsureOneElement<TStationColl, TStationRec>(cfg.Stations, [](TStationRec& r) {
        r.FName = LngStr(LngUnnamedStation);
        r.Data->SetFromArray({"New Year BBS", "1:2/3.4@fidonet 5:6/7.8@santanet", "Santa Claus",
                              "Laplandia, Suomi", "+123-4-567-890", "MO,CM,ZYX"});
        r.Banner = "Welcome to New Year BBS\r\n\r\nProcessing mail only - please hangup";
    });
    if (!made) UpgradeOldStations(*cfg.Stations, cfg);
}

void DefaultPorts(TCfgContainer& cfg) {
    EnsureOneElement<TPortColl, TPortRec>(cfg.Ports, [](TPortRec& r) {
        const TSartWizDialProps* dial = WizardDialProps();
        // Indexes count from zero, and the wizard's value is stored unchanged, so it has to be
        // counted in the same way.
        r.PortIndex = dial ? dial->ComPort : DefaultPortIndex;
    });
}

void DefaultModems(TCfgContainer& cfg) {
    if (!EnsureOneElement<TModemColl, TModemRec>(cfg.Modems,
                                                 [](TModemRec& r) { r.FName = LngStr(LngUnnamedModem); }))
        UpgradeOldModems(*cfg.Modems, cfg);
}

void DefaultRestricts(TCfgContainer& cfg) {
    bool made = EnsureOneElement<TRestrictColl, TRestrictionRec>(cfg.Restricts, [](TRestrictionRec& r) {
        r.FName = LngStr(LngUnnamedRestriction);
        const TSartWizDialProps* dial = WizardDialProps();
        // Area code 212 becomes the required item "212-". An empty code is skipped, as it would
        // leave a bare "-" as the condition.
        if (dial && dial->SetRestriction && !dial->AreaCode.empty())
            r.Data->Required->Add(dial->AreaCode + "-");
    });
    if (!made) UpgradeOldRestricts(*cfg.Restricts, cfg);
}

void DefaultPathnames(TCfgContainer& cfg) {
    if (cfg.Pathnames) return;
    cfg.Pathnames = std::make_unique<TPathnameColl>();
    cfg.Pathnames->SetFromArray({"IN", "INSEC", "INTMP", "OUT", "LOG"});
    // Set only together with new pathnames; a configuration loaded with its own pathnames does not
    // touch the default zone here.
    SetIniDefaultZone(DefaultZoneOfNewConfig);
}

void DefaultIPData(TCfgContainer& cfg) {
    if (cfg.IPData) return;
    // Built in a local pointer and moved into the slot at the end, so the container never holds a
    // half-filled record.
    auto ip = std::make_unique<TIPRec>();
    ip->Ports->SetFromArray({"60179", "23 60177", "24554"});
    ip->Data->SetFromArray({"New Year IP Server", "1:2/3.4 5:6/7.8", "Santa Claus", "Laplandia, Suomi",
                            "192.168.0.2", "MO,CM,TCP,IFC,TEL,VMP,BND"});
    ip->MaxIn = 16;
    ip->MaxOut = 4;
    ip->SpeedAssumption = 600;
    ip->Banner = "Welocome to New Year IP Server\r\n\r\nProcessing mail only - disconnect please";
    cfg.IPData = std::move(ip);
}

void DefaultDns(TCfgContainer& cfg) {
    // The two collections are tested separately: if just one was loaded it is kept, and the other
    // still gets its default.
    if (!cfg.IpDomA) {
        cfg.IpDomA = std::make_unique<TIpDomCollA>();
        cfg.IpDomA->Add("1:*/* 2:*/* 3:*/* 4:*/* 5:*/* 6:*/* 7:*/*");
    }
    if (!cfg.IpDomB) {
        cfg.IpDomB = std::make_unique<TIpDomCollB>();
        cfg.IpDomB->Add("binkp.net");
    }
}

void DefaultFreqData(TCfgContainer& cfg) {
    if (!cfg.FreqData) {
        cfg.FreqData = std::make_unique<TFreqData>();
        // Only a newly made record starts disabled; loaded data keeps its flags.
        cfg.FreqData->Flags = FreqDisabled;
    }
}

} // namespace

void AfterLoad(TCfgContainer& cfg) {
    if (!cfg.Install) {
        cfg.Install = std::make_unique<TInstallRec>();
        cfg.Install->Stamp = UnixTimeUtc();
        // A file of an older version, which had passwords but no install stamp.
        if (cfg.Passwords) CfgSaveAtExit = true;
    }
    // Must stay after the test of Passwords above. Filled earlier, the slot would make a new
    // configuration look like an older file and set CfgSaveAtExit.
    Ensure(cfg.Passwords);
    DefaultStartup(cfg);
    DefaultNodelistData(cfg);
    DefaultLines(cfg);
    DefaultStations(cfg);
    DefaultPorts(cfg);
    DefaultModems(cfg);
    DefaultRestricts(cfg);
    DefaultPathnames(cfg);
    DefaultFreqData(cfg);
    Ensure(cfg.DialupNodeOvrs);
    Ensure(cfg.IPNodeOvrs);
    DefaultIPData(cfg);
    Ensure(cfg.ExtA);
    Ensure(cfg.ExtB);
    Ensure(cfg.DrsA);
    Ensure(cfg.DrsB);
    Ensure(cfg.CrnA);
    Ensure(cfg.CrnB);
    DefaultDns(cfg);
    Ensure(cfg.IpAkaA);
    Ensure(cfg.IpAkaB);
    if (cfg.Events)
        UpgradeOldEvents(*cfg.Events, cfg);
    else
        cfg.Events = std::make_unique<TEventColl>();
    Ensure(cfg.IpEvtIds);
    Ensure(cfg.PollOptions);
    Ensure(cfg.EncryptedNodes);
    Ensure(cfg.ExtPolls);
    Ensure(cfg.Proxy);
    Ensure(cfg.FileBoxes);
    if (!cfg.PerPolls) {
        cfg.PerPolls = std::make_unique<TPerPollColl>();
        // The fold needs both old collections; with only one of them PerPolls stays empty. If
        // PerPolls was loaded, the old ones are not consulted.
        if (cfg.OldPerPollsA && cfg.OldPerPollsB) FoldOldPerPolls(*cfg.OldPerPollsA, *cfg.OldPerPollsB, cfg);
    }
    // Released in either case, but only after the fold has read them.
    cfg.OldPerPollsA.reset();
    cfg.OldPerPollsB.reset();
    // FreqData can be dereferenced without a test because DefaultFreqData has run. The loop gives
    // the list at least one entry, an empty string if it had none.
    TStringColl& processor = cfg.FreqData->List(TFreqList::Processor);
    while (processor.Count() < 1) processor.Add("");
    // Comes last so that the station exists before the answers are applied to it, and the imports
    // find the default collections in place.
    if (StartWizAnswers) {
        ApplyWizardStation(cfg, *StartWizAnswers);
        AddWizardImports(cfg, StartWizAnswers->Imported);
    }
}
