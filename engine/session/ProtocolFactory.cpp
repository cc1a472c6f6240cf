/*
 * Maps a protocol id to a newly created protocol object on the given port, which the caller then
 * owns, and reports whether it belongs to the Zmodem group.
 */
#include "engine/session/ProtocolFactory.h"

#include "core/text/GlobalFail.h"
#include "protocols/FTS1.h"
#include "protocols/Hydra.h"
#include "protocols/Zmodem.h"
#include "protocols/binkp/BinkP.h"

std::unique_ptr<TBaseProtocol> CreateTransferProtocol(TProtocolId id, TPort& port, bool& zmodemFamily) {
    zmodemFamily = false;
    std::unique_ptr<TBaseProtocol> protocol;
    switch (id) {
    case TProtocolId::BinkP:
        protocol = CreateBinkP(port);
        break;
    case TProtocolId::FTS0001:
        protocol = CreateFTS1Protocol(port);
        break;
    case TProtocolId::Hydra:
        protocol = CreateHydra(port, 0);
        break;
    case TProtocolId::ZedZip:
        protocol = CreateZmodem(port, 0);
        break;
    // The three Zmodem variants share one implementation and differ in the option bits given to
    // it.
    case TProtocolId::ZedZap:
        protocol = CreateZmodem(port, ZmodemBigBlocks);
        break;
    case TProtocolId::DirZap:
        protocol = CreateZmodem(port, static_cast<uint8_t>(ZmodemBigBlocks | ZmodemDirect));
        break;
    default:
        GlobalFail("CreateTransferProtocol ??");
    }
    zmodemFamily = id == TProtocolId::ZedZip || id == TProtocolId::ZedZap || id == TProtocolId::DirZap;
    // RunBatch reads this id later to end a BinkP session after one batch.
    protocol->Id = id;
    return protocol;
}
