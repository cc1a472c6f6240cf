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
#include <utility>
#include <vector>

#include "core/coll/xColl.h"
#include "core/ftn/FidoAddress.h"

class TAdvNode;
class TAdvNodeData;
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
    // The line ended: its view of the polls goes.
    virtual void LineEnded(TMailerThread&) {}
    // A line of a call the daemon made is freed: the call's end is counted on its poll, its
    // partial files are kept, its poll and busy flags are let go and its outgoing slot is back.
    virtual void CallLineFreed() {}
    // `PollIpHost`: the host text of the poll's IP way.
    virtual std::string PollIpHost(const TFidoPoll&) { return {}; }
    // The polled node's address as text.
    virtual std::string PollAddress(const TFidoPoll&) { return {}; }
    // A line of the poll manager log (polls.log), already formatted.
    virtual void PollsLog(std::string_view) {}
    // Recalculates the polls from a filtered copy of the outbound scan (under the polls lock).
    virtual void RecalcPolls() {}
    // `GetAvailPoll`, under the polls lock: the first poll the line may take now, which it then
    // serves (the lock is left by then), or nil. dueSet comes in as whether the public timer is
    // installed and goes out set when a poll will be due: the public timer then counts to it and
    // dueAddress names it.
    virtual TFidoPoll* GetAvailPoll(TMailerThread&, bool& dueSet, std::string& dueAddress) {
        (void)dueSet;
        (void)dueAddress;
        return nullptr;
    }
    // The results counted on a poll.
    virtual void PollBusy(TFidoPoll&, const std::string&) {}
    virtual void PollNoConnect(TFidoPoll&) {}
    virtual void PollSessionAborted(TFidoPoll&) {}
    // Ends the poll or, when files were left, stands it off.
    virtual void PollSessionDone(TFidoPoll&) {}
    // The phone number and the flags of the dial way the poll chose.
    virtual std::string PollPhone(const TFidoPoll&) { return {}; }
    virtual std::string PollFlags(const TFidoPoll&) { return {}; }
    // The node has an external-poll definition.
    virtual bool PollHasExtPoll(const TFidoPoll&) { return false; }
    // The polled node, and the way (dial-up or IP) the poll chose to reach it.
    virtual const TAdvNode* PollNode(const TFidoPoll&) { return nullptr; }
    virtual const TAdvNodeData* PollWay(const TFidoPoll&) { return nullptr; }
};

// The line's event processor (`TMailerThreadEventProcessor`, events issue): the value of an
// integer event atom active for this line now, nothing when no event sets it.
class TLineEventProcessor {
public:
    virtual ~TLineEventProcessor() = default;
    virtual std::optional<int32_t> IntegerAtom(int32_t) { return std::nullopt; }
    virtual std::optional<std::string> StringAtom(int32_t) { return std::nullopt; }
    // A number atom counts as true when not 0, any other atom by being there.
    virtual std::optional<bool> BoolAtom(int32_t) { return std::nullopt; }
    // Both texts of every active atom of the type, in order (the second empty for an atom of
    // one text).
    virtual std::vector<std::pair<std::string, std::string>> TextPairAtoms(int32_t) { return {}; }
    // Copies of every active atom of the type, in event order; nil when none.
    virtual std::unique_ptr<TColl> AtomList(int32_t) { return nullptr; }
};

// Event atoms the line thread itself reads.
constexpr int32_t AtomAcceptDurationMax = 51;
constexpr int32_t AtomTransmitDurationMax = 52;
constexpr int32_t AtomIntervalBetweenPolls = 65;
constexpr int32_t AtomDoor = 43;
constexpr int32_t AtomLoginScript = 61;

// The busy flags of the outbound (`TryLockNode`, `UnlockNode`).
class TLineBusyFlags {
public:
    virtual ~TLineBusyFlags() = default;
    // False when another holds the node's flag (the thread's error text says why).
    virtual bool TryLockNode(const TFidoAddress&) { return true; }
    virtual void UnlockNode(const TFidoAddress&) {}
    // `PurgeFlowLists` of a node after a good session.
    virtual void PurgeFlowLists(const TFidoAddress&, bool deleteRequests) { (void)deleteRequests; }
};

// Modem control (modem-control issue): the commands of the operator and the modem input read
// between steps. Without it a command is only logged and no input is read.
class TLineModem {
public:
    virtual ~TLineModem() = default;
    // `SendModemCommand`.
    virtual void SendModemCommand(TMailerThread&, const std::string&) {}
    // `ReadIncoming`: reads the modem input; true when input was waiting.
    virtual bool ReadIncoming(TMailerThread&) { return false; }
};

// The session parts that the line's cycle calls around a session (session traffic, file
// requests and session setup issues).
class TLineSessionParts {
public:
    virtual ~TLineSessionParts() = default;
    // Processes the partial-receive list (`TossBwz`).
    virtual void TossBwz(TMailerThread&, bool force) { (void)force; }
    // At msInit: the receive hooks of the session's received files, then the session's
    // temporary answer files deleted.
    virtual void EndSessionFiles(TMailerThread&) {}
    // Session setup at the handshake start: sets the offered protocols; false when it failed, and
    // then it has set the next state.
    virtual bool SetupSession(TMailerThread&) { return true; }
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
    TLineSessionParts* SessionParts;
    // Makes the event processor of a line from its configuration id.
    std::unique_ptr<TLineEventProcessor> (*CreateEventProcessor)(int32_t lineId);
    // Waits for a TCP/IP line taken out of the line list and frees it; the daemon does it on a
    // thread of its own.
    void (*FreeIpLine)(std::unique_ptr<TMailerThread> line);
};

// The services in use; the defaults until start-up (or a test) replaces them.
TLineServices& LineServices();
// Puts the do-nothing defaults back (for tests).
void ResetLineServices();
// Puts the do-nothing polls back (the polls list ends).
void ResetLinePolls();
// The same for the daemon's log and its freeing of lines.
void ResetLineDaemonLog();
