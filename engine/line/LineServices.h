#pragma once
// What a line thread asks of the engine services that are built after it: the polls registry,
// the per-line event processor, the busy flags of the outbound, the modem control and the
// daemon's log. Each is a small interface with a default that does nothing, so that the line
// thread stands, runs and is tested alone; the issue that builds a service puts its object into
// LineServices() at start-up, one assignment each, and the defaults go.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/line/LineServices.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/FidoAddress.h"

class TFidoPoll;
class TMailerThread;

// The polls list (`FidoPolls`, `TPollColl`) and its lock. Replaced by the polls registry of
// the polls issue (ReleasePoll, PollIpHost, the polls log, the line lock of a poll).
class TLinePolls {
public:
    virtual ~TLinePolls() = default;
    // The polls lock; it comes before the line-list lock when both are held.
    virtual void Lock() {}
    virtual void Unlock() {}
    // Every poll, for the poll view of a new dial-up line (under the polls lock).
    virtual std::vector<TFidoPoll*> AllPolls() { return {}; }
    // The poll's owner becomes the line that serves it.
    virtual void SetOwner(TFidoPoll&, TMailerThread*) {}
    // `ReleasePoll`: the session is done with the poll.
    virtual void ReleasePoll(TFidoPoll&) {}
    // `TFidoPoll.Release`: the line lets go of the poll (under the polls lock).
    virtual void ReleaseLineLock(TFidoPoll&) {}
    // `PollIpHost`: the host text of the poll's IP way.
    virtual std::string PollIpHost(const TFidoPoll&) { return {}; }
    // The polled node's address as text.
    virtual std::string PollAddress(const TFidoPoll&) { return {}; }
    // A line of the poll manager log (polls.log), already formatted.
    virtual void PollsLog(std::string_view) {}
};

// The line's event processor (`TMailerThreadEventProcessor`, events issue): the value of an
// integer event atom active for this line now, nothing when no event sets it.
class TLineEventProcessor {
public:
    virtual ~TLineEventProcessor() = default;
    virtual std::optional<int32_t> IntegerAtom(int32_t) { return std::nullopt; }
    // A switch atom: true when an active event carries it, else def.
    virtual bool AtomBool(int32_t, bool def) { return def; }
    // The first active atom's string; false when none.
    virtual bool AtomString(int32_t, std::string&) { return false; }
};

// Event atoms the line thread itself reads.
constexpr int32_t AtomAcceptDurationMax = 51;
constexpr int32_t AtomTransmitDurationMax = 52;
constexpr int32_t AtomIntervalBetweenPolls = 65;

// The busy flags of the outbound (outbound issue's `UnlockNode`).
class TLineBusyFlags {
public:
    virtual ~TLineBusyFlags() = default;
    virtual void UnlockNode(const TFidoAddress&) {}
};

// Modem control and the watchdogs (modem-control issue): the commands of the operator and the
// modem input read between steps. Without it a command is only logged and no input is read.
class TLineModem {
public:
    virtual ~TLineModem() = default;
    // `SendModemCommand`.
    virtual void SendModemCommand(TMailerThread&, const std::string&) {}
    // `ReadIncoming`: reads the modem input; true when input was waiting.
    virtual bool ReadIncoming(TMailerThread&) { return false; }
    // The watchdog action of `TMlrEvtLogAndExtApp`.
    virtual void LogAndExtApp(TMailerThread&, const std::string&, const std::string&) {}
};

// The TCP/IP daemon's logger (ipdaemon.log); a line at level 4.
class TLineDaemonLog {
public:
    virtual ~TLineDaemonLog() = default;
    virtual void Log(std::string_view) {}
};

struct TLineServices {
    TLinePolls* Polls;
    TLineBusyFlags* BusyFlags;
    TLineModem* Modem;
    TLineDaemonLog* DaemonLog;
    // Makes the event processor of a line from its configuration id.
    std::unique_ptr<TLineEventProcessor> (*CreateEventProcessor)(int32_t lineId);
};

// The services in use; the defaults until start-up (or a test) replaces them.
TLineServices& LineServices();
// Puts the do-nothing defaults back (for tests).
void ResetLineServices();
