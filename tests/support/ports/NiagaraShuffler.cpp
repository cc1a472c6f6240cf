/*
 * Relays blocks between two descriptors with one thread for each direction, changing their order
 * and number by the given rules. Each thread parses what it reads, records the data, builds the
 * block anew and sends, doubles or holds it. The parser, the block held back and the count belong
 * to one direction, while the stop flag, the totals and the lock are shared.
 */
#include "tests/support/ports/NiagaraShuffler.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/coll/xColl.h"
#include "lines/NiagaraParser.h"
#include "lines/NiagaraWire.h"

namespace {

// Bounds both how long a quiet line keeps a block back and how soon an idle thread sees the stop
// flag.
constexpr int PollMs = 20;

bool SendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // With MSG_NOSIGNAL a closed far end gives an error, which ends the pump, and not a
        // SIGPIPE that would end the whole test process.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TNiagaraShuffler::TNiagaraShuffler(int callerFd, int answererFd, TShuffleRules rules) : rules_(rules) {
    threads_[0] = std::thread([this, callerFd, answererFd] { Pump(callerFd, answererFd, true); });
    threads_[1] = std::thread([this, callerFd, answererFd] { Pump(answererFd, callerFd, false); });
}

TNiagaraShuffler::~TNiagaraShuffler() {
    Stop();
}

void TNiagaraShuffler::Stop() {
    // The flag is set before the joins, and the joinable test lets the destructor call this again
    // after an explicit Stop.
    stop_ = true;
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

std::string TNiagaraShuffler::Data(bool fromCaller) {
    std::lock_guard guard(lock_);
    return data_[fromCaller ? 0 : 1];
}

void TNiagaraShuffler::Pump(int src, int dst, bool fromCaller) {
    const uint8_t x = NiagaraOutXor(fromCaller);
    TStringColl log;
    TNiagaraParser parser(log);
    std::optional<std::string> held;
    int64_t count = 0;
    char buf[4096];
    while (!stop_) {
        pollfd p{src, POLLIN, 0};
        if (::poll(&p, 1, PollMs) != 1) {
            // Nothing came to overtake the block held back: it goes on alone.
            if (held && !SendAll(dst, *held)) return;
            held.reset();
            continue;
        }
        ssize_t n = ::read(src, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (parser.Feed(static_cast<uint8_t>(buf[i]) ^ x) != TNiagaraParsed::GoodBlock) continue;
            {
                // Recorded once, ahead of the repeating and holding, so Data shows blocks in the
                // order they were read. The lock is needed because a test may call Data while the
                // pumps run.
                std::lock_guard guard(lock_);
                data_[fromCaller ? 0 : 1].append(reinterpret_cast<const char*>(parser.Data()),
                                                 parser.Length());
            }
            std::string block;
            AppendNiagaraBlock(block, parser.Ack(), parser.Seq(), parser.Data(), parser.Length(), x);
            ++count;
            // Doubled before the swap is decided, so a block due for both is held back with its
            // two copies together.
            if (rules_.RepeatEvery > 0 && count % rules_.RepeatEvery == 0) {
                block += block;
                ++repeated_;
            }
            // With SwapEvery 3, block 3 is held, 4 goes out, then 3: the line carries 1 2 4 3 5 7
            // 6. Only one block is held at a time.
            if (!held && rules_.SwapEvery > 0 && count % rules_.SwapEvery == 0) {
                held = block;
                continue;
            }
            if (!SendAll(dst, block)) return;
            if (held) {
                if (!SendAll(dst, *held)) return;
                held.reset();
                ++swapped_;
            }
        }
    }
}
