// Look-ups in a compiled nodelist, in process: the start-up cost (the reader opened and the first
// node found), random look-ups on a fresh reader (each net loaded on first touch) and the same
// look-ups again from the cache. Prints "name value" lines for bench/nodelist.py, which sets them
// beside the peer's figures. Times are the process's CPU time, so that a busy machine does not
// count other programs' turns.
//
//   bench_NodelistBench NODELIST.BIN [LOOKUPS]

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/nodelist/NodeLookup.h"
#include "core/text/NumUtil.h"

namespace {

struct CpuClock {
    using time_point = std::clock_t;
    static time_point now() { return std::clock(); }
};
using Clock = CpuClock;

double Seconds(Clock::time_point since) {
    return static_cast<double>(Clock::now() - since) / CLOCKS_PER_SEC;
}

std::vector<TFidoAddress> AllAddresses() {
    std::vector<TFidoAddress> addrs;
    TNdlLock lock;
    TNodeController* reader = NodeController();
    if (!reader) return addrs;
    for (int64_t i = 0; i < reader->Table.Count(); ++i) {
        const TZoneNetKey key = reader->Table.At(i)->Key;
        const TZoneContainer* zc = reader->SeekNet(i, key.Zone, key.Net);
        for (int64_t n = 0; zc && n < zc->Count(); ++n)
            addrs.push_back(SetFidoAddr(key.Zone, key.Net, zc->At(n)->Key.Node, zc->At(n)->Key.Point));
    }
    return addrs;
}

// Seconds for one pass of look-ups; every one must find its node.
double LookUpAll(const std::vector<TFidoAddress>& addrs) {
    const auto start = Clock::now();
    size_t found = 0;
    for (const TFidoAddress& addr : addrs)
        if (FindNode(addr)) ++found;
    const double elapsed = Seconds(start);
    if (found != addrs.size()) std::fprintf(stderr, "only %zu of %zu nodes found\n", found, addrs.size());
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_NodelistBench NODELIST.BIN [LOOKUPS]\n");
        return 2;
    }
    const uint32_t wanted = argc > 2 ? DecToInt(argv[2]) : 20000;
    SetNodelistFile(argv[1]);
    InitNdlUtil();
    std::vector<TFidoAddress> addrs = AllAddresses();
    if (addrs.empty()) {
        std::fprintf(stderr, "%s holds no nodes\n", argv[1]);
        return 1;
    }
    std::mt19937 random(5000);
    std::shuffle(addrs.begin(), addrs.end(), random);
    addrs.resize(std::min<size_t>(addrs.size(), wanted));

    FreeNodeController();
    auto start = Clock::now();
    (void)FindNode(addrs.front());
    const double startup = Seconds(start);

    FreeNodeController();
    const double cold = LookUpAll(addrs);
    const double cached = LookUpAll(addrs);

    ClearNodeCache();
    start = Clock::now();
    for (const TFidoAddress& addr : addrs) (void)GetAdvNode(addr);
    const double advCold = Seconds(start);
    start = Clock::now();
    for (const TFidoAddress& addr : addrs) (void)GetAdvNode(addr);
    const double advCached = Seconds(start);

    const auto n = static_cast<double>(addrs.size());
    std::printf("nodes %zu\n", addrs.size());
    std::printf("startup_ms %.3f\n", startup * 1e3);
    std::printf("cold_us %.3f\n", cold / n * 1e6);
    std::printf("cached_us %.3f\n", cached / n * 1e6);
    std::printf("cold_per_s %.0f\n", n / cold);
    std::printf("cached_per_s %.0f\n", n / cached);
    std::printf("adv_cold_us %.3f\n", advCold / n * 1e6);
    std::printf("adv_cached_us %.3f\n", advCached / n * 1e6);
    DoneNdlUtil();
    return 0;
}
