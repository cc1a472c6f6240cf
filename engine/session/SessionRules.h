#pragma once
// What a session may use: the handshakes and the transfer protocols offered, from the direction's
// event atoms, the node's protocol flags and the link key; and the protocol that a YooHoo hello
// chooses from it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/ftn/EmsiCodes.h"
#include "protocols/ProtocolNames.h"

// The protocol a handshake agreed on.
enum class TChosenProtocol : uint8_t {
    Unset = 0,
    Hydra = 1,
    Janus = 2,
    Kermit = 3,
    DirZap = 4,
    ZedZap = 5,
    ZedZip = 6,
    YModem = 7,
    None = 8,
};

// Session types.
constexpr uint8_t SessionTypeFts1 = 1;
constexpr uint8_t SessionTypeWaZoo = 2;
constexpr uint8_t SessionTypeBinkP = 3;

constexpr TEmsiCodeSet OfferHydra = EmsiCodeBit(TEmsiCode::HYD);
constexpr TEmsiCodeSet OfferDirZap = EmsiCodeBit(TEmsiCode::DZA);
constexpr TEmsiCodeSet OfferZedZap = EmsiCodeBit(TEmsiCode::ZAP);
constexpr TEmsiCodeSet OfferZedZip = EmsiCodeBit(TEmsiCode::ZMO);
constexpr TEmsiCodeSet OfferZmodems = OfferDirZap | OfferZedZap | OfferZedZip;
// Hydra, DirZap, ZedZap and ZedZip.
constexpr TEmsiCodeSet OfferAll = OfferHydra | OfferZmodems;

// The event atoms of the session setup; the pairs are answering, calling.
struct TDirectionAtoms {
    int32_t Answering;
    int32_t Calling;
    [[nodiscard]] int32_t For(bool calling) const { return calling ? Calling : Answering; }
};
constexpr TDirectionAtoms AtomNiagaraDisabled{31, 32};
constexpr TDirectionAtoms AtomHydraDisabled{33, 34};
constexpr TDirectionAtoms AtomZmodemDisabled{35, 36};
constexpr TDirectionAtoms AtomYooHooDisabled{39, 40};
constexpr TDirectionAtoms AtomEmsiDisabled{41, 42};
constexpr TDirectionAtoms AtomDummyZDisabled{45, 46};
constexpr int32_t AtomAcceptFreqDisable = 19;
constexpr int32_t AtomAcceptFts1Disabled = 37;
constexpr int32_t AtomAcceptCramDisabled = 62;
constexpr int32_t AtomTransmitCramDisabled = 63;

// The active atoms of the session's direction.
struct TSetupAtoms {
    bool NiagaraDisabled = false;
    bool HydraDisabled = false;
    bool ZmodemDisabled = false;
    bool YooHooDisabled = false;
    bool EmsiDisabled = false;
    bool DummyZDisabled = false;
    bool Fts1Disabled = false;
};

struct TSessionOffer {
    TEmsiCodeSet Offered = 0;
    bool Emsi = false;
    bool YooHoo = false;
    bool Fts1 = false;
    bool BinkpOverModem = false;
    bool DummyDisabled = false;

    friend bool operator==(const TSessionOffer&, const TSessionOffer&) = default;
};

// The node's flags for the chosen way: NOHYD, NOZM, NODZA, NOZAP, NOZMO, NONIAGARA, NOEMSI,
// NOYOOHOO, NODUMMYZ, comma-separated and in any case.
void ApplyNodeProtocolFlags(std::string_view flags, TSessionOffer& offer);

// The offer of a session that is not BinkP from the start (protocol core 4): a link key allows
// only BinkP over the modem (a TCP/IP line with a link key does not get here); node flags count
// only when calling.
[[nodiscard]] TSessionOffer MakeSessionOffer(bool calling, bool dialup, bool linkKey,
                                             const TSetupAtoms& atoms, std::string_view nodeFlags);

// The protocol of a YooHoo hello: Hydra before ZedZap before ZedZip, each when the remote has
// its capability and we offer it.
[[nodiscard]] TChosenProtocol YooHooChoice(uint16_t remoteCapabilities, TEmsiCodeSet offered);
// The capabilities of our hello: the offered set when calling, the offered set limited to the
// chosen protocol when answering.
[[nodiscard]] uint16_t YooHooCapabilities(TEmsiCodeSet offered);
[[nodiscard]] uint16_t YooHooCapabilitiesFor(TChosenProtocol chosen, TEmsiCodeSet offered);

// The protocol object a session type and the agreed protocol create; nothing when none fits.
[[nodiscard]] std::optional<TProtocolId> SessionProtocolId(uint8_t sessionType, TChosenProtocol chosen);
