#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lines/xSock.h"
#include "platform/Sockets.h"
#include "tests/lines/SockDaemonFixture.h"
#include "tests/support/WaitFor.h"

namespace {

// Look-ups that wait until the test answers them by name.
class TGatedLookups {
public:
    int32_t Lookup(const std::string& host, uint32_t& address) {
        std::unique_lock guard(lock_);
        started_.push_back(host);
        changed_.notify_all();
        changed_.wait(guard, [&] { return answers_.count(host) || all_; });
        auto it = answers_.find(host);
        if (it == answers_.end()) return plat::WSAHOST_NOT_FOUND;
        address = it->second.first;
        return it->second.second;
    }
    void Answer(const std::string& host, uint32_t address, int32_t error = 0) {
        std::lock_guard guard(lock_);
        answers_[host] = {address, error};
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard guard(lock_);
        all_ = true;
        changed_.notify_all();
    }
    size_t Started() {
        std::lock_guard guard(lock_);
        return started_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::map<std::string, std::pair<uint32_t, int32_t>> answers_;
    bool all_ = false;
};

class ResolverTest : public SockDaemonFixture {
protected:
    void SetUp() override {
        SockDaemonFixture::SetUp();
        SetResolverLookup(
            [this](const std::string& host, uint32_t& address) { return gate_.Lookup(host, address); });
        ASSERT_TRUE(StartupDaemon({}, {}, {}, 0, 0));
    }
    void TearDown() override {
        gate_.ReleaseAll();
        for (auto& t : threads_) t.join();
        SockDaemonFixture::TearDown();
        SetResolverLookup(nullptr);
    }

    // A caller waiting in ResolveHost on a thread of its own.
    struct TCaller {
        THandle Event = CreateEvt(false);
        std::optional<uint32_t> Address;
        int32_t Error = 0;
        std::atomic<bool> Done{false};
    };
    void Resolve(TCaller& c, const std::string& text) {
        threads_.emplace_back([&c, text] {
            c.Address = ResolveHost(text, c.Event, c.Error);
            c.Done = true;
        });
    }

    TGatedLookups gate_;
    // Outlive the threads that wait in their names.
    std::vector<std::unique_ptr<TCaller>> callers;
    std::vector<std::thread> threads_;
};

TEST_F(ResolverTest, The33rdLookupWaitsForAFreeSlotAndAnswersAreCached) {
    for (int i = 0; i < 33; ++i) {
        callers.push_back(std::make_unique<TCaller>());
        Resolve(*callers.back(), "\"host" + std::to_string(i) + "\":24554");
        // In order, so that the last one is the one left waiting.
        ASSERT_TRUE(
            WaitUntil([&] { return DaemonResolver()->Outstanding() == std::min(i + 1, ResolveSlots); }));
    }
    ASSERT_TRUE(WaitUntil([&] { return gate_.Started() == static_cast<size_t>(ResolveWorkers); }));
    EXPECT_FALSE(callers[32]->Done);

    for (uint32_t i = 0; i < 32; ++i) gate_.Answer("host" + std::to_string(i), 0x0A + (i << 24));
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_TRUE(WaitUntil([&] { return callers[i]->Done.load(); })) << i;
        EXPECT_EQ(callers[i]->Address, 0x0A + (i << 24)) << i;
    }
    // The waiting one took a slot that came free.
    ASSERT_TRUE(WaitUntil([&] { return gate_.Started() == 33; }));
    EXPECT_FALSE(callers[32]->Done);
    gate_.Answer("host32", 0, plat::NoAddressRecords);
    ASSERT_TRUE(WaitUntil([&] { return callers[32]->Done.load(); }));
    EXPECT_FALSE(callers[32]->Address);
    EXPECT_EQ(callers[32]->Error, plat::NoAddressRecords);
    EXPECT_EQ(WinsockErrorText(callers[32]->Error), "No address (A) records available");
    EXPECT_TRUE(WaitUntil([&] { return DaemonResolver()->Outstanding() == 0; }));

    // Asked again, the name is answered from the cache while a fresh look-up waits.
    THandle event = CreateEvt(false);
    int32_t error = 0;
    EXPECT_EQ(ResolveHost("\"host0\"", event, error), 0x0Au);
    // A dotted address needs no look-up at all.
    EXPECT_EQ(ResolveHost("10*0*0*2_24554", event, error), 0x0200000Au);
}

TEST_F(ResolverTest, ACancelledSlotDropsItsLateAnswer) {
    callers.push_back(std::make_unique<TCaller>());
    TCaller& late = *callers.back();
    Resolve(late, "\"late\"");
    ASSERT_TRUE(WaitUntil([&] { return gate_.Started() == 1; }));
    DaemonResolver()->CancelOutstanding();
    EXPECT_EQ(DaemonResolver()->Outstanding(), 0);
    // The answer of the first look-up (slot 0) reaches the main thread late and is dropped: the
    // caller, stopped, finds nothing for the name.
    TResolveAnswer answer;
    answer.Sequence = 1;
    answer.Address = 0x0300000A;
    HostResolved(0, answer);
    SetEvt(late.Event);
    ASSERT_TRUE(WaitUntil([&] { return late.Done.load(); }));
    EXPECT_FALSE(late.Address);
    EXPECT_EQ(late.Error, plat::WSAECANCELLED);
}

using ResolverShutdownTest = SockDaemonFixture;

// Quick sessions start and stop the resolver with look-ups just queued: every thread of it must
// get its wake-up to stop whenever it comes (before a worker's first step, while the workers wake
// for a job, while the resolver waits for a free slot), or the program hangs at exit.
TEST_F(ResolverShutdownTest, StoppingWithALookupPendingNeverLosesAWakeUp) {
    SetResolverLookup([](const std::string&, uint32_t& address) {
        address = 0x0100007F;
        return 0;
    });
    struct Round {
        int Requests;
        // The look-ups outstanding when the stop comes; 0 for at once.
        int StopAt;
    };
    const Round kinds[] = {{1, 0}, {1, 1}, {ResolveSlots + 1, ResolveSlots}};
    constexpr size_t Rounds = 210;
    std::atomic<size_t> rounds{0};
    std::atomic<bool> done{false};
    std::thread runner([&] {
        for (size_t i = 0; i < Rounds; ++i) {
            const Round& kind = kinds[i % std::size(kinds)];
            THandle event = CreateEvt(false);
            std::vector<TResolveRequest> requests;
            for (int r = 0; r < kind.Requests; ++r)
                requests.push_back({"pending" + std::to_string(r) + ".invalid", &event});
            auto resolver = std::make_unique<TResolveThread>();
            resolver->SetSuspended(false);
            for (TResolveRequest& r : requests) resolver->Request(&r);
            if (kind.StopAt) WaitUntil([&] { return resolver->Outstanding() == kind.StopAt; });
            resolver->Terminated = true;
            resolver->Wake();
            resolver->WaitFor();
            resolver->CancelOutstanding();
            resolver.reset();
            ++rounds;
        }
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the resolver hung at its end in round " << rounds.load() + 1 << " of " << Rounds;
        // A hung worker cannot be ended from here; the process ends with it still waiting.
        runner.detach();
        SetResolverLookup(nullptr);
        return;
    }
    runner.join();
    SetResolverLookup(nullptr);
}

} // namespace
