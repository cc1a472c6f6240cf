#pragma once
// What the session stage asks of the engine parts built beside it: the remote's identity
// (station data, our addresses and passwords, the remote's addresses and their checks, the log
// of its details) and the session's file traffic (what is sent, where received files go, the
// answers to the protocol's events). Each is an interface with a plain default, so that sessions
// run before those parts land; the part that builds one puts its object into SessionServices()
// at start-up, and the default goes.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/session/SessionSeams.h is private to the engine; include engine/Mailer.h"
#endif

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"
#include "protocols/Protocol.h"

class TMailerThread;

// The six station strings: name, address list, sysop, location, phone, flags.
using TStationStrings = std::array<std::string, 6>;

class TSessionRemote {
public:
    virtual ~TSessionRemote() = default;
    // `LoadStationData`: the station strings of the line (dial-up) or of the daemon (TCP/IP).
    virtual TStationStrings StationStrings(TMailerThread& line);
    // `SelectAkaList` of the called address (calling) or `SelectAkaListForRemote` (answering).
    virtual std::string OurAddresses(TMailerThread& line);
    // `GetSessionPassword`.
    virtual std::string SessionPassword(TMailerThread& line, const TFidoAddress& addr);
    // The address the session's poll calls; nothing when answering.
    virtual std::optional<TFidoAddress> CalledAddress(TMailerThread& line);
    // The node's flags of the way the poll chose.
    virtual std::string NodeFlagsOfPoll(TMailerThread& line);
    // `FindLinkKeyForPoll`: true when the called address has an encrypted link; its key and
    // address go into the session data.
    virtual bool FindLinkKeyForPoll(TMailerThread& line, const TFidoAddress& called);
    // `ParseRemoteAkas`: the remote's addresses and its main address from the text.
    virtual void ParseRemoteAkas(TMailerThread& line, const std::string& text);
    // `CheckRemoteSession`: the password (presented in the session data) and the busy locks;
    // true when the session may go on.
    virtual bool CheckRemoteSession(TMailerThread& line, TBaseProtocol* protocol);
    // `LogRemoteInfo`: the remote's details, once per session.
    virtual void LogRemoteInfo(TMailerThread& line);
};

// The file traffic of one session.
class TSessionFiles {
public:
    virtual ~TSessionFiles() = default;
    [[nodiscard]] virtual bool OutgoingEmpty() = 0;
    // `BuildOutgoingSet`.
    virtual void BuildOutgoingSet(TMailerThread& line) = 0;
    virtual TAcceptAnswer AcceptFile(TBaseProtocol& protocol) = 0;
    virtual void FinishReceive(TBaseProtocol& protocol, TReceiveDisposition disposition) = 0;
    virtual void GetNextFile(TBaseProtocol& protocol) = 0;
    virtual void FinishSend(TBaseProtocol& protocol, TSendDisposition disposition) = 0;
    // The protocol has ended; a file still open is unfinished.
    virtual void EndSession(TBaseProtocol& protocol) = 0;

    uint32_t FilesSent = 0;
    uint32_t FilesReceived = 0;
    uint32_t BytesSent = 0;
    uint32_t BytesReceived = 0;
};

class TSessionTrafficService {
public:
    virtual ~TSessionTrafficService() = default;
    // The session's file lists (made at the session setup).
    virtual std::unique_ptr<TSessionFiles> CreateSessionFiles(TMailerThread& line);
    // The protocol's event callback (`LogFile`).
    virtual std::unique_ptr<TProtocolEvents> CreateProtocolEvents(TMailerThread& line);

    // The plain default: these files are sent in every session, and received files go here
    // (empty: the secure or insecure inbound of mailer.ini).
    std::vector<std::string> SendPaths;
    std::string ReceiveDir;
};

struct TSessionServices {
    TSessionRemote* Remote;
    TSessionTrafficService* Traffic;
};

TSessionServices& SessionServices();
// Puts the plain defaults back (for tests).
void ResetSessionServices();
// The default traffic object, whose send list and receive directory tests set.
TSessionTrafficService& PlainSessionTraffic();
