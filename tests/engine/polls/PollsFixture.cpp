/*
 * Ties a polls list to plain members of the fixture: SetUp gives it callbacks that read maps, sets
 * and settings, so a test changes the list's surroundings by changing those members. Line and
 * Daemon describe who asks, and Take passes that asker to GetAvailPoll under the list's lock.
 */
#include "tests/engine/polls/PollsFixture.h"

#include <algorithm>

#include "core/base/xBase.h"

std::unique_ptr<TAdvNode> MakeNode(const TFidoAddress& addr, TNodeKind kind, const std::vector<TWay>& ways,
                                   bool extPoll) {
    auto node = std::make_unique<TAdvNode>();
    node->Addr = addr;
    node->Kind = kind;
    for (const TWay& w : ways) {
        auto way = std::make_unique<TAdvNodeData>();
        way->Phone = w.Phone;
        way->IpHost = w.Host;
        way->Flags = w.Flags;
        // A host decides the list, even when a phone is given too. A list stays null until its
        // first way.
        auto& list = w.Host.empty() ? node->DialupWays : node->IpWays;
        if (!list) list = std::make_unique<TColl>();
        list->Add(std::move(way));
    }
    if (extPoll) {
        node->ExtData = std::make_unique<TAdvNodeExtData>();
        node->ExtData->Application = "poller";
    }
    return node;
}

TProcessColl& TListLogger::GetProcessColl() {
    GlobalFail("%s", "TListLogger.GetProcessColl");
}

void PollsFixture::SetUp() {
    // The tick counter is global, so the value found here is put back by TearDown.
    savedTicks_ = TickCounter;
    TickCounter = 1000;
    TPollEnv env;
    env.GetNode = [this](const TFidoAddress& addr) -> std::unique_ptr<TAdvNode> {
        auto at = nodes_.find(addr);
        // The list gets its own copy, so a later Nodelist or Forget does not reach into nodes
        // already handed out.
        return at == nodes_.end() ? nullptr : at->second->CopyNode();
    };
    env.TryLockNode = [this](const TFidoAddress& addr, TBusyOwner) {
        // Flags held by others and those taken by the list are kept in separate sets, so
        // UnlockNode cannot clear a foreign one.
        if (heldElsewhere_.count(addr) || locked_.count(addr)) return false;
        locked_.insert(addr);
        return true;
    };
    env.UnlockNode = [this](const TFidoAddress& addr, TBusyOwner) { locked_.erase(addr); };
    env.IsNodePaused = [this](const TFidoAddress& addr) { return paused_.count(addr) > 0; };
    env.Limits = [this] { return limits_; };
    env.DirectAsNormal = [this] { return directAsNormal_; };
    env.Now = [] { return 1700000000u; };
    env.Log = [this](std::string_view text) { log_.emplace_back(text); };
    env.LineName = [](TMailerThread&) { return std::string("Line 1"); };
    polls_ = std::make_unique<TPollColl>(std::move(env));
}

void PollsFixture::TearDown() {
    // The callbacks use the members declared after polls_, which would be destroyed before it, so
    // the list has to go first.
    polls_.reset();
    TickCounter = savedTicks_;
}

void PollsFixture::Nodelist(const TFidoAddress& addr, TNodeKind kind, const std::vector<TWay>& ways,
                            bool extPoll) {
    nodes_[addr] = MakeNode(addr, kind, ways, extPoll);
}

TFidoPoll* PollsFixture::Add(const TFidoAddress& addr, uint8_t kind) {
    polls_->AddPoll(addr, kind);
    return polls_->Find(addr);
}

TPollAsker PollsFixture::Line(const void* key) const {
    TPollAsker asker;
    // The line pointer only names the owner here; no line thread is asked for anything but its name.
    asker.Owner = TPollOwner::Line(reinterpret_cast<TMailerThread*>(const_cast<void*>(key)));
    asker.ViewKey = key;
    return asker;
}

TPollAsker PollsFixture::Daemon() const {
    TPollAsker asker;
    asker.Owner = TPollOwner::Daemon();
    asker.ViewKey = DaemonPollView;
    return asker;
}

TFidoPoll* PollsFixture::Take(const TPollAsker& asker, int slot) {
    polls_->Lock();
    bool pending = false;
    TFidoPoll* poll = nullptr;
    if (GetAvailPoll(*polls_, polls_->View(asker.ViewKey), pending, asker, logger_, poll, slot)) return poll;
    // Only a false result leaves the lock to be released here.
    polls_->Unlock();
    return nullptr;
}

bool PollsFixture::HasLog(const std::string& text) const {
    return std::find(log_.begin(), log_.end(), text) != log_.end();
}
