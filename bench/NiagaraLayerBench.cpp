#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "core/base/Events.h"
#include "core/threads/Ticks.h"
#include "lines/DescriptorPort.h"
#include "lines/NiagaraPort.h"
#include "platform/UniqueFd.h"
#include "tools/relay/Relay.h"

// Two link layers through the relay held to a modem's 11,520 bytes a second, random data both
// ways at once, each side driven as the line thread drives it (a look every 25 ms). The counters
// give the throughput of each direction as a share of the line rate and of the layer's bound:
// the line rate less what the framing and escaping of this very data cost.

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t LineRate = 11520;
constexpr uint32_t LineThreadStepMs = 25;

std::string RandomData(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Wire bytes of the data cut into full blocks, as the layer cuts a stream that is always queued.
size_t WireBytes(const std::string& data) {
    std::string wire;
    size_t total = 0;
    for (size_t at = 0; at < data.size(); at += NiagaraMaxData) {
        wire.clear();
        const size_t n = std::min(NiagaraMaxData, data.size() - at);
        AppendNiagaraBlock(wire, 1, 1, reinterpret_cast<const uint8_t*>(data.data() + at), n,
                           NiagaraOutXor(true));
        total += wire.size();
    }
    return total;
}

struct TSide {
    std::unique_ptr<TNiagaraPort> Port;
    std::string Send;
    size_t Expect = 0;
    size_t Sent = 0;
    size_t Received = 0;
    bool Wrong = false;
    std::string Check;
    Clock::time_point Done{};
    std::atomic<bool> Finished{false};

    void Step(const Clock::time_point now) {
        while (Sent < Send.size() && Port->OutUsed() < 16384) {
            const size_t n = std::min<size_t>(4096, Send.size() - Sent);
            const int32_t took = Port->Write(Send.data() + Sent, static_cast<int32_t>(n));
            if (took <= 0) break;
            Sent += static_cast<size_t>(took);
        }
        Port->Flush();
        uint8_t b;
        while (Port->CharReady() && Port->GetChar(b)) {
            if (Received < Check.size() && static_cast<char>(b) != Check[Received]) Wrong = true;
            ++Received;
        }
        if (Received >= Expect && Done == Clock::time_point{}) Done = now;
        Finished = Received >= Expect && Port->OutUsed() == 0;
    }
};

std::pair<plat::UniqueFd, std::unique_ptr<TDevicePort>> SocketPairPort() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return {};
    return {plat::UniqueFd(fds[1]), std::make_unique<TDescriptorPort>(plat::UniqueFd(fds[0]))};
}

void BM_NiagaraThroughRelay(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    StartTickThread();
    const std::string up = RandomData(size, 1), down = RandomData(size, 2);
    const double boundShare = static_cast<double>(size) / static_cast<double>(WireBytes(up));
    for (auto _ : state) {
        auto [relayA, deviceA] = SocketPairPort();
        auto [relayB, deviceB] = SocketPairPort();
        TRelayRules line;
        line.RateBps = LineRate;
        TRelay relay({relayA.get(), relayA.get()}, {relayB.get(), relayB.get()}, line, line);
        relay.Start();
        TSide caller;
        caller.Port = CreateNiagaraPort(std::move(deviceA), true);
        caller.Send = up;
        caller.Expect = size;
        caller.Check = down;
        TSide answerer;
        answerer.Port = CreateNiagaraPort(std::move(deviceB), false);
        answerer.Send = down;
        answerer.Expect = size;
        answerer.Check = up;
        THandle idle = CreateEvt(false);
        const Clock::time_point start = Clock::now();
        // Each side goes on until both are through: the other may still wait for its acks.
        auto drive = [&](TSide& side) {
            while (!(caller.Finished && answerer.Finished)) {
                side.Step(Clock::now());
                WaitEvt(idle, LineThreadStepMs);
            }
        };
        std::thread a([&] { drive(caller); });
        std::thread b([&] { drive(answerer); });
        a.join();
        b.join();
        relay.Stop();
        CloseAndZero(idle);
        const double wireSecs = std::chrono::duration<double>(Clock::now() - start).count();
        const double upSecs = std::chrono::duration<double>(answerer.Done - start).count();
        const double downSecs = std::chrono::duration<double>(caller.Done - start).count();
        const double secs = std::max(upSecs, downSecs);
        state.SetIterationTime(secs);
        const double upRate = static_cast<double>(size) / upSecs,
                     downRate = static_cast<double>(size) / downSecs;
        state.counters["up_Bps"] = upRate;
        state.counters["down_Bps"] = downRate;
        state.counters["line_share_up"] = upRate / LineRate;
        state.counters["line_share_down"] = downRate / LineRate;
        state.counters["bound_share_up"] = upRate / (LineRate * boundShare);
        state.counters["bound_share_down"] = downRate / (LineRate * boundShare);
        state.counters["bound_of_line"] = boundShare;
        // What the relay passed on, blocks, acknowledgements and resends together.
        state.counters["line_used_up"] =
            static_cast<double>(relay.BytesOut(TRelay::AToB)) / wireSecs / LineRate;
        state.counters["line_used_down"] =
            static_cast<double>(relay.BytesOut(TRelay::BToA)) / wireSecs / LineRate;
        if (caller.Wrong || answerer.Wrong) state.SkipWithError("data arrived changed");
    }
    StopTickThread();
}

} // namespace

// 2 MB each way takes about three minutes at the line rate.
BENCHMARK(BM_NiagaraThroughRelay)->Arg(2 << 20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
