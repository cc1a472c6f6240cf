/*
 * Ties each storable configuration class to its stream class id, so that a stream can create the
 * right object when it reads one back. InitConfigDirs runs the registration before it creates the
 * configuration, and thus before LoadConfig reads into it.
 */
#include "config/records/CfgContainer.h"
#include "config/records/OldRecs.h"
#include "config/store/CfgCipher.h"
#include "config/store/CfgStore.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/xIo.h"

// ReadObject is given no expected class, so the stream's own data has to say what to create. A
// class that is to be stored needs an entry here or in RegisterOldCfgClasses, and its id has to
// stay the same for files already written to remain readable.
void RegisterCfgClasses() {
    namespace Id = StreamClassId;
    RegisterStreamClass<TStarter>(Id::Starter);
    RegisterStreamClass<TTerminator>(Id::Terminator);
    RegisterStreamClass<TNodelistData>(Id::NodelistData);
    RegisterStreamClass<TPasswordRec>(Id::PasswordRec);
    RegisterStreamClass<TPerPollRec>(Id::PerPollRec);
    RegisterStreamClass<TNodeOvr>(Id::NodeOvr);
    RegisterStreamClass<TExtPoll>(Id::ExtPoll);
    RegisterStreamClass<TFidoAddrColl>(Id::FidoAddrColl);
    RegisterStreamClass<TEncryptedNodeData>(Id::EncryptedNodeData);
    RegisterStreamClass<TFileBoxCfg>(Id::FileBoxCfg);
    // The plain collection is registered beside the special ones, because it can be stored as an
    // object itself. LoadHistory accepts any object that is a TColl.
    RegisterStreamClass<TColl>(Id::Coll);
    RegisterStreamClass<TExtPollColl>(Id::ExtPollColl);
    RegisterStreamClass<TStringColl>(Id::StringColl);
    RegisterStreamClass<TPasswordColl>(Id::PasswordColl);
    RegisterStreamClass<TDialupNodeOvrColl>(Id::DialupNodeOvrColl);
    RegisterStreamClass<TIPNodeOvrColl>(Id::IPNodeOvrColl);
    RegisterStreamClass<TFileBoxCfgColl>(Id::FileBoxCfgColl);
    RegisterStreamClass<TPerPollColl>(Id::PerPollColl);
    RegisterStreamClass<TLineColl>(Id::LineColl);
    RegisterStreamClass<TStationColl>(Id::StationColl);
    RegisterStreamClass<TPortColl>(Id::PortColl);
    RegisterStreamClass<TModemColl>(Id::ModemColl);
    RegisterStreamClass<TRestrictColl>(Id::RestrictColl);
    RegisterStreamClass<TPathnameColl>(Id::PathnameColl);
    RegisterStreamClass<TModemStdResp>(Id::ModemStdResp);
    RegisterStreamClass<TModemCmdsColl>(Id::ModemCmdsColl);
    RegisterStreamClass<TStationDataColl>(Id::StationDataColl);
    RegisterStreamClass<TInPortsColl>(Id::InPortsColl);
    RegisterStreamClass<TPollOptionsData>(Id::PollOptionsData);
    RegisterStreamClass<TEncryptedNodeColl>(Id::EncryptedNodeColl);
    RegisterStreamClass<TLineRec>(Id::LineRec);
    RegisterStreamClass<TStationRec>(Id::StationRec);
    RegisterStreamClass<TPortRec>(Id::PortRec);
    RegisterStreamClass<TModemRec>(Id::ModemRec);
    RegisterStreamClass<TRestrictionRec>(Id::RestrictionRec);
    RegisterStreamClass<TRestrictionData>(Id::RestrictionData);
    RegisterStreamClass<TFreqData>(Id::FreqData);
    RegisterStreamClass<TIPRec>(Id::IPRec);
    RegisterStreamClass<TStartupRec>(Id::StartupRec);
    // Each class of an A and B pair has its own id, so the two stay distinct classes after
    // reading.
    RegisterStreamClass<TExtCollA>(Id::ExtCollA);
    RegisterStreamClass<TExtCollB>(Id::ExtCollB);
    RegisterStreamClass<TDrsCollA>(Id::DrsCollA);
    RegisterStreamClass<TDrsCollB>(Id::DrsCollB);
    RegisterStreamClass<TCrnCollA>(Id::CrnCollA);
    RegisterStreamClass<TCrnCollB>(Id::CrnCollB);
    RegisterStreamClass<TPerPollsCollA_3240>(Id::PerPollsCollA_3240);
    RegisterStreamClass<TPerPollsCollB_3250>(Id::PerPollsCollB_3250);
    RegisterStreamClass<TIpAkaCollA>(Id::IpAkaCollA);
    RegisterStreamClass<TIpAkaCollB>(Id::IpAkaCollB);
    RegisterStreamClass<TIpDomCollA>(Id::IpDomCollA);
    RegisterStreamClass<TIpDomCollB>(Id::IpDomCollB);
    RegisterStreamClass<TEventColl>(Id::EventColl);
    RegisterStreamClass<TEventContainer>(Id::EventContainer);
    // The atoms inside an event are objects of differing classes, so registering the event
    // container alone would not be enough to read an event back.
    RegisterStreamClass<TEvParVoid>(Id::EvParVoid);
    RegisterStreamClass<TEvParString>(Id::EvParString);
    RegisterStreamClass<TIpEvtIds>(Id::IpEvtIds);
    RegisterStreamClass<TEvParUV>(Id::EvParUV);
    RegisterStreamClass<TEvParDStr>(Id::EvParDStr);
    RegisterStreamClass<TEvParDMemo>(Id::EvParDMemo);
    RegisterStreamClass<TEvParGrid>(Id::EvParGrid);
    // The two enciphered block classes have separate ids, so the class of the object read tells
    // which kind of block the file holds.
    RegisterStreamClass<TECBEncryptedCfgBlock>(Id::ECBEncryptedCfgBlock);
    RegisterStreamClass<TCBCEncryptedCfgBlock>(Id::CBCEncryptedCfgBlock);
    RegisterStreamClass<TProxyData>(Id::ProxyData);
    RegisterStreamClass<TInstallRec>(Id::InstallRec);
    // The record classes with _v in their names, such as those that Element tells apart, are not
    // in the list above.
    RegisterOldCfgClasses();
}
