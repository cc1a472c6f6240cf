// What the main window reads of the polls list and the daemon, and the poll commands it gives:
// the rows of the polls view, pause, delete and delete all (a served poll is kept), and the
// daemon's report of the ports it listens on and those it could not take.

#include <gtest/gtest.h>

#include <mutex>

#include "engine/Mailer.h"
#include "engine/WindowFeed.h"
#include "engine/polls/FidoPolls.h"
#include "lines/SockDaemon.h"
#include "tests/engine/polls/DaemonFixture.h"
#include "tests/engine/polls/PollsFixture.h"
#include "tests/support/LoopbackTcp.h"

namespace {

const TFidoAddress First{2, 5020, 11, 0};
const TFidoAddress Second{2, 5020, 12, 0};
const TFidoAddress Unknown{2, 5020, 99, 0};

// Gives two addresses an IP way of their own. Unknown gets none, so a poll for it is refused.
class WindowFeedTest : public DaemonStationTest {
protected:
    void SetUp() override {
        DaemonStationTest::SetUp();
        IpOverride(First, "127.0.0.1:1");
        IpOverride(Second, "127.0.0.1:2");
    }
    static std::vector<std::string> Addresses() {
        std::vector<std::string> addresses;
        for (const TPollRow& row : PollRows()) addresses.push_back(row.Texts[0]);
        return addresses;
    }
    // Reads the rows anew on each call, so a test sees the state after its latest change. The row
    // is returned as a copy; a missing address fails the test and yields an empty row.
    static TPollRow RowOf(const std::string& address) {
        for (const TPollRow& row : PollRows())
            if (row.Texts[0] == address) return row;
        ADD_FAILURE() << "no row " << address;
        return {};
    }
    // Stands in for the user's answer: any question fails the test and is answered with no, so the
    // polls must be created without asking.
    static auto NoQuestion() {
        return [](const std::string& question) {
            ADD_FAILURE() << "asked " << question;
            return false;
        };
    }
};

} // namespace

TEST_F(WindowFeedTest, PollRowsShowTheWaysOwnerStateAndKindOfEachPoll) {
    EXPECT_EQ(CreatePollFor(First, NoQuestion()), "");
    EXPECT_EQ(CreatePollFor(Second, NoQuestion()), "");
    // A refusal comes back as text, where success gives an empty string, and it must add no poll:
    // the count stays 2.
    EXPECT_EQ(CreatePollFor(Unknown, NoQuestion()), "Node 2:5020/99 is not listed or has unpublished number");
    EXPECT_EQ(PollCount(), 2);
    ASSERT_EQ(PollRows().size(), 2U);
    const TPollRow first = RowOf("2:5020/11");
    EXPECT_EQ(first.Texts[1], "127.0.0.1:1");
    EXPECT_EQ(first.Texts[2], "none");
    EXPECT_EQ(first.Texts[3], "idle");
    EXPECT_EQ(first.Texts[7], "Manual");
    {
        std::lock_guard lock(FidoPolls()->Mutex());
        // The owner is set by hand, as no daemon runs here. The list is shared, so the change is
        // made under its mutex, which is let go before the rows are read.
        FidoPolls()->Find(First)->Owner = TPollOwner::Daemon();
    }
    EXPECT_EQ(RowOf("2:5020/11").Texts[2], "Daemon");
    EXPECT_EQ(RowOf("2:5020/11").Texts[3], "connect");
    {
        std::lock_guard lock(FidoPolls()->Mutex());
        // Nothing really serves the poll, so no release would ever clear this owner.
        FidoPolls()->Find(First)->Owner = TPollOwner::None();
    }
}

TEST_F(WindowFeedTest, PauseTogglesTheNodeAndSaysSoInThePollsLog) {
    ASSERT_EQ(CreatePollFor(First, NoQuestion()), "");
    EXPECT_TRUE(TogglePollPause(First));
    EXPECT_EQ(RowOf("2:5020/11").Texts[3], "pause");
    EXPECT_TRUE(TogglePollPause(First));
    EXPECT_EQ(RowOf("2:5020/11").Texts[3], "idle");
    // There is no poll for this address to pause, which the false result tells.
    EXPECT_FALSE(TogglePollPause(Unknown));
    const std::string log = PollsLogText();
    EXPECT_NE(log.find("Poll on address 2:5020/11 is paused"), std::string::npos) << log;
    // The search for "is paused" cannot hit the later entry, because "is unpaused" does not
    // contain it.
    EXPECT_LT(log.find("is paused"), log.find("Poll on address 2:5020/11 is unpaused")) << log;
}

TEST_F(WindowFeedTest, DeleteKeepsAServedPollAndDeleteAllKeepsItToo) {
    ASSERT_EQ(CreatePollFor(First, NoQuestion()), "");
    ASSERT_EQ(CreatePollFor(Second, NoQuestion()), "");
    {
        std::lock_guard lock(FidoPolls()->Mutex());
        FidoPolls()->Find(First)->Owner = TPollOwner::Daemon();
    }
    // The result is the name of the owner that keeps the poll, or an empty string once the poll is
    // deleted. This name is longer than the "Daemon" shown in the row.
    EXPECT_EQ(DeletePollOf(First), "TCP/IP Daemon");
    EXPECT_EQ(PollCount(), 2);
    ASSERT_EQ(CreatePollFor(Unknown, NoQuestion()), "Node 2:5020/99 is not listed or has unpublished number");
    DeleteAllPolls();
    // Second was free and is gone, while First is still marked as served and remains.
    EXPECT_EQ(Addresses(), std::vector<std::string>{"2:5020/11"});
    {
        std::lock_guard lock(FidoPolls()->Mutex());
        FidoPolls()->Find(First)->Owner = TPollOwner::None();
    }
    EXPECT_EQ(DeletePollOf(First), "");
    EXPECT_EQ(PollCount(), 0);
}

TEST_F(WindowFeedTest, TheDaemonReportsThePortsItListensOnAndThoseItCouldNotTake) {
    // Holds its port for the whole test, so the daemon cannot listen there.
    TLoopbackListener taken;
    const uint16_t free = FreeTcpPort();
    // The ports are set before the daemon starts, and the report follows this order: the free one
    // first, then the occupied one.
    ListenOn("", "", Format("%d,%d", free, taken.Port()));
    // One port that cannot be taken does not keep the daemon from starting.
    ASSERT_TRUE(RunDaemon());
    const std::vector<TDaemonPortState> ports = DaemonPorts();
    ASSERT_EQ(ports.size(), 2U);
    EXPECT_EQ(ports[0].Port, free);
    EXPECT_TRUE(ports[0].Listening);
    EXPECT_EQ(ports[0].Core, CoreBinkp);
    EXPECT_EQ(ports[1].Port, taken.Port());
    EXPECT_FALSE(ports[1].Listening);
    StopDaemon({});
    // A stopped daemon reports no ports at all, not even the one it failed to take.
    EXPECT_TRUE(DaemonPorts().empty());
}
