#pragma once
// The per-session state of a line: made with the thread and afresh at every msInit, so that
// nothing of one session leaks into the next.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/InitData.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/xBase.h"
#include "core/coll/xColl.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/HandshakeScanner.h"
#include "engine/emsi/EmsiState.h"
#include "engine/external/ExtAppSession.h"
#include "engine/handshake/HandshakeData.h"
#include "engine/line/MailerState.h"
#include "engine/modem/ModemSession.h"
#include "engine/remote/RemoteData.h"
#include "engine/session/WzSession.h"
#include "protocols/Protocol.h"

class TFidoPoll;
class TFaxmodem;
struct TLineTraffic;

class TMailerThreadInitData : public TObject {
public:
    TMailerThreadInitData();
    // Lets go of the poll (under the polls lock) and of the busy flags of the remote's
    // addresses.
    ~TMailerThreadInitData() override;
    TMailerThreadInitData(const TMailerThreadInitData&) = delete;
    TMailerThreadInitData& operator=(const TMailerThreadInitData&) = delete;

    // The state entered when the port's carrier flag differs from its DCD; msNone: not watched.
    TMailerState CarrierChangeState = TMailerState::msNone;
    TMailerState PublicTimerState = TMailerState::msNone;
    TMailerState SessionTimerState = TMailerState::msNone;

    // The fax call; finished (its file written) before the session data goes.
    std::unique_ptr<TFaxmodem> Fax;
    // The remote's addresses once presented.
    std::unique_ptr<TFidoAddrColl> RemoteAddrs;
    // Texts already written by log-once.
    TStringColl LoggedOnce;
    std::unique_ptr<TBaseProtocol> Protocol;
    std::unique_ptr<TLineTraffic> Traffic;
    // The poll this session serves (calling side); nil when answering.
    TFidoPoll* Poll = nullptr;
    TFidoAddress RemoteMainAddr;

    TickTimer IdleReinitTimer;
    TickTimer SessionTimer;

    // The program the line is handed to in the external-program states.
    TExtAppSession ExtApp;

    // The port's remote address, kept after the port was closed.
    std::string RemoteHost;
    TModemSessionData Modem;
    // The response buffer: text read from the port and not yet consumed.
    THandshakeScanner Response;
    // Made by `LoadStationData`, sent by the answering side.
    std::string BannerText;
    THandshakeData Handshake;

    // Unix seconds, UTC.
    uint32_t ConnectTime = 0;
    uint32_t SessionStart = 0;
    uint32_t ConnectSpeed = 0;

    // The handshakes the session setup allows, and BinkP over the modem line.
    bool EmsiAllowed = false;
    bool YooHooAllowed = false;
    bool Fts1Allowed = false;
    bool BinkpAllowed = false;
    // Modem responses are logged through the response-format scanners.
    bool LogResponses = false;
    int32_t RetryCount = 0;

    // The port's output overflowed and it dropped the line: no carrier was lost.
    bool OutputOverflow = false;
    bool WatchInput = false;
    bool InputWaiting = false;
    bool SkipRequested = false;
    bool RefuseRequested = false;
    bool AnswerRequested = false;
    bool LinkLayerInserted = false;
    // The session-length limit was hit and the session cancelled: checked once.
    bool DurationLimitHit = false;
    // 1 FTS-0001, 2 EMSI or WaZOO, 3 BinkP.
    uint8_t SessionType = 2;

    TRemoteData Remote;
    TEmsiState Emsi;
    // The session setup, the YooHoo handshake and the transfer.
    TWzSession Wz;
};
