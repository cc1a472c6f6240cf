#pragma once
// The polls list (`FidoPolls`): every poll in scheduling order, the views of the lines and of the
// daemon, and what happens to a poll from its making to its end. Everything here runs under the
// polls lock, which comes before the line-list, configuration, busy-flag and node-cache locks.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/PollColl.h is private to the engine; include engine/Mailer.h"
#endif

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/PollAdder.h"
#include "engine/outbound/Outbound.h"
#include "engine/polls/FidoPoll.h"

// The [Polls] limits; a negative try limit counts as reached.
struct TPollLimits {
    int32_t Busy = 99;
    int32_t NoC = 10;
    int32_t Fail = 10;
    int32_t StandOffMinutes = 1;
};

// What the polls list asks of the rest of the engine. The defaults are the real services; tests
// put their own in.
struct TPollEnv {
    // Nodelist data with the overrides; nil when the node cannot be reached.
    std::function<std::unique_ptr<TAdvNode>(const TFidoAddress&)> GetNode;
    std::function<bool(const TFidoAddress&, TBusyOwner)> TryLockNode;
    std::function<void(const TFidoAddress&, TBusyOwner)> UnlockNode;
    std::function<bool(const TFidoAddress&)> IsNodePaused;
    std::function<TPollLimits()> Limits;
    std::function<bool()> DirectAsNormal;
    std::function<uint32_t()> Now;
    // A text for polls.log.
    std::function<void(std::string_view)> Log;
    // The name a line shows (only asked for lines that own a poll).
    std::function<std::string(TMailerThread&)> LineName;
};
TPollEnv DefaultPollEnv();

// The key of the daemon poll thread's view.
extern const char* const DaemonPollView;

class TPollColl : public TPollAdder {
public:
    explicit TPollColl(TPollEnv env = DefaultPollEnv());
    // Polls still listed end as "SysShutDown".
    ~TPollColl() override;
    TPollColl(const TPollColl&) = delete;
    TPollColl& operator=(const TPollColl&) = delete;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    std::recursive_mutex& Mutex() { return lock_; }
    const TPollEnv& Env() const { return env_; }
    TPollLimits Limits() const;

    // In scheduling order.
    const std::vector<std::unique_ptr<TFidoPoll>>& Items() const { return items_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TFidoPoll* Find(const TFidoAddress& addr) const;

    // The view of a line (its thread) or of the daemon; made with an entry for every poll when
    // first asked for.
    TPollView& View(const void* key);
    // A line that ended drops its view.
    void DropView(const void* key);
    // Nil when the view lacks the poll.
    static TPollPtr* GetPollPtr(TPollView& view, const TFidoPoll& poll);

    // A poll for the node (owned by the call), or the kind of the one there raised.
    void AddPoll(std::unique_ptr<TAdvNode> node, uint8_t kind);
    // "Cronner" and the window: the nodelist's node; an unknown address gets none.
    void AddPoll(const TFidoAddress& addr, uint8_t kind) override;
    // Kind-1 polls made and ended after the outbound's nodes (unknown files left out).
    void RecalcPolls(TOutNodeColl& outbound);

    // The owner is done with the poll: it goes to the end of the list (or ends when its session
    // completed, or its node is gone from the nodelist); poll is nil after.
    void ReleasePoll(TFidoPoll*& poll);
    // The session completed: the poll ends, or stands off when files were left; poll is nil
    // when it ended.
    void PollSessionDone(TFidoPoll*& poll);
    // The same for an owner that still holds the poll: an ended poll is freed at its release.
    void MarkSessionDone(TFidoPoll& poll);
    // `TFidoPoll.Release`: the serving owner lets go of the node's busy flag.
    void ReleaseOwner(TFidoPoll& poll);
    void ResetPoll(TFidoPoll& poll);
    // why: what the connect failed on, shown beside the count; empty for a dial-up line's result.
    void PollNoConnect(TFidoPoll& poll, const std::string& why = {});
    void PollBusy(TFidoPoll& poll, const std::string& reason);
    void PollSessionAborted(TFidoPoll& poll);
    bool TriesExhausted(const TFidoPoll& poll) const;
    std::string PollBusyText(const TFidoPoll& poll) const;
    std::string PollNoConnText(const TFidoPoll& poll) const;
    std::string PollFailText(const TFidoPoll& poll) const;
    // Starts the stand-off timer for [Polls] StandOff minutes.
    void StartStandOff(TFidoPoll& poll) const;

    // Takes the poll out of the list and every view and frees it for the reason.
    void FreePoll(TFidoPoll* poll, TPollReason reason);
    // Every poll (the window's delete-all and shutdown).
    void FreeAll(TPollReason reason);
    // After configuration or nodelist changes: fresh node data for every poll.
    void RevalidatePolls();

    // The busy-flag owner of a poll: whoever took it, the poll holds the flag.
    static TBusyOwner BusyOwnerOf(const TFidoPoll& poll) { return reinterpret_cast<TBusyOwner>(&poll); }
    void Log(std::string_view text) const;

private:
    std::string CountText(const TFidoPoll& poll, uint32_t count, int32_t limit) const;
    bool ReplaceNode(TFidoPoll& poll);

    TPollEnv env_;
    std::recursive_mutex lock_;
    std::vector<std::unique_ptr<TFidoPoll>> items_;
    std::map<const void*, TPollView> views_;
};

// A node that needs a call: crash mail or flow list, direct ones too unless DirectAsNormal.
bool NodeNeedsCall(uint16_t statusSet, bool directAsNormal);
