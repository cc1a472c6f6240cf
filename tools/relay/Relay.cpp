#include "tools/relay/Relay.h"

#include "tools/relay/LineNoise.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t ReadSize = 4096;
// A stalled target makes the relay stop reading rather than hoard.
constexpr size_t MaxQueued = 1 << 20;
constexpr double CatchUpSeconds = 0.1;
// A throttled direction holds a second of the line (and what its delay keeps), about what a
// modem's buffer would: a bigger store would keep a protocol's packets for minutes and run out
// its timers.
constexpr int64_t QueuedSeconds = 1;

void MakeNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

ssize_t WriteSome(int fd, const uint8_t* data, size_t size) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(fd, data, size);
}

struct Byte {
    uint8_t Value;
    Clock::time_point Due;
};

int MillisUntil(Clock::time_point t, Clock::time_point now) {
    if (t <= now) return 0;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - now).count();
    return static_cast<int>((us + 999) / 1000);
}

} // namespace

TRelay::TRelay(TRelayEnd a, TRelayEnd b, const TRelayRules& aToB, const TRelayRules& bToA)
    : source_{a.ReadFd, b.ReadFd}, target_{b.WriteFd, a.WriteFd}, rules_{aToB, bToA},
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    for (int fd : {a.ReadFd, a.WriteFd, b.ReadFd, b.WriteFd}) MakeNonBlocking(fd);
}

TRelay::~TRelay() {
    Stop();
}

void TRelay::Start() {
    threads_[0] = std::thread([this] { Pump(AToB); });
    threads_[1] = std::thread([this] { Pump(BToA); });
}

void TRelay::Stop() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

bool TRelay::WaitDone(int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Done()) {
        if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 5);
    }
    return true;
}

void TRelay::Pump(Direction d) {
    const TRelayRules& r = rules_[d];
    const int src = source_[d], dst = target_[d];
    const double rate = static_cast<double>(r.RateBps);
    const double burst = r.Burst > 0 ? static_cast<double>(r.Burst) : std::max(1.0, rate / 20.0);
    const int64_t lineBytes = r.RateBps * QueuedSeconds + r.RateBps * r.DelayMs / 1000;
    const size_t maxQueued = r.RateBps > 0 ? std::max(ReadSize, static_cast<size_t>(lineBytes)) : MaxQueued;
    std::deque<Byte> queue;
    std::vector<uint8_t> chunk;
    double tokens = burst;
    auto last = Clock::now();
    int64_t read = 0;
    bool sourceDone = false;
    bool targetFull = false;
    uint8_t buf[ReadSize];
    const uint64_t seed = r.NoiseSeed ? *r.NoiseSeed : r.NoiseRate > 0 ? std::random_device{}() : 0;
    TLineNoise noise(r.NoiseRate, seed, static_cast<uint64_t>(d));

    for (;;) {
        auto now = Clock::now();
        if (rate > 0) {
            // With bytes waiting, time lost to the scheduler is made up (up to a tenth of a
            // second), so that the rate holds on a busy machine; an idle line saves one burst.
            double cap = queue.empty() ? burst : burst + rate * CatchUpSeconds;
            tokens = std::min(cap, tokens + rate * std::chrono::duration<double>(now - last).count());
            last = now;
        }
        // What may leave now: the bytes that are due, as far as the tokens go.
        size_t due = 0;
        while (due < queue.size() && queue[due].Due <= now) ++due;
        size_t allowed = rate > 0 ? std::min(due, static_cast<size_t>(tokens)) : due;
        if (allowed > 0 && !targetFull) {
            chunk.clear();
            for (size_t i = 0; i < allowed; ++i) chunk.push_back(queue[i].Value);
            ssize_t n = WriteSome(dst, chunk.data(), chunk.size());
            if (n > 0) {
                queue.erase(queue.begin(), queue.begin() + n);
                out_[d] += n;
                if (rate > 0) tokens -= static_cast<double>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) break;
            targetFull = n < 0 && errno == EAGAIN;
        }
        if (sourceDone && queue.empty()) break;

        int timeout = -1;
        if (!queue.empty() && !targetFull) {
            if (queue.front().Due > now) {
                timeout = MillisUntil(queue.front().Due, now);
            } else if (rate > 0) {
                // Wait for enough tokens to send a worthwhile piece, not one byte at a time.
                double need = std::min(static_cast<double>(due), std::max(1.0, burst / 4)) - tokens;
                timeout = need <= 0 ? 0 : static_cast<int>(std::ceil(need / rate * 1000.0));
            } else {
                timeout = 0;
            }
        }
        bool reading =
            !sourceDone && queue.size() < maxQueued && (r.StopReadingAfter < 0 || read < r.StopReadingAfter);
        pollfd fds[3] = {{wake_.get(), POLLIN, 0},
                         {src, static_cast<short>(reading ? POLLIN : 0), 0},
                         {dst, static_cast<short>(targetFull ? POLLOUT : 0), 0}};
        int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) return;
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) targetFull = false;
        if (!reading || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;

        size_t want = ReadSize;
        if (r.StopReadingAfter >= 0) want = std::min(want, static_cast<size_t>(r.StopReadingAfter - read));
        ssize_t n = ::read(src, buf, want);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            sourceDone = true;
            continue;
        }
        Clock::time_point arrival = Clock::now() + std::chrono::milliseconds(r.DelayMs);
        for (ssize_t i = 0; i < n; ++i, ++read) {
            if (r.DropAt >= 0 && read >= r.DropAt && read < r.DropAt + r.DropCount) continue;
            uint8_t b = buf[i];
            if (r.FlipEvery > 0 && (read + 1) % r.FlipEvery == 0) b ^= r.FlipMask;
            b = noise.Pass(b);
            queue.push_back({b, arrival});
        }
        in_[d] += n;
    }
    // The source hung up and everything went on: pass the hang-up on where the target can take
    // it (a socket); a pty or pipe end stays as it is.
    ::shutdown(dst, SHUT_WR);
    ended_[d] = true;
}
