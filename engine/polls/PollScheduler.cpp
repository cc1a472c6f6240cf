/*
 * Decides whether a poll may be called now and takes it for the asker when it may. GetAvailPoll
 * walks the polls in collection order and asks GetPollState about them until one is taken or due;
 * GetPollState runs its tests in a fixed order and leaves the choice of the way to ChooseWay.
 * TracePoll runs the same tests with a trace vector, which gathers the reasons instead of taking
 * the poll. The owner, the selected way and the stand-off live in the poll, the next way index in
 * the asker's view, and the polls mutex guards the work on them.
 */
#include "engine/polls/PollScheduler.h"

#include <algorithm>

#include "config/rules/RestrictCheck.h"
#include "core/base/LngTools.h"
#include "core/base/xBase.h"
#include "core/ftn/NodeItems.h"
#include "core/ftn/OnlineTimes.h"
#include "core/threads/Ticks.h"
#include "engine/log/AbstractLogger.h"
#include "engine/polls/PollTexts.h"
#include "resources/LngIds.h"

namespace {

// The marker tells the outcome of a way: '+' callable, '*' refused by the restriction, '!' outside
// its online time. Host "a.b" with flags "IBN" and message "ok" gives " + a.b,IBN - ok".
std::string TraceLine(char marker, const std::string& text, const std::string& flags,
                      const std::string& message) {
    return Format(" %c %s,%s - %s", marker, text, flags, message);
}

// Kinds that stop an automatic poll. GetPollState tests IsManual first, so a manual poll passes
// them.
bool NodeOnHold(TNodeKind kind) {
    return kind == TNodeKind::Pvt || kind == TNodeKind::Hold || kind == TNodeKind::Down;
}

// Rounds up and never shows zero: 61 seconds give 2 minutes, and 0 seconds still give 1.
uint32_t MinutesLeft(const TickTimer& timer) {
    return std::max<uint32_t>(1, (TimerLeftSecs(timer) + 59) / 60);
}

} // namespace

bool ChooseWay(TFidoPoll& poll, const TPollPtr& entry, bool dialup, std::vector<std::string>* trace,
               const TRestrictionData& restriction, int slot) {
    const TColl* ways = PollWays(*poll.Node, dialup);
    const int64_t count = CollCount(ways);
    // Without ways of the wanted kind the node can still be called when it has ExtData.
    // SelectedWay is left as it was on this path.
    if (count == 0) {
        if (poll.Node->ExtData) {
            if (trace) trace->push_back(" + " + LngStr(LngPollWayOk));
            return true;
        }
        if (trace) trace->push_back(" ? " + LngStr(LngPollNoData));
        return false;
    }
    bool found = false;
    // A trace lists the ways in their stored order; a real attempt goes on where the view's last
    // call stopped.
    int64_t index = trace ? 0 : entry.WayIndex;
    for (int64_t tried = 0; tried < count; ++tried, ++index) {
        // Wraps the index into 0..count-1, also for negative values: with 3 ways, index 3 becomes
        // 0 and index -1 becomes 2.
        const int64_t at = ((index % count) + count) % count;
        const auto* way = ways->At<TAdvNodeData>(at);
        const std::string text = dialup ? StripPhoneSigns(way->Phone) : way->IpHost;
        std::string reason;
        if (!CheckRestriction(restriction, way->Flags, text, &reason, poll.Address())) {
            if (trace)
                trace->push_back(TraceLine('*', text, way->Flags, FormatLng(LngPollRestricted, reason)));
            continue;
        }
        // Manual polls skip the online time test but not the restriction above.
        if (!poll.IsManual()) {
            // The slot is counted in UTC, so the UTC set decides; the local set is built just for
            // the trace text.
            TOnlineSlots utc = OnlineTimeFromFlags(way->Flags, poll.Address(), false);
            if (!utc.test(static_cast<size_t>(slot))) {
                if (trace) {
                    TOnlineSlots local = OnlineTimeFromFlags(way->Flags, poll.Address(), true);
                    trace->push_back(TraceLine('!', text, way->Flags,
                                               Format("%s (%s UTC / %s Local)", LngStr(LngPollNotWorkTime),
                                                      OnlineTimeToText(utc), OnlineTimeToText(local))));
                }
                continue;
            }
        }
        if (!trace) {
            poll.SelectedWay = static_cast<int32_t>(at);
            return true;
        }
        trace->push_back(TraceLine('+', text, way->Flags, LngStr(LngPollWayOk)));
        found = true;
    }
    return found;
}

TPollState GetPollState(TPollColl& polls, TPollView& view, TFidoPoll& poll, bool dialPending, int slot,
                        std::vector<std::string>* trace, const TPollAsker& asker) {
    // The mutex has to be recursive: GetAvailPoll, TracePoll and PollInformation come here with it
    // already held by the same thread.
    std::lock_guard guard(polls.Mutex());
    // BusyElsewhere only records that an earlier lock attempt failed. Dropping it lets the busy
    // flag be tried again; while a dial is pending it stays, and the poll counts as owned.
    if (poll.Owner.Kind() == TPollOwner::TKind::BusyElsewhere && !dialPending)
        poll.Owner = TPollOwner::None();
    if (!poll.Owner.IsNone()) {
        if (trace) trace->push_back(FormatLng(LngPollOwnedBy, PollOwnerName(polls, &poll)));
        return TPollState::NotNow;
    }
    if (asker.UncalledOnly && poll.Called) return TPollState::NotNow;
    if (!poll.IsManual() && NodeOnHold(poll.Node->Kind)) {
        if (trace)
            trace->push_back(
                Format("The node has %s status in the nodelist. Use manual poll to connect anyway.",
                       std::string(NodeKindName(poll.Node->Kind))));
        return TPollState::NotNow;
    }
    // Left files or used-up tries put an automatic poll on stand-off. The first check starts the
    // timer if none runs, later ones answer NotNow until it expires, and then the poll is reset
    // and goes on through the tests below.
    if (!poll.IsManual() && (poll.FilesLeft || polls.TriesExhausted(poll))) {
        if (!TimerInstalled(poll.StandOff) || !TimerExpired(poll.StandOff)) {
            if (!TimerInstalled(poll.StandOff)) polls.StartStandOff(poll);
            if (trace) {
                const char* what = poll.FilesLeft ? "File send delayed" : "Try counter exceeded";
                trace->push_back(Format("%s, stand-off: %d minutes left. Busy[%s], NoConn[%s], Aborted[%s]",
                                        what, MinutesLeft(poll.StandOff), polls.PollBusyText(poll),
                                        polls.PollNoConnText(poll), polls.PollFailText(poll)));
            }
            return TPollState::NotNow;
        }
        polls.Log(Format("%s - stand-off timeout expired", FidoAddrStr(poll.Address())));
        polls.ResetPoll(poll);
    }
    TPollPtr* entry = TPollColl::GetPollPtr(view, poll);
    if (!entry) GlobalFail("%s", "GetPollPtr=nil");
    if (!ChooseWay(poll, *entry, asker.Dialup(), trace, asker.Restriction, slot)) return TPollState::NoWay;
    // The pause and pending-dial tests stand before the lock, because locking sets the node's busy
    // flag and these answers must not leave one behind.
    if (polls.Env().IsNodePaused(poll.Address())) return TPollState::Paused;
    if (dialPending) return TPollState::Due;
    if (polls.Env().TryLockNode(poll.Address(), TPollColl::BusyOwnerOf(poll))) {
        if (!trace) {
            // The next attempt from this view starts one way further: after way 2 of 0..2 the
            // index is 3, which ChooseWay wraps to 0.
            entry->WayIndex = poll.SelectedWay + 1;
            poll.Owner = asker.Owner;
            poll.Called = true;
            poll.BusyFlagLogged = false;
            polls.StartStandOff(poll);
            // Gives up the caller's hold on the mutex; the guard gives up its own on return. A
            // caller must therefore enter with the lock held once and must not touch the polls
            // afterwards as if it still had it.
            polls.Unlock();
        }
        return TPollState::Taken;
    }
    // Marks the poll so that the views show it as held by another; the next check without a
    // pending dial clears the mark.
    poll.Owner = TPollOwner::BusyElsewhere();
    return TPollState::Busy;
}

bool GetAvailPoll(TPollColl& polls, TPollView& view, bool& dialPending, const TPollAsker& asker,
                  TAbstractLogger& logger, TFidoPoll*& poll, int slot) {
    poll = nullptr;
    // A copy: taking a poll may not change the order, but logging may run the window's handlers.
    std::vector<TFidoPoll*> order;
    for (const auto& p : polls.Items()) order.push_back(p.get());
    for (TFidoPoll* candidate : order) {
        switch (GetPollState(polls, view, *candidate, dialPending, slot, nullptr, asker)) {
        case TPollState::Busy: {
            std::string error = GetErrorMsg();
            if (!error.empty()) logger.Log(0, error);
            if (candidate->IsManual())
                logger.Log(0, Format("Address %s is busy", FidoAddrStr(candidate->Address())));
            if (!candidate->BusyFlagLogged) {
                // Another session of this node (ours, another program's, or a flag left behind
                // within MaxBsyAge) holds it: said once, not hours of silence.
                candidate->BusyFlagLogged = true;
                polls.Log(FormatLng(LngPollBusyFlagHeld, FidoAddrStr(candidate->Address())));
            }
            break;
        }
        case TPollState::NotNow:
        case TPollState::NoWay:
            break;
        case TPollState::Taken:
            poll = candidate;
            dialPending = false;
            return true;
        case TPollState::Due:
            // dialPending stays true, which tells the caller that this poll waits for the dial
            // although the result is false.
            poll = candidate;
            return false;
        case TPollState::Paused: {
            std::string error = GetErrorMsg();
            if (!error.empty()) logger.Log(0, error);
            break;
        }
        default:
            GlobalFail("%s", "GetAvailPoll GetPollState ??");
        }
    }
    dialPending = false;
    return false;
}

std::vector<std::string> TracePoll(TPollColl& polls, TFidoPoll& poll, const std::vector<TPollAsker>& askers,
                                   int slot) {
    std::lock_guard guard(polls.Mutex());
    std::vector<std::string> trace;
    for (const TPollAsker& asker : askers) {
        TPollView& view = polls.View(asker.ViewKey);
        TPollState state = GetPollState(polls, view, poll, false, slot, &trace, asker);
        // The check made the busy flag as a take would; nobody serves the poll, so it goes again.
        if (state == TPollState::Taken) polls.Env().UnlockNode(poll.Address(), TPollColl::BusyOwnerOf(poll));
        // Only Taken and NoWay lead on to the next asker; another state ends the listing with the
        // lines gathered so far.
        if (state != TPollState::Taken && state != TPollState::NoWay) break;
    }
    return trace;
}
