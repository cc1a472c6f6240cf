/*
 * Streams the dial-up elements, fills in new ones and builds the text shown for a serial port. An
 * element's Load and Store first hand over to the base class, then treat their own fields in one
 * order that both must share. SetDefault refills a record but leaves its Id alone, so a new
 * element still has to be given one. The collections read an item and then narrow it to the record
 * classes they accept.
 */
#include "config/records/DialupRecs.h"

#include <array>
#include <string_view>

#include "config/records/OldRecs.h"
#include "config/wizard/StartWizData.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "resources/LngIds.h"

namespace {

constexpr std::string_view ParityLetters = "NOEMS";
constexpr std::array<std::string_view, 3> StopBitsTexts = {"1", "1.5", "2"};

// The position gives the meaning, since SetDefault adds these in order as the response columns:
// index 3 is Busy, index 4 the two No carrier words.
constexpr std::array<std::string_view, 9> DefaultResponses = {
    "RING RING_1 RING_2 RING_3 RING_4", "CONNECT", "OK",    "BUSY",   "NO_CARRIER NO_ANSWER",
    "NO_DIAL_TONE NO_DIALTONE",         "ERROR",   "VOICE", "RINGING"};

} // namespace

void TRestrictionData::Load(TxStream& stream) {
    Required.reset(ReadObjectAs<TStringColl>(stream, "TRestrictionData"));
    Forbidden.reset(ReadObjectAs<TStringColl>(stream, "TRestrictionData"));
}

void TRestrictionData::Store(TxStream& stream) const {
    stream.WriteObject(*Required);
    stream.WriteObject(*Forbidden);
}

void TLineRefs::Load(TxStream& stream) {
    Reserved = static_cast<uint32_t>(ReadInt32(stream));
    StationId = ReadInt32(stream);
    PortId = ReadInt32(stream);
    ModemId = ReadInt32(stream);
    RestrictId = ReadInt32(stream);
}

void TLineRefs::Store(TxStream& stream) const {
    WriteInt32(stream, static_cast<int32_t>(Reserved));
    WriteInt32(stream, StationId);
    WriteInt32(stream, PortId);
    WriteInt32(stream, ModemId);
    WriteInt32(stream, RestrictId);
}

void TLineRec::Load(TxStream& stream) {
    TNamed::Load(stream);
    Refs.Load(stream);
    LogFName = stream.ReadStr();
    FaxInbound = stream.ReadStr();
    EvtIds = ReadIdArray(stream);
}

void TLineRec::Store(TxStream& stream) const {
    TNamed::Store(stream);
    Refs.Store(stream);
    stream.WriteStr(LogFName);
    stream.WriteStr(FaxInbound);
    WriteIdArray(stream, EvtIds);
}

void TLineRec::SetDefault() {
    FName = LngStr(LngNewLine);
    // A fresh TLineRefs sets all four references to CurrentElementId, so a new line follows
    // whatever station, port, modem and restriction is current.
    Refs = TLineRefs();
    FaxInbound = "INFAX";
    LogFName = "NEW_LINE.LOG";
    EvtIds.clear();
}

void TStationRec::Load(TxStream& stream) {
    TNamed::Load(stream);
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TStationRec"));
    if (Data->Count() != StationDataCount) GlobalFail("TStationRec.Load Data.Count=%d", Data->Count());
    Banner = stream.ReadStr();
    RemoteAkas.reset(ReadObjectAs<TStringColl>(stream, "TStationRec"));
    LocalAkas.reset(ReadObjectAs<TStringColl>(stream, "TStationRec"));
}

void TStationRec::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteObject(*Data);
    stream.WriteStr(Banner);
    stream.WriteObject(*RemoteAkas);
    stream.WriteObject(*LocalAkas);
}

void TStationRec::SetDefault() {
    FName = LngStr(LngNewStation);
    Data->FreeAll();
    // Six empty strings, not an empty list: Load refuses any other count, so a new station stored
    // without them could not be read back.
    for (int i = 0; i < StationDataCount; ++i) Data->Add("");
    Banner.clear();
    RemoteAkas->FreeAll();
    LocalAkas->FreeAll();
}

void TPortRec::Load(TxStream& stream) {
    TElement::Load(stream);
    PortIndex = ReadInt32(stream);
    Speed = ReadInt32(stream);
    // A block of eight bytes, of which five carry fields; the last three are ignored here and
    // written as zero by Store.
    uint8_t bytes[8];
    stream.ReadExact(bytes, sizeof bytes, "TPortRec.Load");
    // Any nonzero byte counts as true, and Store writes it back as 1. The numbers below are taken
    // as they are.
    CtsRts = bytes[0] != 0;
    XonXoff = bytes[1] != 0;
    DataBits = bytes[2];
    Parity = bytes[3];
    StopBits = bytes[4];
}

void TPortRec::Store(TxStream& stream) const {
    TElement::Store(stream);
    WriteInt32(stream, PortIndex);
    WriteInt32(stream, Speed);
    const uint8_t bytes[8] = {
        uint8_t(CtsRts ? 1 : 0), uint8_t(XonXoff ? 1 : 0), DataBits, Parity, StopBits, 0, 0, 0};
    stream.WriteExact(bytes, sizeof bytes, "TPortRec.Store");
}

void TPortRec::SetDefault() {
    PortIndex = 0;
    Speed = 115200;
    CtsRts = true;
    XonXoff = false;
    DataBits = 8;
    Parity = 0;
    StopBits = 0;
}

// Built from the settings, as a port has no stored name. The defaults give "COM1, 115200, CTS/RTS,
// 8N1", with PortIndex 0 shown as 1.
std::string TPortRec::Name() const {
    return Format("COM%d, %d, %s, %s", PortIndex + 1, Speed, FlowControlStr(), CharFormatStr());
}

std::string TPortRec::FlowControlStr() const {
    std::string s;
    if (CtsRts) s = "CTS/RTS";
    if (XonXoff) s += s.empty() ? "xOn/xOff" : ", xOn/xOff";
    return s;
}

std::string TPortRec::CharFormatStr() const {
    // Indexes past the tables show as a question mark: DataBits 7, Parity 2 and StopBits 0 give
    // 7E1, while Parity 9 gives 7?1.
    char parity = Parity < ParityLetters.size() ? ParityLetters[Parity] : '?';
    std::string_view stop = StopBits < StopBitsTexts.size() ? StopBitsTexts[StopBits] : "?";
    return Format("%d%s%s", DataBits, parity, stop);
}

void TModemRec::Load(TxStream& stream) {
    TNamed::Load(stream);
    Responses.reset(ReadObjectAs<TModemStdResp>(stream, "TModemRec"));
    Commands.reset(ReadObjectAs<TModemCmdsColl>(stream, "TModemRec"));
    ExtFaxCmd = stream.ReadStr();
    Options = stream.ReadByte();
    FlagLists.reset(ReadObjectAs<TStringColl>(stream, "TModemRec"));
    FlagCmds.reset(ReadObjectAs<TStringColl>(stream, "TModemRec"));
}

void TModemRec::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteObject(*Responses);
    stream.WriteObject(*Commands);
    stream.WriteStr(ExtFaxCmd);
    stream.WriteByte(Options);
    stream.WriteObject(*FlagLists);
    stream.WriteObject(*FlagCmds);
}

void TModemRec::SetDefault() {
    FName = LngStr(LngNewModem);
    Responses->FreeAll();
    for (std::string_view r : DefaultResponses) Responses->Add(r);
    // Both pointers are tested because the wizard answers may be absent; the dial prefix is then
    // the pulse form, ATDP.
    bool tone = StartWizAnswers && StartWizAnswers->DialProps && StartWizAnswers->DialProps->ToneDial;
    Commands->FreeAll();
    // The order is that of the command list, so the dial prefix has to stay third and the Info
    // command, empty here, last.
    Commands->SetFromArray({"^`ATZ|", "ATA!", tone ? "ATDT" : "ATDP", "!", "!`v~~^`!!`", ""});
    Options = ModemFaxDte19200;
    ExtFaxCmd.clear();
    FlagLists->FreeAll();
    FlagCmds->FreeAll();
}

void TRestrictionRec::Load(TxStream& stream) {
    TNamed::Load(stream);
    Data.reset(ReadObjectAs<TRestrictionData>(stream, "TRestrictionRec"));
}

void TRestrictionRec::Store(TxStream& stream) const {
    TNamed::Store(stream);
    stream.WriteObject(*Data);
}

void TRestrictionRec::SetDefault() {
    FName = LngStr(LngNewRestriction);
    // Only the contents go; the list objects stay, since Store dereferences both.
    Data->Required->FreeAll();
    Data->Forbidden->FreeAll();
}

// Lines stored in either of the two other layouts are accepted as well. The read goes to TColl
// directly, past the element check in TElementColl::ReadItem.
TItemPtr TLineColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TLineRec, TLineRec_v3011, TLineRec_v3010>(TColl::ReadItem(stream), "TLineColl");
}

TItemPtr TStationColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TStationRec, TStationRec_v3021, TStationRec_v3020>(TColl::ReadItem(stream),
                                                                            "TStationColl");
}

TItemPtr TPortColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TPortRec>(TColl::ReadItem(stream), "TPortColl");
}

TItemPtr TModemColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TModemRec, TModemRec_v3040>(TColl::ReadItem(stream), "TModemColl");
}

TItemPtr TRestrictColl::ReadItem(TxStream& stream) {
    return RequireItemOf<TRestrictionRec, TRestrictionRec_v3050>(TColl::ReadItem(stream), "TRestrictColl");
}
