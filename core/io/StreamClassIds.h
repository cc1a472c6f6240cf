/*
 * Fixed numbers that name classes in stored records. TxStream::WriteObject writes the number
 * registered for the object's class, and TxStream::ReadObject finds the loader by it. A number
 * that no class has registered makes ReadObject skip the record and return null, so a changed
 * value can lose stored data without any error.
 */
#pragma once
// The stream class ids of everything that can stand in config.bin, altcfg.bin and history.bin,
// the core collections among them. They are part of the file formats: never renumber one.

#include <cstdint>

namespace StreamClassId {

constexpr int32_t Starter = 12;
constexpr int32_t Terminator = 13;
constexpr int32_t HistoryItem = 15;
constexpr int32_t NodelistData = 20;
constexpr int32_t PasswordRec = 22;
constexpr int32_t PerPollRec = 23;
constexpr int32_t NodeOvr = 24;
constexpr int32_t ExtPoll = 25;
constexpr int32_t FidoAddrColl = 40;
constexpr int32_t EncryptedNodeData = 50;
constexpr int32_t FileBoxCfg = 53;
constexpr int32_t Coll = 100;
constexpr int32_t ExtPollColl = 102;
constexpr int32_t StringColl = 110;
// A name with a _v suffix has a number of its own beside the plain name, here 120 and 121. The
// loader is chosen by the number alone, so records under either one can be read only while both
// numbers are registered.
constexpr int32_t PasswordColl_v120 = 120;
constexpr int32_t PasswordColl = 121;
constexpr int32_t DialupNodeOvrColl_v130 = 130;
constexpr int32_t DialupNodeOvrColl = 131;
constexpr int32_t IPNodeOvrColl_v135 = 135;
constexpr int32_t IPNodeOvrColl = 136;
constexpr int32_t FileBoxCfgColl = 140;
constexpr int32_t PerPollColl = 150;
constexpr int32_t HistoryID = 200;
constexpr int32_t LineColl = 1031;
constexpr int32_t StationColl = 1040;
constexpr int32_t PortColl = 1050;
constexpr int32_t ModemColl = 1062;
constexpr int32_t RestrictColl = 1070;
constexpr int32_t PathnameColl = 1082;
constexpr int32_t ModemStdResp = 2010;
constexpr int32_t ModemCmdsColl = 2020;
constexpr int32_t StationDataColl = 2030;
constexpr int32_t HistoryColl = 2040;
constexpr int32_t InPortsColl = 2050;
constexpr int32_t PollOptionsData = 2060;
constexpr int32_t EncryptedNodeColl = 2070;
constexpr int32_t LineRec_v3010 = 3010;
constexpr int32_t LineRec_v3011 = 3011;
constexpr int32_t LineRec = 3012;
constexpr int32_t StationRec_v3020 = 3020;
constexpr int32_t StationRec_v3021 = 3021;
constexpr int32_t StationRec = 3022;
constexpr int32_t PortRec = 3030;
constexpr int32_t ModemRec_v3040 = 3040;
constexpr int32_t ModemRec = 3041;
constexpr int32_t RestrictionRec_v3050 = 3050;
constexpr int32_t RestrictionRec = 3051;
constexpr int32_t RestrictionData = 3055;
constexpr int32_t FreqData = 3060;
constexpr int32_t IPRec_v3074 = 3074;
constexpr int32_t IPRec_v3075 = 3075;
constexpr int32_t IPRec = 3076;
constexpr int32_t StartupRec = 3090;
// The A and B names have separate numbers and the distance between them varies: 3200 and 3210, but
// 3232 and 3236. One cannot be computed from the other.
constexpr int32_t ExtCollA = 3200;
constexpr int32_t ExtCollB = 3210;
constexpr int32_t DrsCollA = 3220;
constexpr int32_t DrsCollB = 3230;
constexpr int32_t CrnCollA = 3232;
constexpr int32_t CrnCollB = 3236;
constexpr int32_t PerPollsCollA_3240 = 3240;
constexpr int32_t PerPollsCollB_3250 = 3250;
constexpr int32_t IpAkaCollA = 3260;
constexpr int32_t IpAkaCollB = 3270;
constexpr int32_t IpDomCollA = 3280;
constexpr int32_t IpDomCollB = 3290;
constexpr int32_t EventColl = 3300;
constexpr int32_t EventContainer_v3310 = 3310;
constexpr int32_t EventContainer = 3311;
constexpr int32_t EvParVoid = 3320;
constexpr int32_t EvParString = 3330;
constexpr int32_t IpEvtIds = 3340;
constexpr int32_t EvParUV = 3350;
constexpr int32_t EvParDStr = 3360;
constexpr int32_t EvParDMemo = 3370;
constexpr int32_t EvParGrid = 3380;
constexpr int32_t ECBEncryptedCfgBlock = 3400;
constexpr int32_t CBCEncryptedCfgBlock = 3401;
constexpr int32_t ProxyData = 3500;
constexpr int32_t InstallRec = 3600;

// These numbers fall in gaps of the ascending list above, and some lie close to it: AltPWDFile is
// 1030 and LineColl 1031. A new number must be checked against both groups, because
// RegisterStreamClass fails when a second class claims a number already taken.
constexpr int32_t AltStarter = 310;
constexpr int32_t AltTerminator = 320;
constexpr int32_t ExtAppCollA = 500;
constexpr int32_t ExtAppCollB = 510;
constexpr int32_t FlagsCollA = 1000;
constexpr int32_t FlagsCollB = 1010;
constexpr int32_t AltStationRec = 1020;
constexpr int32_t AltPWDFile = 1030;

} // namespace StreamClassId
