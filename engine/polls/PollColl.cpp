/*
 * Keeps the list of polls and carries each from its creation to its end. New polls enter at the
 * front, released ones go to the back, and FreePoll is the one way out: it also clears the views
 * and gives up the node's busy flag. A poll in service is not ended or given new node data by the
 * recalculation and revalidation passes; its owner settles that at release. The lock is recursive,
 * since these methods call one another while holding it.
 */
#include "engine/polls/PollColl.h"

#include <algorithm>

#include "config/ini/MemVorIni.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "core/base/xBase.h"
#include "core/text/TimeUtil.h"
#include "engine/Mailer.h"
#include "engine/log/LogContainer.h"
#include "engine/polls/PollTexts.h"

const char* const DaemonPollView = "TCP/IP Daemon";

namespace {

constexpr uint16_t Bit(int code) {
    return static_cast<uint16_t>(1u << code);
}

} // namespace

// Bits 2 and 6 always ask for a call (mask 68); bits 3 and 7 are added (mask 204) unless direct
// counts as normal. A set of 8 therefore needs a call only when directAsNormal is false.
bool NodeNeedsCall(uint16_t statusSet, bool directAsNormal) {
    auto wanted = static_cast<uint16_t>(Bit(6) | Bit(2));
    if (!directAsNormal) wanted = static_cast<uint16_t>(wanted | Bit(7) | Bit(3));
    return (statusSet & wanted) != 0;
}

TPollEnv DefaultPollEnv() {
    TPollEnv env;
    env.GetNode = [](const TFidoAddress& addr) { return GetAdvNode(addr); };
    env.TryLockNode = [](const TFidoAddress& addr, TBusyOwner owner) {
        TOutbound* outbound = Outbound();
        // With no outbound there are no busy flags, so every lock attempt succeeds, unlocking does
        // nothing and no node is paused.
        return !outbound || outbound->TryLockNode(addr, owner);
    };
    env.UnlockNode = [](const TFidoAddress& addr, TBusyOwner owner) {
        if (TOutbound* outbound = Outbound()) outbound->UnlockNode(addr, owner);
    };
    env.IsNodePaused = [](const TFidoAddress& addr) {
        TOutbound* outbound = Outbound();
        return outbound && outbound->IsNodePaused(addr);
    };
    env.Limits = [] {
        const TVorFidoPollsFlags& flags = MemVorIni()->PollsFlags;
        return TPollLimits{flags.Busy, flags.NoC, flags.Fail, flags.StandOff};
    };
    env.DirectAsNormal = [] { return MemVorIni()->DirectAsNormal; };
    env.Now = [] { return UnixTimeUtc(); };
    env.Log = [](std::string_view text) { PollsLog(text); };
    env.LineName = [](TMailerThread& line) { return LineNameOf(line); };
    return env;
}

TPollColl::TPollColl(TPollEnv env) : env_(std::move(env)) {}

TPollColl::~TPollColl() {
    FreeAll(TPollReason::SysShutDown);
}

TPollLimits TPollColl::Limits() const {
    return env_.Limits();
}

void TPollColl::Log(std::string_view text) const {
    env_.Log(text);
}

TFidoPoll* TPollColl::Find(const TFidoAddress& addr) const {
    for (const auto& poll : items_)
        if (poll->Address() == addr) return poll.get();
    return nullptr;
}

// A new view gets an entry for each listed poll, in list order; AddPoll and FreePoll keep it in
// step from then on. The reference stays valid until DropView, as map entries do not move.
TPollView& TPollColl::View(const void* key) {
    auto [at, made] = views_.try_emplace(key);
    if (made)
        for (const auto& poll : items_) at->second.push_back(TPollPtr{poll.get(), 0});
    return at->second;
}

void TPollColl::DropView(const void* key) {
    std::lock_guard guard(lock_);
    views_.erase(key);
}

// The result points into the view's vector, so adding or freeing a poll can invalidate it.
TPollPtr* TPollColl::GetPollPtr(TPollView& view, const TFidoPoll& poll) {
    auto at = std::find_if(view.begin(), view.end(), [&](const TPollPtr& p) { return p.Poll == &poll; });
    return at == view.end() ? nullptr : &*at;
}

void TPollColl::AddPoll(std::unique_ptr<TAdvNode> node, uint8_t kind) {
    if (!node) return;
    std::lock_guard guard(lock_);
    if (TFidoPoll* poll = Find(node->Addr)) {
        // The kind only goes up: asking for 3 on a kind 1 poll raises it and clears its counters,
        // asking for 1 on a kind 3 poll changes nothing. The node passed in is then discarded.
        uint8_t raised = std::max(poll->Kind, kind);
        if (raised != poll->Kind) {
            poll->Kind = raised;
            ResetPoll(*poll);
        }
        return;
    }
    Log(Format("+Poll/%s  %s  (%s)", PollKindName(kind), FidoAddrStr(node->Addr), NodeWaysText(*node, true)));
    auto poll = std::make_unique<TFidoPoll>(std::move(node), kind, env_.Now());
    // The views take the bare pointer first, because the next line moves the poll into the list.
    // It goes to the front there but to the end of each view.
    for (auto& [key, view] : views_) view.push_back(TPollPtr{poll.get(), 0});
    items_.insert(items_.begin(), std::move(poll));
}

void TPollColl::AddPoll(const TFidoAddress& addr, uint8_t kind) {
    std::lock_guard guard(lock_);
    AddPoll(env_.GetNode(addr), kind);
}

// Consumes the caller's list: the first pass removes nodes that match an unserved poll and ends
// outbound polls no longer needed, the second makes polls for what remains.
void TPollColl::RecalcPolls(TOutNodeColl& outbound) {
    std::lock_guard guard(lock_);
    const bool directAsNormal = env_.DirectAsNormal();
    // Counts down because FreePoll erases the entry at i.
    for (int64_t i = Count() - 1; i >= 0; --i) {
        TFidoPoll* poll = items_[static_cast<size_t>(i)].get();
        // The node of a served poll stays in the outbound list; AddPoll in the second pass then
        // finds the poll already there and makes no second one.
        if (poll->Owner.Serves()) continue;
        int64_t at = -1;
        for (int64_t j = 0; j < outbound.Count(); ++j)
            if (outbound.At(j)->Address == poll->Address()) {
                at = j;
                break;
            }
        if (at >= 0) {
            // Must be read before FreeAt destroys the node. Polls of other kinds stay even when
            // the outbound no longer needs a call.
            bool needed = NodeNeedsCall(outbound.At(at)->StatusSet(), directAsNormal);
            outbound.FreeAt(at);
            if (poll->Kind == PollKindOutb && !needed) FreePoll(poll, TPollReason::AttachLost);
        } else if (poll->Kind == PollKindOutb) {
            FreePoll(poll, TPollReason::AttachLost);
        }
    }
    for (int64_t j = 0; j < outbound.Count(); ++j) {
        const TOutNode* node = outbound.At(j);
        if (!NodeNeedsCall(node->StatusSet(), directAsNormal)) continue;
        std::unique_ptr<TAdvNode> adv = env_.GetNode(node->Address);
        // A node with neither a phone nor an IP way could not be called, so it gets no poll.
        if (adv && (CollCount(adv->DialupWays.get()) > 0 || CollCount(adv->IpWays.get()) > 0))
            AddPoll(std::move(adv), PollKindOutb);
    }
}

void TPollColl::ReleaseOwner(TFidoPoll& poll) {
    std::lock_guard guard(lock_);
    // Makes a second release do nothing. The flag is given back under the poll's own address, the
    // same owner value it is held with.
    if (!poll.Owner.Serves()) return;
    env_.UnlockNode(poll.Address(), BusyOwnerOf(poll));
    poll.Owner = TPollOwner::None();
}

// On failure the old node data stays in place and the caller ends the poll. On success the
// counters restart, as they were earned with the old data.
bool TPollColl::ReplaceNode(TFidoPoll& poll) {
    std::unique_ptr<TAdvNode> fresh = env_.GetNode(poll.Address());
    if (!fresh) return false;
    poll.Node = std::move(fresh);
    ResetPoll(poll);
    return true;
}

void TPollColl::ReleasePoll(TFidoPoll*& poll) {
    std::lock_guard guard(lock_);
    TFidoPoll* released = std::exchange(poll, nullptr);
    if (!released) return;
    auto at = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == released; });
    // The pointer has only been compared so far, so a poll already freed elsewhere is not touched;
    // the caller's pointer is nil in this case too.
    if (at == items_.end()) return;
    if (released->SessionDone) {
        FreePoll(released, TPollReason::OK);
        return;
    }
    std::unique_ptr<TFidoPoll> taken = std::move(*at);
    items_.erase(at);
    // Set by RevalidatePolls while the poll was in service; its owner has now finished with the
    // old node data. The poll still counts as served here, so the reset keeps a running stand-off
    // timer.
    if (taken->RefreshNode) {
        taken->RefreshNode = false;
        if (!ReplaceNode(*taken)) {
            // Put back first because FreePoll finds its poll in the list, and would otherwise
            // return without ending it or unlocking the node.
            items_.push_back(std::move(taken));
            FreePoll(released, TPollReason::NodeDestroyed);
            return;
        }
    }
    items_.push_back(std::move(taken));
    ReleaseOwner(*released);
}

void TPollColl::MarkSessionDone(TFidoPoll& poll) {
    std::lock_guard guard(lock_);
    std::string addr = FidoAddrStr(poll.Address());
    Log(Format("%s - session complete", addr));
    // SessionDone stays false on this path, so the release that follows puts the poll back in the
    // list instead of ending it.
    if (poll.FilesLeft) {
        StartStandOff(poll);
        Log(Format("%s - file send delayed, stand-off timeout (%d minutes) has started", addr,
                   Limits().StandOffMinutes));
        return;
    }
    poll.SessionDone = true;
}

void TPollColl::PollSessionDone(TFidoPoll*& poll) {
    std::lock_guard guard(lock_);
    if (!poll) return;
    MarkSessionDone(*poll);
    // The exchange empties the caller's pointer before the poll is destroyed.
    if (poll->SessionDone) FreePoll(std::exchange(poll, nullptr), TPollReason::OK);
}

void TPollColl::ResetPoll(TFidoPoll& poll) {
    std::lock_guard guard(lock_);
    poll.FilesLeft = false;
    // A served poll keeps its timer, which may have just been started by the session that is
    // ending.
    if (!poll.Owner.Serves()) ClearTimer(poll.StandOff);
    poll.BusyCount = 0;
    poll.NoConnectCount = 0;
    poll.AbortedCount = 0;
}

void TPollColl::StartStandOff(TFidoPoll& poll) const {
    // A negative setting gives no delay; 5 minutes become 300 seconds.
    int32_t minutes = std::max<int32_t>(Limits().StandOffMinutes, 0);
    SetTimerSecs(poll.StandOff, static_cast<uint32_t>(minutes) * 60);
}

void TPollColl::PollNoConnect(TFidoPoll& poll, const std::string& why) {
    std::lock_guard guard(lock_);
    // Counted before the text is built, so the log includes this attempt: the third failure under
    // a limit of 10 reads "3/10".
    ++poll.NoConnectCount;
    std::string text = Format("%s - no connect [%s]", FidoAddrStr(poll.Address()), PollNoConnText(poll));
    if (!why.empty()) text += " (" + why + ")";
    Log(text);
}

void TPollColl::PollBusy(TFidoPoll& poll, const std::string& reason) {
    std::lock_guard guard(lock_);
    ++poll.BusyCount;
    Log(Format("%s - %s [%s]", FidoAddrStr(poll.Address()), reason, PollBusyText(poll)));
}

void TPollColl::PollSessionAborted(TFidoPoll& poll) {
    std::lock_guard guard(lock_);
    ++poll.AbortedCount;
    Log(Format("%s - session aborted [%s]", FidoAddrStr(poll.Address()), PollFailText(poll)));
}

// One counter at its limit is enough. A limit of 10 is reached at the tenth failure, and 0 is
// reached with no failure at all.
bool TPollColl::TriesExhausted(const TFidoPoll& poll) const {
    TPollLimits limits = Limits();
    auto reached = [](uint32_t count, int32_t limit) {
        // The sign is tested before the cast, which would turn -1 into 4294967295, a limit no
        // count would reach in practice.
        return limit < 0 || count >= static_cast<uint32_t>(limit);
    };
    return reached(poll.BusyCount, limits.Busy) || reached(poll.NoConnectCount, limits.NoC) ||
           reached(poll.AbortedCount, limits.Fail);
}

std::string TPollColl::CountText(const TFidoPoll& poll, uint32_t count, int32_t limit) const {
    // A manual poll shows no limit: "3+" where another shows "3/10".
    if (poll.IsManual()) return Format("%d+", count);
    return Format("%d/%d", count, limit);
}

std::string TPollColl::PollBusyText(const TFidoPoll& poll) const {
    return CountText(poll, poll.BusyCount, Limits().Busy);
}

std::string TPollColl::PollNoConnText(const TFidoPoll& poll) const {
    return CountText(poll, poll.NoConnectCount, Limits().NoC);
}

std::string TPollColl::PollFailText(const TFidoPoll& poll) const {
    return CountText(poll, poll.AbortedCount, Limits().Fail);
}

void TPollColl::FreePoll(TFidoPoll* poll, TPollReason reason) {
    std::lock_guard guard(lock_);
    auto at = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == poll; });
    // An unlisted pointer is ignored without being read, so freeing the same poll twice does
    // nothing the second time.
    if (at == items_.end()) return;
    // Keeps the poll alive to the end of the method: its address and owner are still needed after
    // it has left the list, and the views must lose their pointers before it is destroyed.
    std::unique_ptr<TFidoPoll> taken = std::move(*at);
    items_.erase(at);
    taken->Reason = reason;
    Log(Format("-Poll/%s  %s", PollReasonName(reason), FidoAddrStr(taken->Address())));
    for (auto& [key, view] : views_) std::erase_if(view, [&](const TPollPtr& p) { return p.Poll == poll; });
    if (taken->Owner.Serves()) env_.UnlockNode(taken->Address(), BusyOwnerOf(*taken));
}

// Ends served polls as well and gives up their busy flags. Each pass removes the last entry, so
// the loop ends with an empty list.
void TPollColl::FreeAll(TPollReason reason) {
    std::lock_guard guard(lock_);
    while (!items_.empty()) FreePoll(items_.back().get(), reason);
}

void TPollColl::RevalidatePolls() {
    std::lock_guard guard(lock_);
    if (items_.empty()) return;
    Log("Revalidating polls");
    // Counts down because a poll whose node is gone is erased on the way.
    for (int64_t i = Count() - 1; i >= 0; --i) {
        TFidoPoll* poll = items_[static_cast<size_t>(i)].get();
        // The owner may be using the node data right now, so a served poll is only marked and
        // ReleasePoll does the replacement.
        if (poll->Owner.Serves())
            poll->RefreshNode = true;
        else if (!ReplaceNode(*poll))
            FreePoll(poll, TPollReason::NodeDestroyed);
    }
}
