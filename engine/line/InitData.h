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
#include "engine/line/MailerState.h"
#include "protocols/Protocol.h"

class TFidoPoll;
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

    // The port's remote address, kept after the port was closed.
    std::string RemoteHost;

    // Unix seconds, UTC.
    uint32_t ConnectTime = 0;
    uint32_t SessionStart = 0;
    uint32_t ConnectSpeed = 0;
    // Mail and file bytes we hold for the remote.
    uint32_t MailBytesForRemote = 0;
    uint32_t FileBytesForRemote = 0;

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
};
