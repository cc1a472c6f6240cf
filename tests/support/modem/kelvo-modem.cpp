// kelvo-modem: runs a simulated AT modem, or two bridged ones, on pseudo-terminals.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/modem/ModemSim.h"

namespace {

// Runs one simulator, or two joined by a bridge, as a command-line program. main parses the
// options, starts the simulators and prints their pty paths, then loops: it reads commands from
// standard input, passes them to the simulators and prints events not yet shown. The simulators
// work on their own threads, so this loop just polls them, about every 50 ms. "quit" and the
// signals set the same flag, which ends the loop and leads to an orderly teardown.
constexpr const char* HelpText =
    "usage: kelvo-modem [OPTION]... [SCENARIO]\n"
    "       kelvo-modem --bridge [OPTION]... [SCENARIO-A [SCENARIO-B]]\n"
    "Runs a simulated Hayes modem on a pseudo-terminal (with --bridge two, each dialling the\n"
    "other), playing SCENARIO (its format is in tests/support/modem/ModemScenario.h; none or\n"
    "\"-\": a modem that answers AT and whose dials find no one). Prints \"A pty PATH\" (and \"A lines\n"
    "SOCKET\", and the same for B), then one line per event (\"A ring\", \"B connect ...\").\n"
    "  --lines SOCKET     serve the modem lines (DCD, RI, DSR, CTS; DTR back) at SOCKET, for a\n"
    "                     serial port configured with it (registry value COMnLines)\n"
    "  --lines-b SOCKET   the same for the second modem\n"
    "  --link PATH        make PATH a symbolic link to the pty (--link-b: the second modem's)\n"
    "  --rate BYTES       hold each direction of a call to BYTES per second (0: no pacing)\n"
    "  --connect TEXT     what bridged modems report after CONNECT (33600/ARQ/V34/LAPM/V42BIS)\n"
    "  --help             this text\n"
    "Standard input takes commands: \"call NAME\" (an incoming call of the scenario; \"call B NAME\"\n"
    "on the second modem), \"drop\" or \"drop B\" (the remote hangs up), \"quit\". It runs until\n"
    "\"quit\", SIGINT or SIGTERM.\n";

std::atomic<bool> stopRequested{false};
// A signal handler may touch an atomic only if it is lock-free; a lock could be held by the very
// code it interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);

// Just sets the flag. The signal also interrupts poll, so the loop notices it without waiting out
// the timeout.
void OnSignal(int) {
    stopRequested.store(true);
}

// Returns 2, the exit status for bad arguments; failures while starting up return 1.
int Usage(const std::string& why) {
    std::fprintf(stderr, "kelvo-modem: %s\n%s", why.c_str(), HelpText);
    return 2;
}

// Index 0 is modem A and 1 is modem B. Sim stays null for B without a bridge. EventsShown counts
// the events already printed, as Events() returns the whole history each time.
struct TEnd {
    std::string Scenario, Lines, Link;
    std::unique_ptr<TModemSim> Sim;
    size_t EventsShown = 0;
};

// Returns false for "quit" alone; an unknown command is reported and the program goes on.
bool Command(const std::string& line, TEnd ends[2], bool bridged) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return true;
    if (words[0] == "quit") return false;
    int which = 0;
    // The modem letter is recognised only with a bridge. There, a call whose name is "B" has to be
    // given as "call A B"; without one, "call B" plays the call named B.
    if (bridged && words.size() > 1 && (words[1] == "A" || words[1] == "B")) {
        which = words[1] == "B";
        words.erase(words.begin() + 1);
    }
    if (words[0] == "call" && words.size() == 2)
        ends[which].Sim->PlayCall(words[1]);
    else if (words[0] == "drop" && words.size() == 1)
        ends[which].Sim->DropCarrier();
    else
        std::fprintf(stderr, "kelvo-modem: unknown command: %s\n", line.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    TEnd ends[2];
    bool bridged = false;
    // -1 means that --rate was not given and the scenario's rate stands; 0 is a real value that
    // turns pacing off.
    int64_t rate = -1;
    std::string connectText = "33600/ARQ/V34/LAPM/V42BIS";
    std::vector<std::string> scenarios;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (arg == "--bridge") {
            bridged = true;
            continue;
        }
        // A lone "-" does not start with "--", so it counts as a scenario and stands for the empty
        // one.
        if (arg.rfind("--", 0) != 0) {
            scenarios.push_back(arg);
            continue;
        }
        // Every option left at this point takes a value, which is consumed here before the name is
        // checked.
        if (i + 1 >= argc) return Usage("no value for " + arg);
        const std::string value = argv[++i];
        if (arg == "--lines")
            ends[0].Lines = value;
        else if (arg == "--lines-b")
            ends[1].Lines = value;
        else if (arg == "--link")
            ends[0].Link = value;
        else if (arg == "--link-b")
            ends[1].Link = value;
        else if (arg == "--connect")
            connectText = value;
        else if (arg == "--rate") {
            char* end = nullptr;
            rate = std::strtoll(value.c_str(), &end, 10);
            // end must reach the terminator, so "100x" is refused, as are an empty value and a
            // negative number.
            if (value.empty() || *end != '\0' || rate < 0) return Usage("bad rate " + value);
        } else {
            return Usage("unknown option " + arg);
        }
    }
    // Checked after the loop because --bridge may come after the scenario names.
    const size_t count = bridged ? 2 : 1;
    if (scenarios.size() > count) return Usage("too many scenario files");
    if (!bridged && (!ends[1].Lines.empty() || !ends[1].Link.empty()))
        return Usage("--lines-b and --link-b need --bridge");

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a pipe or socket whose reader has gone then fails with an error instead of
    // killing the process.
    signal(SIGPIPE, SIG_IGN);

    try {
        for (size_t e = 0; e < count; ++e) {
            TModemScenario scenario;
            // An end with no scenario given, or "-", keeps the default-constructed one.
            if (e < scenarios.size() && scenarios[e] != "-") {
                std::string error;
                std::optional<TModemScenario> loaded = TModemScenario::Load(scenarios[e], error);
                if (!loaded) {
                    std::fprintf(stderr, "kelvo-modem: %s\n", error.c_str());
                    return 1;
                }
                scenario = std::move(*loaded);
            }
            if (rate >= 0) scenario.Profile.RateBps = rate;
            ends[e].Sim = std::make_unique<TModemSim>(std::move(scenario), ends[e].Lines);
            const char name = static_cast<char>('A' + e);
            if (!ends[e].Link.empty()) {
                ::unlink(ends[e].Link.c_str());
                // symlink fails when the name exists, so a link left by an earlier run is removed
                // first.
                if (::symlink(ends[e].Sim->SlavePath().c_str(), ends[e].Link.c_str()) != 0) {
                    std::fprintf(stderr, "kelvo-modem: cannot link %s\n", ends[e].Link.c_str());
                    return 1;
                }
            }
            std::printf("%c pty %s\n", name, ends[e].Sim->SlavePath().c_str());
            if (!ends[e].Lines.empty()) std::printf("%c lines %s\n", name, ends[e].Lines.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelvo-modem: %s\n", e.what());
        return 1;
    }
    std::unique_ptr<TModemBridge> bridge;
    if (bridged) bridge = std::make_unique<TModemBridge>(*ends[0].Sim, *ends[1].Sim, connectText);
    // Standard output is buffered when it is a pipe; a script waiting for the pty path needs it
    // now.
    std::fflush(stdout);

    bool readCommands = true;
    std::string pending;
    while (!stopRequested) {
        pollfd p{0, POLLIN, 0};
        // Once input has ended the descriptor count is 0 and poll is a plain 50 ms sleep. An
        // interrupted poll returns -1 and falls through to the event output.
        if (::poll(&p, readCommands ? 1 : 0, 50) > 0 && (p.revents & (POLLIN | POLLHUP))) {
            char buf[512];
            ssize_t n = ::read(0, buf, sizeof buf);
            // End of input stops the reading, not the program. Without this, poll would return at
            // once on every pass and the loop would spin.
            if (n <= 0) readCommands = false;
            pending.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
            // A read may hold several lines or part of one; an unfinished line waits in pending
            // for its newline.
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, eol);
                pending.erase(0, eol + 1);
                // The flag ends the outer loop, so lines already read still run and the events so
                // far are printed once more.
                if (!Command(line, ends, bridged)) stopRequested = true;
            }
        }
        for (size_t e = 0; e < count; ++e) {
            std::vector<std::string> events = ends[e].Sim->Events();
            for (; ends[e].EventsShown < events.size(); ++ends[e].EventsShown)
                std::printf("%c %s\n", static_cast<char>('A' + e), events[ends[e].EventsShown].c_str());
        }
        std::fflush(stdout);
    }
    // The bridge was built on references to both simulators, so it goes before them.
    bridge.reset();
    for (TEnd& end : ends) {
        // Without a bridge the second Sim is null and its Link empty, so both steps do nothing for
        // it.
        end.Sim.reset();
        if (!end.Link.empty()) ::unlink(end.Link.c_str());
    }
    return 0;
}
