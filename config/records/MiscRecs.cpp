/*
 * Moves the bodies of these records to and from the stream. Values are read by position alone, so
 * a Load must take its fields in the order in which Store put them. The two frame records have no
 * body and only set marks on the stream. The request settings also keep six lists under fixed
 * indexes, however many were stored.
 */
#include "config/records/MiscRecs.h"

#include <algorithm>

#include "core/base/xBase.h"

void TStarter::Load(TxStream& stream) {
    stream.StartSeen = true;
    stream.DiscardLoaded = true;
}

void TTerminator::Load(TxStream& stream) {
    stream.EndOfList = true;
    stream.DiscardLoaded = true;
}

void TStartupRec::Load(TxStream& stream) {
    LineIds = ReadIdArray(stream);
    Flags = stream.ReadByte();
}

void TStartupRec::Store(TxStream& stream) const {
    WriteIdArray(stream, LineIds);
    stream.WriteByte(Flags);
}

bool TStartupRec::IsStartupLine(int32_t id) const {
    return std::find(LineIds.begin(), LineIds.end(), id) != LineIds.end();
}

void TNodelistData::Load(TxStream& stream) {
    PhonePrefixes.reset(ReadObjectAs<TStringColl>(stream, "TNodelistData"));
    PhoneReplacements.reset(ReadObjectAs<TStringColl>(stream, "TNodelistData"));
    Files.reset(ReadObjectAs<TStringColl>(stream, "TNodelistData"));
}

// All three lists are dereferenced, so none may be null here.
void TNodelistData::Store(TxStream& stream) const {
    stream.WriteObject(*PhonePrefixes);
    stream.WriteObject(*PhoneReplacements);
    stream.WriteObject(*Files);
}

void TPathnameColl::Load(TxStream& stream) {
    TStringColl::Load(stream);
    Reserved = stream.ReadInt();
}

void TPathnameColl::Store(TxStream& stream) const {
    TStringColl::Store(stream);
    stream.WriteInt(Reserved);
}

void TPathnameColl::CopySettingsTo(TColl& target) const {
    TStringColl::CopySettingsTo(target);
    static_cast<TPathnameColl&>(target).Reserved = Reserved;
}

TFreqData::TFreqData() {
    for (int i = 0; i < FreqListCount; ++i) Add(std::make_unique<TStringColl>());
    List(TFreqList::Processor).Add("");
}

void TFreqData::Load(TxStream& stream) {
    TColl::Load(stream);
    // Objects stored before the request processor came have five lists: the readers index six,
    // and the processor's list starts as that of a new object.
    const bool hasProcessor = Count() > static_cast<int64_t>(TFreqList::Processor);
    while (Count() < FreqListCount) Add(std::make_unique<TStringColl>());
    // Five stored lists give 5 > 5, false: the loop adds the sixth, which then gets its one empty
    // string. Six give 6 > 5, and the stored list stays as it is. The test must precede the loop,
    // which hides the difference.
    if (!hasProcessor) List(TFreqList::Processor).Add("");
    Flags = stream.ReadByte();
}

void TFreqData::Store(TxStream& stream) const {
    TColl::Store(stream);
    stream.WriteByte(Flags);
}

// A null item fails the cast too, so neither a gap nor another class can take a list's index.
TItemPtr TFreqData::ReadItem(TxStream& stream) {
    TItemPtr item = TColl::ReadItem(stream);
    if (!dynamic_cast<TStringColl*>(item.get()))
        GlobalFail("TFreqData.Load: %s where a string list was expected",
                   item ? ClassNameOf(*item) : std::string("nothing"));
    return item;
}

// The constructor has put in six lists; left in place, they would hold indexes 0 to 5 and push
// lists added to the clone out of List's reach.
std::unique_ptr<TColl> TFreqData::CloneEmpty() const {
    auto copy = std::make_unique<TFreqData>();
    copy->FreeAll();
    return copy;
}

void TFreqData::CopySettingsTo(TColl& target) const {
    TColl::CopySettingsTo(target);
    static_cast<TFreqData&>(target).Flags = Flags;
}

void TProxyData::Load(TxStream& stream) {
    Use = stream.ReadBool();
    Addr = stream.ReadStr();
    Port = stream.ReadInt();
}

void TProxyData::Store(TxStream& stream) const {
    stream.WriteBool(Use);
    stream.WriteStr(Addr);
    stream.WriteInt(Port);
}

// No count is stored, so changing PollOptionCount changes the record's length.
void TPollOptionsData::Load(TxStream& stream) {
    for (int32_t& v : Values) v = ReadInt32(stream);
}

void TPollOptionsData::Store(TxStream& stream) const {
    for (int32_t v : Values) WriteInt32(stream, v);
}
