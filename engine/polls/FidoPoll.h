#pragma once
// A poll: the intent to call one node, with the node's ways, who serves it now, its try counters
// and its stand-off timer. The polls list owns every poll; lines and the daemon see them through
// views of their own.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/FidoPoll.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ftn/AdvNode.h"
#include "core/threads/Ticks.h"
#include "engine/events/PollAdder.h"

class TMailerThread;

// Why a poll was freed; the names go into polls.log.
enum class TPollReason : uint8_t {
    Unknown,
    SysShutDown,
    OK,
    Deleted,
    DeletedAll,
    AttachLost,
    NodeDestroyed,
};
const char* PollReasonName(TPollReason reason);
// "Outb", "Cron", "Manual".
const char* PollKindName(uint8_t kind);

// Who serves a poll: nobody, a line, the TCP/IP daemon, or nobody here because another program
// or line holds the node's busy flag (forgotten at the next look unless a dial is pending).
class TPollOwner {
public:
    enum class TKind : uint8_t { None, BusyElsewhere, Daemon, Line };

    static TPollOwner None() { return {}; }
    static TPollOwner BusyElsewhere() { return TPollOwner(TKind::BusyElsewhere, nullptr); }
    static TPollOwner Daemon() { return TPollOwner(TKind::Daemon, nullptr); }
    static TPollOwner Line(TMailerThread* line) { return TPollOwner(TKind::Line, line); }

    TKind Kind() const { return kind_; }
    TMailerThread* LineThread() const { return line_; }
    bool IsNone() const { return kind_ == TKind::None; }
    // A line or the daemon serves it (and so holds its busy flag).
    bool Serves() const { return kind_ == TKind::Daemon || kind_ == TKind::Line; }
    friend bool operator==(const TPollOwner&, const TPollOwner&) = default;

private:
    TPollOwner() = default;
    TPollOwner(TKind kind, TMailerThread* line) : kind_(kind), line_(line) {}

    TKind kind_ = TKind::None;
    TMailerThread* line_ = nullptr;
};

class TFidoPoll {
public:
    TFidoPoll(std::unique_ptr<TAdvNode> node, uint8_t kind, uint32_t created);

    const TFidoAddress& Address() const { return Node->Addr; }
    bool IsManual() const { return Kind == PollKindManual; }

    // The last session could not send everything: stand off instead of ending the poll.
    bool FilesLeft = false;
    uint32_t Created = 0;
    // Index into the node's phone or IP ways, as ChooseWay took it.
    int32_t SelectedWay = 0;
    TPollReason Reason = TPollReason::Unknown;
    TickTimer StandOff;
    std::unique_ptr<TAdvNode> Node;
    TPollOwner Owner = TPollOwner::None();
    // Fresh node data is fetched when the owner lets the poll go.
    bool RefreshNode = false;
    uint32_t BusyCount = 0;
    uint32_t NoConnectCount = 0;
    uint32_t AbortedCount = 0;
    // A line or the daemon has taken it for a call since it was made. Unlike the try counters,
    // which fresh node data reset, a failure keeps it set.
    bool Called = false;
    uint8_t Kind = PollKindOutb;
    // The session completed while a line still held the poll: it ends at its release.
    bool SessionDone = false;
    // The daemon could not start the poll; said once in its log.
    bool DaemonRefusalLogged = false;
    // polls.log said that the node's busy flag held the poll back; said again only after the
    // poll was taken.
    bool BusyFlagLogged = false;
};

// One poll as a line or the daemon sees it: the way it tries next comes round in turn.
struct TPollPtr {
    TFidoPoll* Poll = nullptr;
    int32_t WayIndex = 0;
};
using TPollView = std::vector<TPollPtr>;

// The node's ways of the kind the caller dials: phone ways for a line, IP ways for the daemon.
const TColl* PollWays(const TAdvNode& node, bool dialup);
// The selected way, nil when the node has none of that kind.
const TAdvNodeData* SelectedWay(const TFidoPoll& poll, bool dialup);
