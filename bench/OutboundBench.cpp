// The outbound scan on a tree made by bench/outbound.py: a full scan by a fresh outbound object
// (nothing of ours cached; the system's directory cache warm, as it is for find), then the copy
// of the cached tree that every caller within 20 seconds gets; then the first round of the
// Outbound Manager after start-up: a fresh outbound's scan and every node's files collected under
// its busy flag, as the manager's round does before it goes idle; and beside it what the busy
// flags alone cost: every node of that round locked and unlocked, nothing collected.
//
//   bench_OutboundBench ROOT DEFAULT_ZONE [RUNS]
//
// Prints "cold_ms NODES MS" for each run, "cached_us_per_node US" once, "paused_us_per_node US
// PAUSED" once (every node's pause marker asked for, as a refresh of the polls view does when
// every node has a poll), "round_ms NODES MS" for each run and "flags_ms NODES MS" for each run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/threads/Ticks.h"
#include "engine/outbound/OutStatus.h"
#include "engine/outbound/Outbound.h"
#include "platform/NoCaseNames.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_OutboundBench ROOT DEFAULT_ZONE [RUNS]\n");
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    // The rescan timer counts in ticks of the main timer, which this program does not run.
    TickCounter = 1;
    TOutboundSettings settings;
    settings.Paths = {argv[1], static_cast<uint32_t>(std::atoi(argv[2]))};
    int64_t nodes = 0;
    std::unique_ptr<TOutbound> outbound;
    for (int run = 0; run < runs; ++run) {
        outbound = std::make_unique<TOutbound>(settings);
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TOutNodeColl> tree = outbound->GetOutColl(true);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        nodes = tree ? tree->Count() : 0;
        std::printf("cold_ms %lld %.3f\n", static_cast<long long>(nodes), ms);
    }
    const int copies = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i) (void)outbound->GetOutColl(false);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("cached_us_per_node %.4f\n", nodes ? us / copies / static_cast<double>(nodes) : 0.0);
    // What a refresh of the polls view asks when every node has a poll: its pause marker.
    {
        std::unique_ptr<TOutNodeColl> tree = outbound->GetOutColl(false);
        auto pauseStart = std::chrono::steady_clock::now();
        int64_t paused = 0;
        for (int64_t i = 0; tree && i < tree->Count(); ++i)
            paused += outbound->IsNodePaused(tree->At(i)->Address);
        double pauseUs =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - pauseStart).count();
        std::printf("paused_us_per_node %.4f %lld\n", nodes ? pauseUs / static_cast<double>(nodes) : 0.0,
                    static_cast<long long>(paused));
    }
    for (int run = 0; run < runs; ++run) {
        outbound = std::make_unique<TOutbound>(settings);
        auto roundStart = std::chrono::steady_clock::now();
        TOutFileInfoCache cache;
        std::unique_ptr<TOutNodeColl> list = outbound->GetOutColl(true, &cache);
        int64_t collected = 0;
        for (int64_t i = 0; list && i < list->Count(); ++i) {
            TOutNode* node = list->At(i);
            if (node->Status16 == 1u << OutOther) continue;
            node->Files = outbound->CollectNodeFiles(node->Address, node->Status16, true, &cache, nullptr);
            ++collected;
        }
        double roundMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - roundStart).count();
        std::printf("round_ms %lld %.3f\n", static_cast<long long>(collected), roundMs);
    }
    for (int run = 0; run < runs; ++run) {
        outbound = std::make_unique<TOutbound>(settings);
        TOutFileInfoCache cache;
        std::unique_ptr<TOutNodeColl> list = outbound->GetOutColl(true, &cache);
        // The directories are read for the pass before the clock starts: the round finds a
        // node's flag in the scan's listing, so reading them is no cost of the flags.
        plat::NoCaseNames& names = cache.Names();
        for (int64_t i = 0; list && i < list->Count(); ++i)
            (void)ExistingOutboundPath(settings.Paths,
                                       outbound->OutboundFileName(list->At(i)->Address, OutBusy), &names);
        auto flagsStart = std::chrono::steady_clock::now();
        int64_t flagged = 0;
        for (int64_t i = 0; list && i < list->Count(); ++i) {
            const TOutNode* node = list->At(i);
            if (node->Status16 == 1u << OutOther) continue;
            bool held = false;
            if (outbound->LockNode(node->Address, held, ThreadBusyOwner(), &names))
                outbound->UnlockNode(node->Address);
            ++flagged;
        }
        double flagsMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - flagsStart).count();
        std::printf("flags_ms %lld %.3f\n", static_cast<long long>(flagged), flagsMs);
    }
    return 0;
}
