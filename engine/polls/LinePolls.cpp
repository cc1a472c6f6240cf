/*
 * Owns the one polls list and lets the line threads work on it through a service object registered
 * in LineServices. A line describes itself with an asker (owner, view key and restriction), gets a
 * poll that suits it, reports how the call went and then releases it; the daemon builds its asker
 * here too. The service keeps a reference to the list, so the list is created first and destroyed
 * last. Methods that change a poll's owner take the polls lock themselves or leave that to the
 * list.
 */
#include <utility>

#include "config/records/CfgContainer.h"
#include "config/records/CfgLock.h"
#include "config/records/DaemonRecs.h"
#include "config/records/EventRecs.h"
#include "core/base/xBase.h"
#include "core/ftn/OnlineTimes.h"
#include "engine/events/EventProcessor.h"
#include "engine/line/LineServices.h"
#include "engine/line/MlrThr.h"
#include "engine/log/LogContainer.h"
#include "engine/outbound/Outbound.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "engine/polls/PollTexts.h"

namespace {

constexpr int32_t AtomReplaceRestriction = 9;
constexpr int32_t AtomRestrictionRequired = 10;
constexpr int32_t AtomRestrictionForbidden = 11;

std::unique_ptr<TPollColl> fidoPolls;

// The way of the kind the serving line dials: a dial-up line's phone way, else the IP way.
bool DialupOwner(const TFidoPoll& poll) {
    // Without a line behind the poll only a daemon-owned one counts as IP; a poll nobody serves is
    // shown with its phone way.
    TMailerThread* line = poll.Owner.LineThread();
    return line ? line->IsDialup() : poll.Owner.Kind() != TPollOwner::TKind::Daemon;
}

class TLinePollsService : public TLinePolls {
public:
    explicit TLinePollsService(TPollColl& polls) : polls_(polls) {}

    void Lock() override { polls_.Lock(); }
    void Unlock() override { polls_.Unlock(); }
    // Takes no lock of its own and hands out bare pointers, so the caller brackets the call and
    // the use of the result with Lock and Unlock.
    std::vector<TFidoPoll*> AllPolls() override {
        std::vector<TFidoPoll*> all;
        for (const auto& poll : polls_.Items()) all.push_back(poll.get());
        return all;
    }
    void SetOwner(TFidoPoll& poll, TMailerThread* line) override {
        // Other threads read Owner under this lock to decide whether a poll may be recalculated,
        // reset or freed. The node's busy flag is not touched here.
        std::lock_guard guard(polls_.Mutex());
        poll.Owner = TPollOwner::Line(line);
    }
    void ReleasePoll(TFidoPoll& poll) override {
        // The session's end rewrote the flow lists after the purge of the good session; an empty
        // one left behind would make a crash poll again. The poll still holds the busy flag.
        if (poll.SessionDone)
            if (TOutbound* outbound = Outbound()) outbound->PurgeFlowLists(poll.Address(), false);
        // The list's ReleasePoll sets its argument to nil, hence the local pointer. A poll whose
        // session completed is destroyed by this call, so the caller's reference is dead
        // afterwards.
        TFidoPoll* released = &poll;
        polls_.ReleasePoll(released);
    }
    // Unlike ReleasePoll this keeps the poll at its place in the list and leaves a pending node
    // refresh for later; only a completed session ends the poll.
    void ReleaseLineLock(TFidoPoll& poll) override {
        std::lock_guard guard(polls_.Mutex());
        if (poll.SessionDone) {
            polls_.FreePoll(&poll, TPollReason::OK);
            return;
        }
        polls_.ReleaseOwner(poll);
    }
    // The view is keyed by the thread's address alone, so it must go before another thread can be
    // created at the same address and inherit it.
    void LineEnded(TMailerThread& line) override { polls_.DropView(&line); }
    void CallLineFreed() override { HandOverDaemonSlot(); }
    std::string PollIpHost(const TFidoPoll& poll) override { return ::PollIpHost(poll); }
    std::string PollAddress(const TFidoPoll& poll) override { return FidoAddrStr(poll.Address()); }
    void PollsLog(std::string_view line) override { PollsLogLine(std::string(line)); }
    // Without an outbound the polls stay as they are. A scan that returns no list counts as an
    // empty outbound, which ends the outbound polls nobody is serving.
    void RecalcPolls() override {
        TOutbound* outbound = Outbound();
        if (!outbound) return;
        std::unique_ptr<TOutNodeColl> list = outbound->GetOutColl(false);
        TOutNodeColl empty;
        polls_.RecalcPolls(list ? *list : empty);
    }
    // Returns a poll only when one was taken for the line. Otherwise dueSet may be true with a
    // poll the line did not get, and just its address is passed back for display.
    TFidoPoll* GetAvailPoll(TMailerThread& line, bool& dueSet, std::string& dueAddress) override {
        TPollAsker asker = LineAsker(line);
        TFidoPoll* poll = nullptr;
        if (::GetAvailPoll(polls_, polls_.View(&line), dueSet, asker, line.Logger(), poll, CurrentUtcSlot()))
            return poll;
        if (dueSet && poll) dueAddress = FidoAddrStr(poll->Address());
        return nullptr;
    }
    void PollBusy(TFidoPoll& poll, const std::string& reason) override { polls_.PollBusy(poll, reason); }
    void PollNoConnect(TFidoPoll& poll) override { polls_.PollNoConnect(poll); }
    void PollSessionAborted(TFidoPoll& poll) override { polls_.PollSessionAborted(poll); }
    void PollSessionDone(TFidoPoll& poll) override { polls_.MarkSessionDone(poll); }
    // Asks for the phone way whoever owns the poll, while PollFlags and PollWay follow the owner's
    // kind.
    std::string PollPhone(const TFidoPoll& poll) override {
        const TAdvNodeData* way = SelectedWay(poll, true);
        return way ? way->Phone : std::string();
    }
    std::string PollFlags(const TFidoPoll& poll) override {
        const TAdvNodeData* way = SelectedWay(poll, DialupOwner(poll));
        return way ? way->Flags : std::string();
    }
    bool PollHasExtPoll(const TFidoPoll& poll) override { return poll.Node->ExtData != nullptr; }
    const TAdvNode* PollNode(const TFidoPoll& poll) override { return poll.Node.get(); }
    const TAdvNodeData* PollWay(const TFidoPoll& poll) override {
        return SelectedWay(poll, DialupOwner(poll));
    }

private:
    TPollColl& polls_;
};

std::unique_ptr<TLinePollsService> service;

void AddAtomLines(TStringColl& list, const std::unique_ptr<TColl>& atoms) {
    for (int64_t i = 0; i < CollCount(atoms.get()); ++i)
        if (const auto* atom = dynamic_cast<const TEvParString*>(atoms->At<TObject>(i))) list.Add(atom->S);
}

void AddAtomLines(TStringColl& list, const std::vector<std::pair<std::string, std::string>>& atoms) {
    for (const auto& [text, unused] : atoms) list.Add(text);
}

} // namespace

TPollColl* FidoPolls() {
    return fidoPolls.get();
}

// The list must exist before the service that refers to it, and the service before its pointer is
// given to the lines.
void CreateFidoPolls() {
    fidoPolls = std::make_unique<TPollColl>();
    service = std::make_unique<TLinePollsService>(*fidoPolls);
    LineServices().Polls = service.get();
}

void DoneFidoPolls() {
    ResetLinePolls();
    service.reset();
    fidoPolls.reset();
}

TPollAsker LineAsker(TMailerThread& line) {
    TPollAsker asker;
    asker.Owner = TPollOwner::Line(&line);
    asker.ViewKey = &line;
    TLineEventProcessor& events = line.EventProcessor();
    // Read before the configuration lock is taken, and applied below after the line's own setting
    // so that it wins: a line set to scheme 5 with an atom of 7 uses 7.
    std::optional<int32_t> replaced = events.IntegerAtom(AtomReplaceRestriction);
    {
        TCfgLock lock;
        // Stands when the line has no configuration record. If the final id names no scheme, the
        // asker keeps its default restriction and still gets the atoms' lines.
        int32_t id = CurrentElementId;
        if (const auto* rec =
                Cfg().Lines ? dynamic_cast<const TLineRec*>(Cfg().Lines->GetById(line.LineId())) : nullptr)
            id = rec->Refs.RestrictId;
        if (replaced) id = *replaced;
        if (const auto* scheme = Cfg().Restricts
                                     ? dynamic_cast<const TRestrictionRec*>(Cfg().Restricts->GetById(id))
                                     : nullptr)
            asker.Restriction = *scheme->Data;
    }
    // Event atoms add to the scheme's lists and do not replace them, so both sets of lines apply
    // together.
    AddAtomLines(*asker.Restriction.Required, events.TextPairAtoms(AtomRestrictionRequired));
    AddAtomLines(*asker.Restriction.Forbidden, events.TextPairAtoms(AtomRestrictionForbidden));
    return asker;
}

TPollAsker DaemonAsker(TAbstractEventProcessor* events) {
    TPollAsker asker;
    asker.Owner = TPollOwner::Daemon();
    asker.ViewKey = DaemonPollView;
    {
        TCfgLock lock;
        if (Cfg().IPData) asker.Restriction = *Cfg().IPData->Restrict;
    }
    // Without an event processor the configured restriction is used alone.
    if (events) {
        AddAtomLines(*asker.Restriction.Required, events->AtomList(AtomRestrictionRequired));
        AddAtomLines(*asker.Restriction.Forbidden, events->AtomList(AtomRestrictionForbidden));
    }
    return asker;
}
