#pragma once
// The TCP/IP daemon record.

#include <cstdint>
#include <memory>
#include <string>

#include "config/records/DialupRecs.h"

class TIPRec : public TAdvCpObject {
public:
    TOwned<TInPortsColl> Ports;
    // Name, address list, sysop, location, IP address, flags.
    TOwned<TStationDataColl> Data;
    TOwned<TRestrictionData> Restrict;
    // The speed reported for TCP/IP sessions.
    int32_t SpeedAssumption = 0;
    int32_t MaxIn = 0;
    int32_t MaxOut = 0;
    std::string Banner;

    void Load(TxStream& stream) override;
    void Store(TxStream& stream) const override;
    std::unique_ptr<TAdvCpObject> Copy() const override { return std::make_unique<TIPRec>(*this); }
};
