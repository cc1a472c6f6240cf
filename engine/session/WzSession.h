#pragma once
// The session stage's part of a line's per-session data: what the setup offered, what the
// handshake agreed on, the YooHoo hellos, the session's file traffic and its outcome.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/session/WzSession.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "core/ftn/EmsiCodes.h"
#include "core/ftn/FidoAddress.h"
#include "engine/session/SessionRules.h"
#include "engine/session/SessionSeams.h"
#include "engine/session/YooHooPacket.h"

// Remote session flags.
constexpr uint16_t RemoteHoldsFreqs = 2;

struct TWzSession {
    TSessionOffer Offer;
    // The remote's EMSI compatibility codes.
    TEmsiCodeSet RemoteCodes = 0;
    TChosenProtocol Chosen = TChosenProtocol::Unset;
    uint16_t RemoteSessionFlags = 0;
    bool FreqAccepted = false;

    // The encrypted link in use.
    bool HaveLinkKey = false;
    TFidoAddress LinkKeyAddr;
    std::string LinkKey;

    bool RemoteMainKnown = false;
    bool RemoteInfoLogged = false;
    bool SessionComplete = false;
    // Password-protected or encrypted.
    bool SecureSession = false;
    bool PasswordFailure = false;
    bool HandshakeTimeLogged = false;
    // Cleared once the FTS-0001 receiver names the remote's address.
    bool Fts1RemoteInfoRequired = false;
    bool DummyWanted = false;

    TYooHooPacket Hello;
    uint32_t YooHooAcks = 0;
    // Bytes of the YooHoo exchange not yet used.
    std::string Input;

    std::string RemotePassword;
    std::string OurPassword;
    std::string OurAddresses;
    std::string RemoteMailer;
    std::string RemoteProductCode;
    std::string RemoteVersion;

    std::unique_ptr<TSessionFiles> Files;
    std::unique_ptr<TProtocolEvents> Events;
};
