// kelvo-relay: passes bytes between two ends and plays a poor line on the way.
//
//   kelvo-relay [options] END-A END-B
//
// END: stdio | pty:LINK | tcp:HOST:PORT | tcp-listen:[HOST:]PORT | a device path.
// Options apply to both directions, or to one with the prefix a2b- or b2a- (--a2b-rate 11520):
//   --rate BYTES/S  --burst BYTES  --flip-every N  --flip-mask BYTE  --drop AT:COUNT
//   --delay MS  --stop-after BYTES  --noise RATE (a random bit flipped with this probability per
//   byte)  --seed N (the same noise again; without it the relay draws a seed and writes it out)
// Runs until both sources have hung up and everything was passed on, or until SIGINT/SIGTERM;
// then writes one line of byte counts to standard error.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/relay/Endpoints.h"
#include "tools/relay/Relay.h"

namespace {

// The signal may land on a relay thread; a lock-free atomic is safe in a handler and orders the
// store before the main thread's read.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnSignal(int) {
    stopRequested.store(true);
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "kelvo-relay: %s\nusage: kelvo-relay [--[a2b-|b2a-]rate|burst|flip-every|flip-mask|"
                 "drop|delay|stop-after|noise|seed VALUE]... END-A END-B\n",
                 why);
    return 2;
}

bool ParseInt(const std::string& text, int64_t& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

bool Apply(TRelayRules& r, const std::string& name, const std::string& value) {
    int64_t n = 0;
    if (name == "drop") {
        auto colon = value.find(':');
        int64_t count = 0;
        if (colon == std::string::npos || !ParseInt(value.substr(0, colon), n) ||
            !ParseInt(value.substr(colon + 1), count))
            return false;
        r.DropAt = n;
        r.DropCount = count;
        return true;
    }
    if (name == "noise") {
        char* end = nullptr;
        double rate = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !(rate >= 0 && rate <= 1)) return false;
        r.NoiseRate = rate;
        return true;
    }
    if (!ParseInt(value, n) || n < 0) return false;
    if (name == "rate")
        r.RateBps = n;
    else if (name == "burst")
        r.Burst = n;
    else if (name == "flip-every")
        r.FlipEvery = n;
    else if (name == "flip-mask")
        r.FlipMask = static_cast<uint8_t>(n);
    else if (name == "delay")
        r.DelayMs = static_cast<int32_t>(n);
    else if (name == "stop-after")
        r.StopReadingAfter = n;
    else if (name == "seed")
        r.NoiseSeed = static_cast<uint64_t>(n);
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TRelayRules rules[2];
    std::vector<std::string> ends;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            ends.push_back(arg);
            continue;
        }
        if (i + 1 >= argc) return Usage(("no value for " + arg).c_str());
        std::string name = arg.substr(2), value = argv[++i];
        bool a2b = true, b2a = true;
        if (name.rfind("a2b-", 0) == 0)
            b2a = false, name.erase(0, 4);
        else if (name.rfind("b2a-", 0) == 0)
            a2b = false, name.erase(0, 4);
        if ((a2b && !Apply(rules[0], name, value)) || (b2a && !Apply(rules[1], name, value)))
            return Usage(("bad option " + arg + " " + value).c_str());
    }
    if (ends.size() != 2) return Usage("two ends are needed");
    // A noisy run that went wrong can be played again with the seed it had.
    for (TRelayRules& r : rules) {
        if (r.NoiseRate > 0 && !r.NoiseSeed) {
            r.NoiseSeed = std::random_device{}();
            std::fprintf(stderr, "kelvo-relay: %s noise seed %llu\n", &r == &rules[0] ? "a->b" : "b->a",
                         static_cast<unsigned long long>(*r.NoiseSeed));
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    TOpenedEnd a, b;
    std::string error;
    if (!OpenEnd(ends[0], a, error) || !OpenEnd(ends[1], b, error)) {
        std::fprintf(stderr, "kelvo-relay: %s\n", error.c_str());
        CloseEnd(a);
        CloseEnd(b);
        return 1;
    }
    {
        TRelay relay(a.End, b.End, rules[0], rules[1]);
        relay.Start();
        while (!stopRequested && !relay.WaitDone(100)) {
        }
        relay.Stop();
        std::fprintf(stderr, "a->b in %lld out %lld, b->a in %lld out %lld\n",
                     static_cast<long long>(relay.BytesIn(TRelay::AToB)),
                     static_cast<long long>(relay.BytesOut(TRelay::AToB)),
                     static_cast<long long>(relay.BytesIn(TRelay::BToA)),
                     static_cast<long long>(relay.BytesOut(TRelay::BToA)));
    }
    CloseEnd(a);
    CloseEnd(b);
    return 0;
}
