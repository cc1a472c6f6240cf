#pragma once
// What the session file traffic asks of the line it runs on: its log, its event atoms, what the
// handshake learnt of the remote, its poll, the outbound and the clock. The line thread
// implements it (LineTraffic); tests give a host of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/FidoAddrColl.h"
#include "core/ftn/FidoAddress.h"
// The session types and the atom that refuses file requests.
#include "engine/remote/RemoteFlags.h"
#include "engine/session/SessionRules.h"

class TAbstractLogger;
class TOutbound;

// Event atoms the traffic reads.
constexpr int32_t AtomAcceptFilesRequired = 12;
constexpr int32_t AtomAcceptFilesForbidden = 13;
constexpr int32_t AtomTransmitFilesRequired = 29;
constexpr int32_t AtomTransmitFilesForbidden = 30;
constexpr int32_t AtomAcceptCpsMin = 49;
constexpr int32_t AtomTransmitCpsMin = 50;
constexpr int32_t AtomAcceptEfficiencyMin = 53;
constexpr int32_t AtomTransmitEfficiencyMin = 54;

class TTrafficHost {
public:
    virtual ~TTrafficHost() = default;

    virtual void Log(int level, std::string_view text) = 0;
    // The thread's error text at level 0; false when there was none.
    virtual bool LogThreadError() = 0;
    // The logger that external commands report through.
    virtual TAbstractLogger& Logger() = 0;

    // The first active atom of the type: its text, or nothing.
    virtual std::optional<std::string> AtomText(int32_t type) = 0;
    virtual std::optional<int32_t> AtomInt(int32_t type) = 0;

    // This side called.
    virtual bool Outgoing() = 0;
    virtual TFidoAddress RemoteMain() = 0;
    // The remote's addresses in the order it presented them; nil until then.
    virtual const TFidoAddrColl* RemoteAddrs() = 0;
    virtual uint8_t SessionType() = 0;
    // Bits per second, 0 unknown.
    virtual uint32_t ConnectSpeed() = 0;
    // [Polls] TransmitHold, read under the polls lock.
    virtual bool TransmitHold() = 0;
    // The change to msCancel.
    virtual void CancelSession() = 0;
    virtual void MarkDisplayChanged() = 0;
    virtual TOutbound* Outbound() = 0;
    // Unix seconds, UTC.
    virtual uint32_t Now() = 0;
    // Finished child processes leave the line's list.
    virtual void ReapProcesses() = 0;
    // The answer lists of a request processor, deleted at session end; one sent goes off it.
    virtual void DropTemporaryFile(const std::string& name) = 0;
    // The lines of a received file request, for the request answering.
    virtual void AnswerRequests(const std::vector<std::string>& lines) = 0;
};
