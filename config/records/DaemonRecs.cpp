/*
 * Moves the TCP/IP daemon settings to and from a stream. Load and Store must keep one common field
 * order, which is not the declaration order: MaxIn and MaxOut go before SpeedAssumption.
 */
#include "config/records/DaemonRecs.h"

void TIPRec::Load(TxStream& stream) {
    Ports.reset(ReadObjectAs<TInPortsColl>(stream, "TIPRec"));
    Data.reset(ReadObjectAs<TStationDataColl>(stream, "TIPRec"));
    Restrict.reset(ReadObjectAs<TRestrictionData>(stream, "TIPRec"));
    MaxIn = stream.ReadInt();
    MaxOut = stream.ReadInt();
    SpeedAssumption = stream.ReadInt();
    Banner = stream.ReadStr();
}

void TIPRec::Store(TxStream& stream) const {
    stream.WriteObject(*Ports);
    stream.WriteObject(*Data);
    stream.WriteObject(*Restrict);
    stream.WriteInt(MaxIn);
    stream.WriteInt(MaxOut);
    stream.WriteInt(SpeedAssumption);
    stream.WriteStr(Banner);
}
