/*
 * Drives a polls list through the life of a poll: added, taken by a line or the daemon, counted as
 * failed or done, then released or freed. Take runs GetAvailPoll and, when it succeeds, leaves the
 * poll owned and its address in locked_, so that address cannot be taken again until the poll is
 * released or freed. The tests steer the outcome through the fixture's limits, its held and paused
 * addresses and its tick counter, and read it back from the list, from the texts of TracePoll and
 * from the polls log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/outbound/OutItems.h"
#include "engine/polls/PollTexts.h"
#include "tests/engine/polls/PollsFixture.h"

namespace {

const TFidoAddress A{2, 5020, 1, 0};
const TFidoAddress B{2, 5020, 2, 0};
const TFidoAddress C{2, 5020, 3, 0};
// The empty host makes MakeNode file this way under dialup, so polls built on it are for lines,
// not for the daemon.
const std::vector<TWay> CmPhone{{"7095551234", "", "CM"}};

class PollLifeTest : public PollsFixture {};

TEST_F(PollLifeTest, HoldDownAndPvtNodesAreCalledOnlyByAManualPoll) {
    for (TNodeKind kind : {TNodeKind::Hold, TNodeKind::Down, TNodeKind::Pvt}) {
        // Each kind starts from an empty list; otherwise Add would meet the poll of the round
        // before, already raised to manual.
        polls_->FreeAll(TPollReason::Deleted);
        Nodelist(A, kind, CmPhone);
        TFidoPoll* poll = Add(A, PollKindOutb);
        ASSERT_NE(poll, nullptr);
        EXPECT_EQ(Take(Line()), nullptr);
        // TracePoll is asked on behalf of the same line that was just refused, so its first text
        // gives the reason for that refusal.
        std::vector<std::string> trace = TracePoll(*polls_, *poll, {Line()}, 0);
        ASSERT_FALSE(trace.empty());
        EXPECT_NE(trace[0].find("status in the nodelist. Use manual poll to connect anyway."),
                  std::string::npos);
        // Adding the same address again makes no second poll: the one already listed changes its
        // kind, which is why Take must return the same pointer.
        Add(A, PollKindManual);
        EXPECT_EQ(Take(Line()), poll) << "a manual poll raises the kind";
        polls_->ReleaseOwner(*poll);
    }
}

TEST_F(PollLifeTest, TakenPollIsOwnedLockedAndComesBackAtTheEndInReleaseOrder) {
    for (const TFidoAddress& addr : {A, B, C}) {
        Nodelist(addr, TNodeKind::Node, CmPhone);
        Add(addr);
    }
    EXPECT_TRUE(HasLog("+Poll/Outb  2:5020/1  (7095551234,CM)"));
    // Made at the front: the newest first.
    std::vector<TFidoPoll*> taken;
    // Added as A, B, C and each put at the front, the polls stand as C, B, A, so taken[0] is C,
    // taken[1] is B and taken[2] is A.
    for (int i = 0; i < 3; ++i) taken.push_back(Take(Line()));
    EXPECT_EQ(Take(Line()), nullptr);
    ASSERT_EQ(taken[0]->Address(), C);
    EXPECT_EQ(locked_.size(), 3u);
    std::vector<std::string> trace = TracePoll(*polls_, *taken[0], {Daemon()}, 0);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], "Owned by local [Line 1]");
    EXPECT_EQ(PollOwnerName(*polls_, taken[1]), "Line 1");
    // The release order is B, A, C, which is neither the order of adding nor that of taking, so
    // the final list order shows that each released poll goes to the end.
    TFidoPoll* first = taken[1];
    TFidoPoll* second = taken[2];
    TFidoPoll* third = taken[0];
    for (TFidoPoll* p : {first, second, third}) {
        // ReleasePoll sets the pointer it is given to null. It gets a copy, because first, second
        // and third are still needed for the comparison with the list below.
        TFidoPoll* released = p;
        polls_->ReleasePoll(released);
        EXPECT_EQ(released, nullptr);
    }
    EXPECT_TRUE(locked_.empty());
    ASSERT_EQ(polls_->Count(), 3);
    EXPECT_EQ(polls_->Items()[0].get(), first);
    EXPECT_EQ(polls_->Items()[1].get(), second);
    EXPECT_EQ(polls_->Items()[2].get(), third);
}

TEST_F(PollLifeTest, ExhaustedTriesStandOffThenCountAgainFromZero) {
    Nodelist(A, TNodeKind::Node, CmPhone);
    Add(A);
    // Every release puts the poll back within reach of the next Take, so the busy count climbs 1,
    // 2, 3 and meets the limit of 3 in the last round.
    for (int i = 0; i < 3; ++i) {
        TFidoPoll* poll = Take(Line());
        ASSERT_NE(poll, nullptr) << i;
        polls_->PollBusy(*poll, "BUSY");
        polls_->ReleasePoll(poll);
    }
    EXPECT_TRUE(HasLog("2:5020/1 - BUSY [3/3]"));
    EXPECT_EQ(Take(Line()), nullptr);
    TFidoPoll* poll = polls_->Find(A);
    std::vector<std::string> trace = TracePoll(*polls_, *poll, {Line()}, 0);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0],
              "Try counter exceeded, stand-off: 5 minutes left. Busy[3/3], NoConn[0/2], Aborted[0/2]");
    // The stand-off lasts 5 minutes: after 4 the poll is still refused, after 4 + 2 = 6 it is
    // taken.
    PassMinutes(4);
    EXPECT_EQ(Take(Line()), nullptr);
    PassMinutes(2);
    EXPECT_EQ(Take(Line()), poll);
    EXPECT_TRUE(HasLog("2:5020/1 - stand-off timeout expired"));
    // The Take that finds the stand-off expired also clears the count; if 3 stayed, the limit
    // would still be reached.
    EXPECT_EQ(poll->BusyCount, 0u);
    polls_->ReleasePoll(poll);
}

TEST_F(PollLifeTest, NegativeLimitCountsAsReachedButNotForAManualPoll) {
    // The limits are read through a callback at the time of use, so a change here counts for the
    // list already built. With -1 the poll is refused before a single failure, and the log shows
    // "1+" in place of a count and limit such as "3/3".
    limits_.NoC = -1;
    Nodelist(A, TNodeKind::Node, CmPhone);
    Add(A);
    EXPECT_EQ(Take(Line()), nullptr);
    Add(A, PollKindManual);
    TFidoPoll* poll = Take(Line());
    ASSERT_NE(poll, nullptr);
    polls_->PollNoConnect(*poll);
    EXPECT_TRUE(HasLog("2:5020/1 - no connect [1+]"));
    polls_->ReleasePoll(poll);
}

TEST_F(PollLifeTest, BusyElsewherePausedAndDuePollsAreNotTaken) {
    Nodelist(A, TNodeKind::Node, CmPhone);
    TFidoPoll* poll = Add(A, PollKindManual);
    // An address in heldElsewhere_ makes TryLockNode fail, so the poll stays untaken but carries
    // the BusyElsewhere mark as its owner.
    heldElsewhere_.insert(A);
    EXPECT_EQ(Take(Line()), nullptr);
    EXPECT_EQ(poll->Owner, TPollOwner::BusyElsewhere());
    ASSERT_FALSE(logger_.Lines.empty());
    EXPECT_EQ(logger_.Lines.back(), "0 Address 2:5020/1 is busy");
    heldElsewhere_.clear();
    // The held address is cleared first, so the pause alone accounts for the next refusal.
    paused_.insert(A);
    EXPECT_EQ(Take(Line()), nullptr);
    EXPECT_TRUE(poll->Owner.IsNone()) << "the busy mark is forgotten at the next look";
    paused_.clear();

    // One Lock serves both calls, since a false result leaves the list locked for the caller. With
    // pending set, GetAvailPoll names the due poll but returns false and takes no busy flag; with
    // pending cleared, it takes that poll.
    polls_->Lock();
    bool pending = true;
    TFidoPoll* due = nullptr;
    EXPECT_FALSE(GetAvailPoll(*polls_, polls_->View(&lineKey_), pending, Line(), logger_, due, 0));
    EXPECT_TRUE(pending);
    EXPECT_EQ(due, poll);
    EXPECT_TRUE(locked_.empty());
    pending = false;
    EXPECT_TRUE(GetAvailPoll(*polls_, polls_->View(&lineKey_), pending, Line(), logger_, due, 0));
    EXPECT_EQ(locked_.count(A), 1u);
    polls_->ReleasePoll(due);
}

// A poll held back by the node's busy flag says so in polls.log once, however often the lines
// look; after it was taken and came back, a new hold is said again.
TEST_F(PollLifeTest, ABusyFlagHoldingAPollIsLoggedOnce) {
    Nodelist(A, TNodeKind::Node, CmPhone);
    Add(A);
    heldElsewhere_.insert(A);
    // Five looks at a held address must leave one line in the log. The count below compares whole
    // log entries, so an entry with other text would not be counted.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Take(Line()), nullptr);
    const std::string held = "2:5020/1 - not polled: its busy flag is held";
    EXPECT_EQ(std::count(log_.begin(), log_.end(), held), 1);
    heldElsewhere_.clear();
    TFidoPoll* taken = Take(Line());
    ASSERT_NE(taken, nullptr);
    polls_->ReleasePoll(taken);
    heldElsewhere_.insert(A);
    EXPECT_EQ(Take(Line()), nullptr);
    EXPECT_EQ(std::count(log_.begin(), log_.end(), held), 2);
}

TEST_F(PollLifeTest, CompletedSessionEndsThePollOrStandsItOffWhenFilesWereLeft) {
    Nodelist(A, TNodeKind::Node, CmPhone);
    Add(A);
    TFidoPoll* poll = Take(Line());
    ASSERT_NE(poll, nullptr);
    // Files left over turn a finished session into a delay: the poll survives PollSessionDone,
    // still owned, and its stand-off keeps it from being taken once it is released.
    poll->FilesLeft = true;
    polls_->PollSessionDone(poll);
    ASSERT_NE(poll, nullptr);
    EXPECT_TRUE(HasLog("2:5020/1 - file send delayed, stand-off timeout (5 minutes) has started"));
    polls_->ReleasePoll(poll);
    EXPECT_EQ(Take(Line()), nullptr) << "standing off";
    // Six minutes go past the 5 minute stand-off, so the poll can be taken for a second session.
    PassMinutes(6);
    poll = Take(Line());
    ASSERT_NE(poll, nullptr);
    // The line's way: the session is marked done while the line still holds the poll.
    polls_->MarkSessionDone(*poll);
    // Marking alone removes nothing: the line still uses the poll, so it leaves the list only with
    // the release.
    EXPECT_EQ(polls_->Count(), 1);
    polls_->ReleasePoll(poll);
    EXPECT_EQ(polls_->Count(), 0);
    EXPECT_TRUE(HasLog("-Poll/OK  2:5020/1"));
    EXPECT_TRUE(locked_.empty());
}

// Builds an outbound list from pairs of address and status bits. The caller owns the result; in
// the calls below it is a temporary that lives until RecalcPolls returns.
std::unique_ptr<TOutNodeColl> Outbound(std::initializer_list<std::pair<TFidoAddress, uint16_t>> nodes) {
    auto list = std::make_unique<TOutNodeColl>();
    for (auto& [addr, set] : nodes) {
        auto node = std::make_unique<TOutNode>();
        node->Address = addr;
        node->Status16 = set;
        list->Add(std::move(node));
    }
    return list;
}

TEST_F(PollLifeTest, RecalcMakesAndEndsOutboundPollsOnly) {
    // Each constant is a single bit of Status16: 4, 8, 64 and 512.
    constexpr uint16_t Cut = 1 << 2, Dut = 1 << 3, Clo = 1 << 6, Hlo = 1 << 9;
    for (const TFidoAddress& addr : {A, B, C}) Nodelist(addr, TNodeKind::Node, CmPhone);
    polls_->RecalcPolls(*Outbound({{A, Cut}, {B, Dut}, {C, Hlo}}));
    EXPECT_NE(polls_->Find(A), nullptr);
    EXPECT_EQ(polls_->Find(B), nullptr) << "direct mail waits while DirectAsNormal is on";
    EXPECT_EQ(polls_->Find(C), nullptr) << "hold mail never calls";
    // The same bits for B are given again after the switch, so its new poll comes from the setting
    // and not from other mail.
    directAsNormal_ = false;
    polls_->RecalcPolls(*Outbound({{A, Cut}, {B, Dut}}));
    EXPECT_NE(polls_->Find(B), nullptr);
    Add(C, PollKindCron);
    // The list given is the whole outbound, not a change to it: A is absent, so its poll ends,
    // while B still has mail under another bit and keeps its own.
    polls_->RecalcPolls(*Outbound({{B, Clo}}));
    EXPECT_EQ(polls_->Find(A), nullptr);
    EXPECT_TRUE(HasLog("-Poll/AttachLost  2:5020/1"));
    EXPECT_NE(polls_->Find(B), nullptr);
    EXPECT_NE(polls_->Find(C), nullptr) << "a cron poll stays";
    TFidoPoll* taken = Take(Line());
    ASSERT_NE(taken, nullptr);
    polls_->RecalcPolls(*Outbound({}));
    EXPECT_NE(polls_->Find(taken->Address()), nullptr) << "an owned poll stays";
    polls_->ReleasePoll(taken);
}

TEST_F(PollLifeTest, RevalidateRefreshesNodesAndEndsPollsOfVanishedNodes) {
    Nodelist(A, TNodeKind::Node, CmPhone);
    Nodelist(B, TNodeKind::Node, CmPhone);
    Add(A);
    Add(B);
    // B was added last and so stands at the front, which makes it the owned poll, while A stays
    // free.
    TFidoPoll* owned = Take(Line());
    ASSERT_EQ(owned->Address(), B);
    owned->BusyCount = 2;
    Forget(A);
    Forget(B);
    // Both nodes are gone, but only the free poll can end at once. The owned one is in use, so it
    // gets RefreshNode and is ended by its release.
    polls_->RevalidatePolls();
    EXPECT_TRUE(HasLog("Revalidating polls"));
    EXPECT_TRUE(HasLog("-Poll/Node destroyed  2:5020/1"));
    EXPECT_EQ(polls_->Count(), 1);
    EXPECT_TRUE(owned->RefreshNode);
    polls_->ReleasePoll(owned);
    EXPECT_EQ(polls_->Count(), 0) << "released after its node went";
    EXPECT_TRUE(locked_.empty());
}

TEST_F(PollLifeTest, ViewsFollowThePollsAndTheDaemonTakesOnlyIpWays) {
    Nodelist(A, TNodeKind::Node, {{"7095551234", "", "CM"}});
    Nodelist(B, TNodeKind::Node, {{"", "127.0.0.1:24554", "CM,IBN"}});
    Add(A);
    // The view is held by reference and not asked for again: its size must follow the list by
    // itself, to 2 after the add and back to 1 after the free.
    TPollView& view = polls_->View(DaemonPollView);
    EXPECT_EQ(view.size(), 1u);
    Add(B);
    EXPECT_EQ(view.size(), 2u);
    // B has the only way with a host, so the daemon gets B and then nothing, although A's poll is
    // still free.
    TFidoPoll* poll = Take(Daemon());
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->Address(), B);
    EXPECT_EQ(PollOwnerName(*polls_, poll), "TCP/IP Daemon");
    EXPECT_EQ(PollIpHost(*poll), "127.0.0.1:24554");
    EXPECT_EQ(NodeWaysText(*poll->Node, false), "127.0.0.1:24554");
    EXPECT_EQ(Take(Daemon()), nullptr);
    polls_->FreePoll(poll, TPollReason::Deleted);
    EXPECT_TRUE(locked_.empty()) << "freeing an owned poll lets its busy flag go";
    EXPECT_EQ(view.size(), 1u);
}

// A slot handed over at a call's end goes only to a poll not called yet: a node whose call just
// failed waits for the next regular round instead of being called again at once, also when fresh
// node data that came during its call reset its counters at the release.
TEST_F(PollLifeTest, AHandedOverSlotSkipsPollsCalledBefore) {
    // With limits of 5, one failure brings no stand-off, so a refusal below comes from
    // UncalledOnly and not from an exhausted count.
    limits_ = {5, 5, 5, 5};
    struct Failure {
        const char* What;
        void (*Count)(TPollColl&, TFidoPoll&);
    };
    const Failure failures[] = {
        {"busy", [](TPollColl& polls, TFidoPoll& poll) { polls.PollBusy(poll, "BUSY"); }},
        {"no connect", [](TPollColl& polls, TFidoPoll& poll) { polls.PollNoConnect(poll); }},
        {"aborted", [](TPollColl& polls, TFidoPoll& poll) { polls.PollSessionAborted(poll); }},
        {"aborted, node data renewed",
         [](TPollColl& polls, TFidoPoll& poll) {
             // The poll is owned at this point, so it is only marked; its node data is renewed at
             // the release, after the failure was counted.
             polls.RevalidatePolls();
             polls.PollSessionAborted(poll);
         }},
    };
    TPollAsker handOver = Daemon();
    handOver.UncalledOnly = true;
    for (const Failure& failure : failures) {
        polls_->FreeAll(TPollReason::Deleted);
        Nodelist(A, TNodeKind::Node, {{"", "127.0.0.1:24554", "CM,IBN"}});
        Nodelist(B, TNodeKind::Node, {{"", "127.0.0.1:24555", "CM,IBN"}});
        Add(A);
        TFidoPoll* failed = Take(Daemon());
        ASSERT_NE(failed, nullptr) << failure.What;
        failure.Count(*polls_, *failed);
        polls_->ReleasePoll(failed);
        EXPECT_EQ(Take(handOver), nullptr) << failure.What;
        Add(B);
        TFidoPoll* waiting = Take(handOver);
        ASSERT_NE(waiting, nullptr) << failure.What;
        EXPECT_EQ(waiting->Address(), B) << failure.What;
        polls_->ReleasePoll(waiting);
        // A was released before B, so A stands first in the list again and the regular asker gets
        // it.
        TFidoPoll* again = Take(Daemon());
        ASSERT_NE(again, nullptr) << failure.What;
        // This poll is left owned at the end of the round. The next round's FreeAll has to remove
        // it and let its busy flag go, or A could not be taken again.
        EXPECT_EQ(again->Address(), A) << failure.What << ": the regular round calls it";
    }
}

} // namespace
