/*
 * Decides which handshakes and transfer protocols a session may use, and maps the agreed protocol
 * to capability bits or a protocol id. The functions keep no state and work from their arguments.
 * MakeSessionOffer builds the offer, passing it through ApplyNodeProtocolFlags on a call; the
 * YooHoo functions test capability bits against such an offered set.
 */
#include "engine/session/SessionRules.h"

#include "core/text/StrUtil.h"
#include "engine/session/YooHooPacket.h"

void ApplyNodeProtocolFlags(std::string_view flags, TSessionOffer& offer) {
    size_t at = 0;
    // With "<=" an empty list or a trailing comma yields one empty flag, which matches nothing.
    // For "NOZM, nohyd" the passes start at 0 and 5, and the loop ends when at becomes 12.
    while (at <= flags.size()) {
        size_t comma = flags.find(',', at);
        if (comma == std::string_view::npos) comma = flags.size();
        std::string flag = UpperCase(TrimBlanks(flags.substr(at, comma - at)));
        if (flag == "NOHYD") offer.Offered &= static_cast<TEmsiCodeSet>(~OfferHydra);
        if (flag == "NOZM") offer.Offered &= static_cast<TEmsiCodeSet>(~OfferZmodems);
        if (flag == "NODZA") offer.Offered &= static_cast<TEmsiCodeSet>(~OfferDirZap);
        if (flag == "NOZAP") offer.Offered &= static_cast<TEmsiCodeSet>(~OfferZedZap);
        if (flag == "NOZMO") offer.Offered &= static_cast<TEmsiCodeSet>(~OfferZedZip);
        if (flag == "NONIAGARA") offer.BinkpOverModem = false;
        if (flag == "NOEMSI") offer.Emsi = false;
        if (flag == "NOYOOHOO") offer.YooHoo = false;
        if (flag == "NODUMMYZ") offer.DummyDisabled = true;
        at = comma + 1;
    }
}

TSessionOffer MakeSessionOffer(bool calling, bool dialup, bool linkKey, const TSetupAtoms& atoms,
                               std::string_view nodeFlags) {
    TSessionOffer offer;
    // A link key bypasses the atoms and node flags; the other fields keep their false or zero
    // defaults.
    if (linkKey) {
        offer.BinkpOverModem = dialup;
        return offer;
    }
    offer.Emsi = true;
    offer.YooHoo = true;
    offer.BinkpOverModem = true;
    offer.Offered = OfferAll;
    if (atoms.HydraDisabled) offer.Offered &= static_cast<TEmsiCodeSet>(~OfferHydra);
    if (atoms.ZmodemDisabled) offer.Offered &= static_cast<TEmsiCodeSet>(~OfferZmodems);
    if (atoms.DummyZDisabled) offer.DummyDisabled = true;
    if (calling)
        ApplyNodeProtocolFlags(nodeFlags, offer);
    else
        offer.Fts1 = !atoms.Fts1Disabled;
    // A TCP/IP line loses BinkpOverModem here even when no atom or node flag forbids it.
    if (!dialup || atoms.NiagaraDisabled) offer.BinkpOverModem = false;
    if (atoms.EmsiDisabled) offer.Emsi = false;
    if (atoms.YooHooDisabled) offer.YooHoo = false;
    return offer;
}

// DirZap has no capability bit, so it cannot be chosen here. With caps 0x0028 (Hydra and ZedZap)
// and Hydra not offered, the result is ZedZap.
TChosenProtocol YooHooChoice(uint16_t caps, TEmsiCodeSet offered) {
    if ((caps & YooHooCapHydra) && (offered & OfferHydra)) return TChosenProtocol::Hydra;
    if ((caps & YooHooCapZedZap) && (offered & OfferZedZap)) return TChosenProtocol::ZedZap;
    if ((caps & YooHooCapZedZip) && (offered & OfferZedZip)) return TChosenProtocol::ZedZip;
    return TChosenProtocol::None;
}

// The Ianus bit is set whatever is offered: Hydra and ZedZip together give 0x8024.
uint16_t YooHooCapabilities(TEmsiCodeSet offered) {
    uint16_t caps = YooHooCapDoesIanus;
    if (offered & OfferHydra) caps |= YooHooCapHydra;
    if (offered & OfferZedZap) caps |= YooHooCapZedZap;
    if (offered & OfferZedZip) caps |= YooHooCapZedZip;
    return caps;
}

uint16_t YooHooCapabilitiesFor(TChosenProtocol chosen, TEmsiCodeSet offered) {
    TEmsiCodeSet limited = 0;
    if (chosen == TChosenProtocol::Hydra) limited = OfferHydra;
    if (chosen == TChosenProtocol::ZedZap) limited = OfferZedZap;
    if (chosen == TChosenProtocol::ZedZip) limited = OfferZedZip;
    return YooHooCapabilities(offered & limited);
}

// The session type is tested first, so chosen counts only for the remaining types. Unset, None,
// Janus, Kermit and YModem give no id, which the caller has to handle.
std::optional<TProtocolId> SessionProtocolId(uint8_t sessionType, TChosenProtocol chosen) {
    if (sessionType == SessionTypeFts1) return TProtocolId::FTS0001;
    if (sessionType == SessionTypeBinkP) return TProtocolId::BinkP;
    switch (chosen) {
    case TChosenProtocol::Hydra:
        return TProtocolId::Hydra;
    case TChosenProtocol::DirZap:
        return TProtocolId::DirZap;
    case TChosenProtocol::ZedZap:
        return TProtocolId::ZedZap;
    case TChosenProtocol::ZedZip:
        return TProtocolId::ZedZip;
    default:
        return std::nullopt;
    }
}
