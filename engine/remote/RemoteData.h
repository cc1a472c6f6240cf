#pragma once
// What a session knows and has decided about the remote's identity: the passwords both ways,
// the link key, the station data this side shows, the remote's details for the log, its clock
// and its traffic announcement. Part of the session data, so it starts afresh with every session.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/remote/RemoteData.h is private to the engine; include engine/Mailer.h"
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ftn/EmsiCodes.h"
#include "core/ftn/FidoAddress.h"

class TAbstractEventProcessor;
class TProtocolEvents;

// The station data the line presents: the six strings (name, address list, sysop, location,
// phone, flags), and the AKA lists shown to the remotes that match the mask of the same index.
struct TStationLists {
    std::array<std::string, 6> Strings;
    std::vector<std::string> AkaMasks;
    std::vector<std::string> AkaLists;
    std::string Banner;
};

struct TRemoteData {
    // The line's active event atoms, made when first asked.
    std::shared_ptr<TAbstractEventProcessor> Events;
    // The answers the session's protocol gets (LineProtocolAnswers).
    std::shared_ptr<TProtocolEvents> Answers;
    // Nil until LoadStationData made them.
    std::optional<TStationLists> Station;
    bool MainAddrKnown = false;
    // Details logged once per session; lines for the log wait until then.
    bool InfoLogged = false;
    std::vector<std::string> DeferredLines;
    std::vector<std::string> AddonLines;
    bool NodeLookedUp = false;

    // Our address list as presented to the remote.
    std::string OurAkaList;
    std::string PresentedPassword;
    // Our password for the remote (the one configured for it).
    std::string OurPassword;
    std::string RequiredPassword;
    bool PasswordFailed = false;
    bool CramUsed = false;
    // Password or encryption.
    bool Protected = false;
    // Decided once per session.
    std::optional<bool> Listed;

    // Calling: the called node; answering: the first remote address that has a link key.
    std::optional<TFidoAddress> LinkKeyAddr;
    std::array<uint8_t, 8> LinkKey{};
    bool HasLinkKey = false;

    bool RemoteAnnouncedFreq = false;
    // Set by the file traffic once a request file came in.
    bool RequestFileReceived = false;
    // The FTS-0001 remote's details are still to come.
    bool Fts1InfoRequired = false;

    // The remote's clock as it told it, kept until a passed password check may apply it.
    std::string RemoteTimeText;
    // Seconds the remote's clock ran ahead of ours when it told it.
    std::optional<int64_t> RemoteClockOffset;
    bool ClockChecked = false;

    std::string TrafficLine;
    uint64_t TrafficForUs = 0;

    std::string MailerName, ProductCode, Version, Serial;
    std::string LinkCodesText, CodesText;
    TEmsiLinkCodeSet LinkCodes = 0;
    TEmsiCodeSet Codes = 0;
    // 1 "Bink/+", 2 hold requests, 4 no requests, 8 pickup all, 0x10 pickup primary, 0x20 no
    // pickup, 0x40 hold all, 0x80 hold all but mail, 0x100 hold requests.
    uint16_t SessionFlags = 0;
    // What this side offers (session setup narrows it): Hydra, DirZap, ZedZap, ZedZip.
    TEmsiCodeSet OfferedCodes = 0x72;
    // This side takes file requests.
    bool AcceptFreqs = true;
};
