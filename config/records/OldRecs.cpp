/*
 * Reads configuration records written in older layouts and rebuilds them as the current classes.
 * Registration ties the old classes to their stream ids, so a stream can create them and call
 * their Load. ConvertLoadedRecord then swaps a whole record, while the UpgradeOld functions walk a
 * collection and swap elements in place. Members are copied deeply into the new object before the
 * old one is destroyed, and the container passed along collects the notices about what changed.
 */
#include "config/records/OldRecs.h"

#include <algorithm>
#include <typeinfo>

#include "config/records/CfgContainer.h"
#include "config/rules/Restrict.h"
#include "core/base/xBase.h"
#include "core/coll/StreamRegistry.h"
#include "core/ftn/xFido.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

// Counts of the old layouts. The last modem command, index 6, is the external fax command.
constexpr int OldStationDataCount = 7;
constexpr int OldModemCommandCount = 7;
constexpr int32_t OldDaemonSpeed = 600;

// The required string as one line, the forbidden string cut into one line per word.
void FillRestriction(TRestrictionData& data, const std::string& required, const std::string& forbidden) {
    // A required text " a b " becomes the single line "a b", while a forbidden text "x y" becomes
    // the two lines "x" and "y". A blank required text adds no line at all.
    std::string req = TrimBlanks(required);
    if (!req.empty()) data.Required->Add(req);
    data.Forbidden->AddTokens(TrimBlanks(forbidden), ' ', false);
}

// An entry that fails the check for its scope turns into an empty string, so the record still
// loads and FillRestriction later adds nothing for it.
std::string ValidOrEmpty(const std::string& line, TRestrictionScope scope) {
    return ValidRestrictEntry(line, nullptr, scope) ? line : std::string();
}

// Matches the exact class, where dynamic_cast would also accept a derived one. A null item gives
// null.
template <typename T> T* As(TObject* item) {
    return item && typeid(*item) == typeid(T) ? static_cast<T*>(item) : nullptr;
}

// Replaces the element at index by its upgrade, which takes over id and name.
template <typename Coll> void Replace(Coll& coll, int64_t index, std::unique_ptr<TNamed> upgraded) {
    // Id and name must be read before SetItemAt, which hands back the old element for destruction.
    // Pointers to the old element dangle after this call, so callers fill the upgrade completely
    // beforehand.
    const auto* old = static_cast<const TNamed*>(coll.ItemAt(index));
    upgraded->Id = old->Id;
    upgraded->FName = old->FName;
    coll.SetItemAt(index, std::move(upgraded)).reset();
}

// An intermediate step: EvtIds stays empty, and id and name are copied here because the result is
// put into the collection directly, not through Replace.
std::unique_ptr<TLineRec_v3011> LineFrom3010(const TLineRec_v3010& old) {
    auto line = std::make_unique<TLineRec_v3011>();
    line->Id = old.Id;
    line->FName = old.FName;
    line->Refs = old.Refs;
    line->LogFName = old.LogFName;
    return line;
}

// Id and name are left unset here, since Replace copies them from the old element. The fax inbound
// name did not exist in the old record and gets a fixed default.
std::unique_ptr<TLineRec> LineFrom3011(const TLineRec_v3011& old) {
    auto line = std::make_unique<TLineRec>();
    line->Refs = old.Refs;
    line->LogFName = old.LogFName;
    line->EvtIds = old.EvtIds;
    line->FaxInbound = "INFAX";
    return line;
}

// Moves the items instead of copying them, so the old collection is left empty and can be
// destroyed without touching them.
template <typename Coll>
std::unique_ptr<TAdvObject> TakeItemsInto(TColl& old, std::unique_ptr<Coll> current) {
    for (TItemPtr& item : old.DeleteAll()) current->Add(std::move(item));
    return current;
}

// Serves layout 3074 too, whose class derives from this one and whose Load has already filled in
// the speed and the banner. Ports and Data are deep copies, so the result does not depend on the
// old record.
std::unique_ptr<TIPRec> DaemonFrom3075(const TIPRec_v3075& old) {
    auto ip = std::make_unique<TIPRec>();
    ip->Ports = old.Ports;
    ip->Data = old.Data;
    FillRestriction(*ip->Restrict, old.Required, old.Forbidden);
    ip->MaxIn = old.MaxIn;
    ip->MaxOut = old.MaxOut;
    ip->SpeedAssumption = old.SpeedAssumption;
    ip->Banner = old.Banner;
    return ip;
}

} // namespace

// Copying an unconverted element stops with the class name, so a collection must be upgraded
// before anything copies its elements.
std::unique_ptr<TAdvCpObject> TOldElement::Copy() const {
    GlobalFail("%s.Copy", ClassNameOf(*this));
}

void TOldElement::SetDefault() {
    GlobalFail("%s.SetDefault", ClassNameOf(*this));
}

void TLineRec_v3010::Load(TxStream& stream) {
    TNamed::Load(stream);
    Refs.Load(stream);
    LogFName = stream.ReadStr();
}

void TLineRec_v3010::Store(TxStream& stream) const {
    TNamed::Store(stream);
    Refs.Store(stream);
    stream.WriteStr(LogFName);
}

// Same fields as layout 3010 with the event ids appended; the order must match Store.
void TLineRec_v3011::Load(TxStream& stream) {
    TNamed::Load(stream);
    Refs.Load(stream);
    LogFName = stream.ReadStr();
    EvtIds = ReadIdArray(stream);
}

void TLineRec_v3011::Store(TxStream& stream) const {
    TNamed::Store(stream);
    Refs.Store(stream);
    stream.WriteStr(LogFName);
    WriteIdArray(stream, EvtIds);
}

// Accepts the old count as well as the current one and fails on any other. Surplus strings are cut
// from the end, so the indexes of the remaining ones do not shift and the upgrade can take Data as
// it is.
void TStationRec_v3020::Load(TxStream& stream) {
    TNamed::Load(stream);
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TStationRec_v3020"));
    if (Data->Count() != OldStationDataCount && Data->Count() != StationDataCount)
        GlobalFail("TStationRec_v3020.Load Data.Count = %d", Data->Count());
    while (Data->Count() > StationDataCount) Data->FreeAt(Data->Count() - 1);
}

void TStationRec_v3020::Store(TxStream& stream) const {
    TNamed::Store(stream);
    // Load may have trimmed the list, so a copy is padded with empty strings back to seven, the
    // count of this layout. The record itself stays unchanged.
    auto data = CopyOf(*Data);
    while (data->Count() < OldStationDataCount) data->Add("");
    stream.WriteObject(*data);
}

void TStationRec_v3021::Load(TxStream& stream) {
    TNamed::Load(stream);
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TStationRec_v3021"));
    // No trimming here: this layout must already have the current count.
    if (Data->Count() != StationDataCount)
        GlobalFail("TStationRec_v3021.Load Data.Count = %d", Data->Count());
    Banner = stream.ReadStr();
}

void TStationRec_v3021::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteObject(*Data);
    stream.WriteStr(Banner);
}

// Four nested objects follow the name in a fixed order. ReadObjectAs fails the load if one is
// absent or of another class, so none of the members is nil afterwards.
void TModemRec_v3040::Load(TxStream& stream) {
    TNamed::Load(stream);
    Responses.reset(ReadObjectAs<TModemStdResp>(stream, "TModemRec_v3040"));
    Commands.reset(ReadObjectAs<TModemCmdsColl>(stream, "TModemRec_v3040"));
    FlagLists.reset(ReadObjectAs<TStringColl>(stream, "TModemRec_v3040"));
    FlagCmds.reset(ReadObjectAs<TStringColl>(stream, "TModemRec_v3040"));
}

void TModemRec_v3040::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteObject(*Responses);
    stream.WriteObject(*Commands);
    stream.WriteObject(*FlagLists);
    stream.WriteObject(*FlagCmds);
}

// Both texts are checked as dial-up entries while reading; one that does not pass is dropped and
// the other is kept.
void TRestrictionRec_v3050::Load(TxStream& stream) {
    TNamed::Load(stream);
    Required = ValidOrEmpty(stream.ReadStr(), TRestrictionScope::Dialup);
    Forbidden = ValidOrEmpty(stream.ReadStr(), TRestrictionScope::Dialup);
}

void TRestrictionRec_v3050::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteStr(Required);
    stream.WriteStr(Forbidden);
}

void TEventContainer_v3310::Load(TxStream& stream) {
    LoadCommon(stream);
}

// Writes the fields one by one, without going through the Store of TEventContainer.
void TEventContainer_v3310::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteStr(Cron);
    stream.WriteInt(Duration);
    stream.WriteObject(*Atoms);
}

// The record has no id or name part, so reading starts with the ports. The restriction texts are
// checked against the daemon scope.
void TIPRec_v3075::Load(TxStream& stream) {
    Ports.reset(ReadObjectAs<TInPortsColl>(stream, "TIPRec_v3075"));
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TIPRec_v3075"));
    Required = ValidOrEmpty(stream.ReadStr(), TRestrictionScope::Daemon);
    Forbidden = ValidOrEmpty(stream.ReadStr(), TRestrictionScope::Daemon);
    MaxIn = stream.ReadInt();
    MaxOut = stream.ReadInt();
    SpeedAssumption = stream.ReadInt();
    // The value is not used, but the byte must be consumed or the banner would be read from the
    // wrong position.
    stream.ReadByte();
    Banner = stream.ReadStr();
}

// This layout can only be read; an attempt to write it stops the program with a message.
void TIPRec_v3075::Store(TxStream&) const {
    GlobalFail("TIPRec_v3075.Store");
}

void TIPRec_v3074::Load(TxStream& stream) {
    Ports.reset(ReadObjectAs<TInPortsColl>(stream, "TIPRec_v3074"));
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TIPRec_v3074"));
    Required = stream.ReadStr();
    Forbidden = stream.ReadStr();
    MaxIn = stream.ReadInt();
    MaxOut = stream.ReadInt();
    stream.ReadByte();
    // This layout stores neither speed nor banner, so both are supplied here. The banner greets
    // with the first station string, or with an empty name when the list has no strings.
    SpeedAssumption = OldDaemonSpeed;
    std::string station = Data->Count() > 0 ? Data->StringAt(0) : std::string();
    Banner = Format("Welcome to %s\r\n\r\nProcessing mail only - please disconnect", station);
}

void TIPRec_v3074::Store(TxStream& stream) const {
    stream.WriteObject(*Ports);
    stream.WriteObject(*Data);
    stream.WriteStr(Required);
    stream.WriteStr(Forbidden);
    stream.WriteInt(MaxIn);
    stream.WriteInt(MaxOut);
    // Fills the place of the byte that Load skips, keeping the two in step.
    stream.WriteByte(0);
}

// Takes ownership of obj. After a conversion the old record is destroyed on return; a null obj
// matches no case and comes back as null.
std::unique_ptr<TAdvObject> ConvertLoadedRecord(std::unique_ptr<TAdvObject> obj, TCfgContainer& cfg) {
    TAdvObject* rec = obj.get();
    // Must come before the 3075 test: the 3074 class derives from it, so the later cast would
    // match as well and the banner notice would be lost.
    if (auto* ip = dynamic_cast<TIPRec_v3074*>(rec)) {
        cfg.AddNotice(LngNoticeIpBanner);
        cfg.AddNotice(LngNoticeIpRestrictions);
        return DaemonFrom3075(*ip);
    }
    if (auto* ip = dynamic_cast<TIPRec_v3075*>(rec)) {
        cfg.AddNotice(LngNoticeIpRestrictions);
        return DaemonFrom3075(*ip);
    }
    if (auto* old = As<TPasswordColl_v120>(rec)) {
        cfg.AddNotice(LngNoticePasswordFile);
        return TakeItemsInto(*old, std::make_unique<TPasswordColl>());
    }
    if (auto* old = As<TDialupNodeOvrColl_v130>(rec)) {
        cfg.AddNotice(LngNoticeDialupNodesFile);
        return TakeItemsInto(*old, std::make_unique<TDialupNodeOvrColl>());
    }
    if (auto* old = As<TIPNodeOvrColl_v135>(rec)) {
        cfg.AddNotice(LngNoticeDaemonNodesFile);
        return TakeItemsInto(*old, std::make_unique<TIPNodeOvrColl>());
    }
    return obj;
}

// A 3010 line passes through both steps in one round: the first puts a 3011 line at index i, and
// the second fetches that index again and finds it. Such a line therefore adds two notices, a 3011
// line only the second. Swapping the two tests would leave 3010 lines half upgraded.
void UpgradeOldLines(TLineColl& lines, TCfgContainer& cfg) {
    for (int64_t i = 0; i < lines.Count(); ++i) {
        if (auto* old = As<TLineRec_v3010>(lines.ItemAt(i))) {
            lines.SetItemAt(i, LineFrom3010(*old)).reset();
            cfg.AddNotice(LngNoticeLineEvents);
        }
        if (auto* old = As<TLineRec_v3011>(lines.ItemAt(i))) {
            Replace(lines, i, LineFrom3011(*old));
            cfg.AddNotice(LngNoticeFaxInbound);
        }
    }
}

// Both old layouts end in the same class and add the same notice; they differ only in where the
// banner comes from. A 3021 station keeps its own, a 3020 station gets one built from its first
// string.
void UpgradeOldStations(TStationColl& stations, TCfgContainer& cfg) {
    for (int64_t i = 0; i < stations.Count(); ++i) {
        auto station = std::make_unique<TStationRec>();
        if (auto* old = As<TStationRec_v3020>(stations.ItemAt(i))) {
            station->Data = old->Data;
            station->Banner = Format("Welcome to %s\r\n\r\nProcessing mail only - please hangup",
                                     station->Data->StringAt(0));
        } else if (auto* old3021 = As<TStationRec_v3021>(stations.ItemAt(i))) {
            station->Data = old3021->Data;
            station->Banner = old3021->Banner;
        } else {
            // Already current: the element stays and the station prepared above is discarded.
            continue;
        }
        Replace(stations, i, std::move(station));
        cfg.AddNotice(LngNoticeStationBanner);
    }
}

void UpgradeOldModems(TModemColl& modems, TCfgContainer& cfg) {
    for (int64_t i = 0; i < modems.Count(); ++i) {
        auto* old = As<TModemRec_v3040>(modems.ItemAt(i));
        if (!old) continue;
        auto modem = std::make_unique<TModemRec>();
        modem->Responses = old->Responses;
        modem->Commands = old->Commands;
        // With seven commands, the one at index 6 moves to ExtFaxCmd and six remain. It is read
        // before FreeAt removes it. A shorter list is kept whole and leaves ExtFaxCmd as
        // constructed.
        if (modem->Commands->Count() >= OldModemCommandCount) {
            modem->ExtFaxCmd = modem->Commands->StringAt(OldModemCommandCount - 1);
            modem->Commands->FreeAt(OldModemCommandCount - 1);
        }
        // The 19200 flag is set for every upgraded modem, the external fax flag only if the
        // command has more than blanks.
        modem->Options = ModemFaxDte19200 | (TrimBlanks(modem->ExtFaxCmd).empty() ? 0 : ModemExtFax);
        modem->FlagLists = old->FlagLists;
        modem->FlagCmds = old->FlagCmds;
        Replace(modems, i, std::move(modem));
        cfg.AddNotice(LngNoticeInternalFax);
    }
}

// Each old scheme's two strings become the line lists of a current restriction; elements of other
// classes are skipped.
void UpgradeOldRestricts(TRestrictColl& restricts, TCfgContainer& cfg) {
    for (int64_t i = 0; i < restricts.Count(); ++i) {
        auto* old = As<TRestrictionRec_v3050>(restricts.ItemAt(i));
        if (!old) continue;
        auto scheme = std::make_unique<TRestrictionRec>();
        FillRestriction(*scheme->Data, old->Required, old->Forbidden);
        Replace(restricts, i, std::move(scheme));
        cfg.AddNotice(LngNoticeDialupRestrictions);
    }
}

void UpgradeOldEvents(TEventColl& events, TCfgContainer& cfg) {
    for (int64_t i = 0; i < events.Count(); ++i) {
        // The old class derives from the current one, so the exact match is what tells elements
        // still to be upgraded from current ones.
        auto* old = As<TEventContainer_v3310>(events.ItemAt(i));
        if (!old) continue;
        auto event = std::make_unique<TEventContainer>();
        event->Cron = old->Cron;
        event->Duration = old->Duration;
        event->Atoms = old->Atoms;
        Replace(events, i, std::move(event));
        cfg.AddNotice(LngNoticePermanentEvents);
    }
}

// Rows pair up by index, so with 5 cron texts and 3 address lists only the first 3 are looked at.
// A row that fails either check is skipped without stopping the rest. Polls are added to those
// already in cfg, and the notice comes once per call, even if no row was taken.
void FoldOldPerPolls(const TPerPollsCollA_3240& crons, const TPerPollsCollB_3250& addrs, TCfgContainer& cfg) {
    int64_t rows = std::min(crons.Count(), addrs.Count());
    for (int64_t i = 0; i < rows; ++i) {
        const std::string& cron = crons.StringAt(i);
        if (!IsValidCronRec(cron)) continue;
        std::unique_ptr<TFidoAddrColl> list = AddrListFromStr(addrs.StringAt(i));
        if (!list) continue;
        auto poll = std::make_unique<TPerPollRec>();
        poll->Cron = cron;
        poll->List.reset(std::move(list));
        cfg.PerPolls->Add(std::move(poll));
    }
    cfg.AddNotice(LngNoticeCronCombination);
}

// Has to run before an older file is read, because the stream finds the class to create by these
// ids. An id must stay bound to its layout, or stored records would be read with the wrong field
// order.
void RegisterOldCfgClasses() {
    namespace Id = StreamClassId;
    RegisterStreamClass<TPasswordColl_v120>(Id::PasswordColl_v120);
    RegisterStreamClass<TDialupNodeOvrColl_v130>(Id::DialupNodeOvrColl_v130);
    RegisterStreamClass<TIPNodeOvrColl_v135>(Id::IPNodeOvrColl_v135);
    RegisterStreamClass<TLineRec_v3010>(Id::LineRec_v3010);
    RegisterStreamClass<TLineRec_v3011>(Id::LineRec_v3011);
    RegisterStreamClass<TStationRec_v3020>(Id::StationRec_v3020);
    RegisterStreamClass<TStationRec_v3021>(Id::StationRec_v3021);
    RegisterStreamClass<TModemRec_v3040>(Id::ModemRec_v3040);
    RegisterStreamClass<TRestrictionRec_v3050>(Id::RestrictionRec_v3050);
    RegisterStreamClass<TIPRec_v3074>(Id::IPRec_v3074);
    RegisterStreamClass<TIPRec_v3075>(Id::IPRec_v3075);
    RegisterStreamClass<TEventContainer_v3310>(Id::EventContainer_v3310);
}
