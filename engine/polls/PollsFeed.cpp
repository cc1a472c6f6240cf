/*
 * Serves the polls window: it builds the rows, counts the polls and carries out the user's
 * commands to pause, reset, delete, create and explain them. The functions fetch the poll
 * collection anew and return an empty or false result when it does not exist. Work on the
 * collection is done under its mutex, while questions to the user and the recalculation of all
 * polls run outside it. PollInformation borrows the scheduler's GetPollState in trace mode, so
 * what it shows follows the same rules as a real call.
 */
#include <algorithm>
#include <mutex>

#include "core/base/ErrorMsg.h"
#include "core/base/LngTools.h"
#include "core/ftn/OnlineTimes.h"
#include "core/io/Dirs.h"
#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/line/MlrThr.h"
#include "engine/outbound/Outbound.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/PollScheduler.h"
#include "engine/polls/PollStrings.h"
#include "engine/polls/PollTexts.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "resources/LngIds.h"

namespace {

// Without the hook in Env a node counts as not paused.
bool NodePaused(const TPollColl& polls, const TFidoAddress& addr) {
    return polls.Env().IsNodePaused && polls.Env().IsNodePaused(addr);
}

// The design's numbers of the line states: external program, connect, dialling, ringing,
// handshake, EMSI and WaZOO.
std::string LineStateText(TMailerState state) {
    // The ranges depend on the numeric values of TMailerState, so renumbering that enum breaks
    // them silently. Numbers in the gaps, such as 21 to 58, give the unknown text.
    const int n = static_cast<int>(state);
    if (n >= 1 && n <= 7) return LngStr(LngPollStateExternal);
    if (n >= 8 && n <= 20) return LngStr(LngPollStateConnect);
    if (n == 59) return LngStr(LngPollStateDialing);
    if (n == 60) return LngStr(LngPollStateRinging);
    if (n >= 73 && n <= 94) return LngStr(LngPollStateHandshake);
    if (n >= 95 && n <= 121) return LngStr(LngPollStateEmsi);
    if (n >= 122 && n <= 145) return LngStr(LngPollStateWazoo);
    return LngStr(LngPollStateUnknown);
}

// BusyElsewhere is shown as an external program, since the node's busy flag was found held when
// the poll was last tried.
std::string OwnerText(const TPollColl& polls, const TFidoPoll& poll) {
    switch (poll.Owner.Kind()) {
    case TPollOwner::TKind::Daemon:
        return LngStr(LngPollOwnerDaemon);
    case TPollOwner::TKind::BusyElsewhere:
        return LngStr(LngPollOwnerExtApp);
    case TPollOwner::TKind::Line:
        return PollOwnerName(polls, &poll);
    case TPollOwner::TKind::None:
        break;
    }
    return LngStr(LngPollOwnerNone);
}

std::string StateText(const TPollColl& polls, const TFidoPoll& poll) {
    // Pause comes before the owner, so a paused node shows as paused even while a line or the
    // daemon serves its poll.
    if (NodePaused(polls, poll.Address())) return LngStr(LngPollStatePause);
    switch (poll.Owner.Kind()) {
    case TPollOwner::TKind::Daemon:
        return LngStr(LngPollStateConnect);
    case TPollOwner::TKind::Line:
        return LineStateText(poll.Owner.LineThread()->CurrentState());
    default:
        return LngStr(LngPollStateIdle);
    }
}

std::string KindText(uint8_t kind) {
    switch (kind) {
    case PollKindOutb:
        return LngStr(LngPollKindOutb);
    case PollKindCron:
        return LngStr(LngPollKindCron);
    case PollKindManual:
        return LngStr(LngPollKindManual);
    default:
        return {};
    }
}

} // namespace

std::vector<TPollRow> PollRows() {
    std::vector<TPollRow> rows;
    TPollColl* polls = FidoPolls();
    if (!polls) return rows;
    std::lock_guard lock(polls->Mutex());
    std::vector<const TFidoPoll*> sorted;
    for (const auto& poll : polls->Items()) sorted.push_back(poll.get());
    // Newest first; polls created at the same time keep their order in the collection.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TFidoPoll* a, const TFidoPoll* b) { return a->Created > b->Created; });
    // The order of the texts is the order of the row's columns: address, ways, owner, state, the
    // three try counters, kind.
    for (const TFidoPoll* poll : sorted)
        rows.push_back({poll->Address(),
                        {FidoAddrStr(poll->Address()), NodeWaysText(*poll->Node, false),
                         OwnerText(*polls, *poll), StateText(*polls, *poll), polls->PollBusyText(*poll),
                         polls->PollNoConnText(*poll), polls->PollFailText(*poll), KindText(poll->Kind)}});
    return rows;
}

int PollCount() {
    TPollColl* polls = FidoPolls();
    if (!polls) return 0;
    std::lock_guard lock(polls->Mutex());
    return polls->Count();
}

bool TogglePollPause(const TFidoAddress& addr) {
    TPollColl* polls = FidoPolls();
    TOutbound* outbound = Outbound();
    // False means that nothing was toggled: there are no polls, no outbound, or no poll for the
    // address. Both pausing and unpausing return true.
    if (!polls || !outbound) return false;
    {
        std::lock_guard lock(polls->Mutex());
        if (!polls->Find(addr)) return false;
        if (outbound->IsNodePaused(addr)) {
            (void)outbound->UnpauseNode(addr);
            polls->Log(Format("Poll on address %s is unpaused", FidoAddrStr(addr)));
        } else {
            (void)outbound->PauseNode(addr);
            polls->Log(Format("Poll on address %s is paused", FidoAddrStr(addr)));
            return true;
        }
    }
    // Reached only after unpausing, and after the block above has released the mutex.
    RecalcAllPolls();
    return true;
}

void ResetPollOf(const TFidoAddress& addr) {
    TPollColl* polls = FidoPolls();
    if (!polls) return;
    std::lock_guard lock(polls->Mutex());
    if (TFidoPoll* poll = polls->Find(addr)) polls->ResetPoll(*poll);
}

std::string DeletePollOf(const TFidoAddress& addr) {
    TPollColl* polls = FidoPolls();
    if (!polls) return {};
    std::lock_guard lock(polls->Mutex());
    TFidoPoll* poll = polls->Find(addr);
    if (!poll) return {};
    // A poll being served is not deleted; the name of its owner goes back so that the caller can
    // say who holds it. An empty result means deleted or not found.
    if (poll->Owner.Serves()) return PollOwnerName(*polls, poll);
    polls->FreePoll(poll, TPollReason::Deleted);
    return {};
}

void DeleteAllPolls() {
    TPollColl* polls = FidoPolls();
    if (!polls) return;
    std::lock_guard lock(polls->Mutex());
    // The polls to free are gathered first, so that FreePoll does not change the collection while
    // the loop walks it. Served polls stay.
    std::vector<TFidoPoll*> free;
    for (const auto& poll : polls->Items())
        if (!poll->Owner.Serves()) free.push_back(poll.get());
    for (TFidoPoll* poll : free) polls->FreePoll(poll, TPollReason::DeletedAll);
}

std::string CreatePollFor(const TFidoAddress& addr, const std::function<bool(const std::string&)>& confirm) {
    TPollColl* polls = FidoPolls();
    if (!polls) return {};
    // The lookup and the question below run before the mutex is taken, so a user who is slow to
    // answer does not hold up the lines.
    std::unique_ptr<TAdvNode> node = polls->Env().GetNode(addr);
    if (!node) return FormatLng(LngNodeNotListed, FidoAddrStr(addr));
    if (node->Kind == TNodeKind::Pvt || node->Kind == TNodeKind::Hold || node->Kind == TNodeKind::Down) {
        const std::string question =
            Format("Node %s (%s from %s) has %s status in the nodelist. Create poll anyway?",
                   FidoAddrStr(addr), node->Sysop, node->Location, std::string(NodeKindName(node->Kind)));
        // A refusal returns the same empty text as success; only an unlisted node gives a message.
        // The confirm function must be callable, as it is called without a test.
        if (!confirm(question)) return {};
    }
    std::lock_guard lock(polls->Mutex());
    // The poll is manual, so the scheduler later ignores the Pvt, Hold or Down status that the
    // user just confirmed.
    polls->AddPoll(std::move(node), PollKindManual);
    return {};
}

std::vector<std::string> PollInformation(const TFidoAddress& addr) {
    std::vector<std::string> text;
    TPollColl* polls = FidoPolls();
    if (!polls) return text;
    std::lock_guard lock(polls->Mutex());
    TFidoPoll* poll = polls->Find(addr);
    if (!poll) return text;
    const TAdvNode& node = *poll->Node;
    // Without a location the heading carries the address alone, and the sysop line below is left
    // out.
    std::string first = node.Location.empty() ? FormatLng(LngInfoStation, FidoAddrStr(addr))
                                              : FormatLng(LngInfoStationName, node.Name, FidoAddrStr(addr));
    if (node.Kind == TNodeKind::Pvt || node.Kind == TNodeKind::Hold || node.Kind == TNodeKind::Down)
        first += Format(" (%s)", std::string(NodeKindName(node.Kind)));
    text.push_back(first);
    if (!node.Location.empty()) text.push_back(FormatLng(LngInfoSysop, node.Sysop, node.Location));
    text.emplace_back();

    std::vector<std::pair<std::string, TPollAsker>> askers;
    // The daemon comes first, then the lines, of which only dialup ones are asked.
    if (DaemonRunning()) askers.emplace_back("--- TCP/IP Daemon", DaemonAsker(nullptr));
    for (const TLineEntry& line : ListedLines())
        if (line.Dialup) askers.emplace_back("--- " + line.Name, LineAsker(*line.Line));
    const int slot = CurrentUtcSlot();
    bool stopped = false;
    for (const auto& [heading, asker] : askers) {
        std::vector<std::string> scratch;
        TPollState state =
            GetPollState(*polls, polls->View(asker.ViewKey), *poll, false, slot, &scratch, asker);
        // GetPollState made the busy flag even with a trace. It must be removed here, or the node
        // would stay locked with nobody calling it.
        if (state == TPollState::Taken)
            polls->Env().UnlockNode(poll->Address(), TPollColl::BusyOwnerOf(*poll));
        // Taken and NoWay get a heading, since they depend on the asker's ways. Another state ends
        // the loop, and its lines follow without a heading.
        if (state == TPollState::Taken || state == TPollState::NoWay) {
            text.emplace_back();
            text.push_back(heading);
        } else {
            stopped = true;
        }
        text.insert(text.end(), scratch.begin(), scratch.end());
        if (stopped) break;
    }
    // The kind is put in front only when the loop ran through all askers; with no askers at all it
    // is shown too.
    if (!stopped) {
        const int kindId = poll->Kind == PollKindOutb   ? LngInfoKindOutb
                           : poll->Kind == PollKindCron ? LngInfoKindCron
                                                        : LngInfoKindManual;
        text.insert(text.begin(), {LngStr(kindId), std::string()});
    }
    return text;
}

std::string CreateFlagFile(const TFidoAddress& addr, int32_t code) {
    TOutbound* outbound = Outbound();
    if (!outbound) return {};
    const std::string path = outbound->OutboundFileName(addr, code);
    const size_t slash = path.find_last_of('/');
    // The directory must exist before the file can be made. A path without a slash skips this
    // step.
    if (slash != std::string::npos && !CreateDirPath(path.substr(0, slash)))
        return FormatSysError(path, plat::LastError());
    // An existing flow list is kept as it is.
    plat::File file =
        plat::OpenFile(path, {.Access = plat::FileAccess::Write, .Creation = plat::FileCreation::OpenAlways});
    // The system error is read right after the failed call, before another call can replace it. An
    // empty result means the file is there, or that there is no outbound.
    if (!file) return FormatSysError(path, plat::LastError());
    return {};
}
