#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "engine/polls/IpLineKeeper.h"
#include "tests/support/WaitFor.h"

namespace {

// What the keeper handed on, in its order, and on which thread.
struct TTaken {
    std::mutex Lock;
    std::vector<int32_t> Ports;
    std::vector<std::thread::id> Threads;

    void Record(int32_t port) {
        std::lock_guard guard(Lock);
        Ports.push_back(port);
        Threads.push_back(std::this_thread::get_id());
    }
    size_t Count() {
        std::lock_guard guard(Lock);
        return Ports.size();
    }
};

std::unique_ptr<TNewIpInLine> Incoming(int32_t port) {
    auto in = std::make_unique<TNewIpInLine>();
    in->TcpPort = port;
    return in;
}

std::unique_ptr<TWSAConnectResult> Connected(int32_t port) {
    auto result = std::make_unique<TWSAConnectResult>();
    result->TcpPort = port;
    return result;
}

TIpLineKeeper MakeKeeper(TTaken& taken) {
    return TIpLineKeeper([&](std::unique_ptr<TNewIpInLine> in) { taken.Record(in->TcpPort); },
                         [&](std::unique_ptr<TWSAConnectResult> result) { taken.Record(-result->TcpPort); });
}

} // namespace

// Sessions are built on the keeper's own thread, in the order they were handed over, accepted
// and connected ones alike.
TEST(IpLineKeeper, BuildsTheHandedOverSessionsInOrderOnItsOwnThread) {
    TTaken taken;
    TIpLineKeeper keeper = MakeKeeper(taken);
    keeper.SetSuspended(false);
    keeper.Add(Incoming(1));
    keeper.Add(Connected(2));
    keeper.Add(Incoming(3));
    ASSERT_TRUE(WaitUntil([&] { return taken.Count() == 3; }));
    keeper.Finish();
    EXPECT_EQ(taken.Ports, (std::vector<int32_t>{1, -2, 3}));
    for (std::thread::id id : taken.Threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The daemon hands sessions over before the keeper runs, and may stop before it ran: what was
// handed over is still built, by the stop itself.
TEST(IpLineKeeper, FinishBuildsWhatIsStillQueued) {
    TTaken taken;
    TIpLineKeeper keeper = MakeKeeper(taken);
    keeper.Add(Incoming(7));
    keeper.Add(Connected(8));
    keeper.Finish();
    EXPECT_EQ(taken.Ports, (std::vector<int32_t>{7, -8}));
    for (std::thread::id id : taken.Threads) EXPECT_EQ(id, std::this_thread::get_id());
}
