/*
 * Puts a relay between two socket pairs and checks what it does to the bytes that pass: rate
 * limit, bit flips, dropped stretches, random noise, delay and a reader that stops. The test holds
 * the outer end of each pair and the relay works on the inner ends, with separate rules for each
 * direction. Bytes sent into one side are read from the other and compared with a result worked
 * out from the same pattern. The last two tests run the relay program itself, once between two
 * ptys and then with bad options.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tools/relay/Relay.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both ends of one connection. The relay gets only the raw number of its end, so the Pair has to
// outlive it.
struct Pair {
    plat::UniqueFd Test;
    plat::UniqueFd Relay;
};

Pair SocketPair() {
    int fds[2];
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {plat::UniqueFd(fds[0]), plat::UniqueFd(fds[1])};
}

std::string RelayPattern(size_t n) {
    std::string s(n, '\0');
    // i / 256 shifts each block of 256 by one, so byte 0 is 0 and byte 256 is 1, and a lost block
    // does not go unnoticed.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    return s;
}

void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        // Takes what fits now and leaves the rest to the next round. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += static_cast<size_t>(n);
    }
}

// Returns fewer than n bytes when the time runs out, so callers have to compare the result or its
// length.
std::string ReceiveExactly(int fd, size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::string got;
    char buf[4096];
    WaitUntil(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5) == 1) {
                // The read is capped at what is still missing, so bytes beyond n stay in the
                // socket.
                ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), MSG_DONTWAIT);
                if (r > 0) got.append(buf, static_cast<size_t>(r));
            }
            return got.size() >= n;
        },
        bound);
    return got;
}

class RelayTest : public ::testing::Test {
protected:
    // Each socket serves as both the input and the output of its side. Rules left out for b to a
    // mean that direction passes bytes unchanged.
    void Start(const TRelayRules& aToB, const TRelayRules& bToA = {}) {
        relay_ = std::make_unique<TRelay>(TRelayEnd{a_.Relay.get(), a_.Relay.get()},
                                          TRelayEnd{b_.Relay.get(), b_.Relay.get()}, aToB, bToA);
        relay_->Start();
    }

    Pair a_ = SocketPair();
    Pair b_ = SocketPair();
    // Declared last and so destroyed first, while the descriptors it uses are still open.
    std::unique_ptr<TRelay> relay_;
};

TEST_F(RelayTest, ThrottleHoldsTheLineRate) {
    TRelayRules rules;
    rules.RateBps = 20000;
    rules.Burst = 200;
    Start(rules);
    const std::string bytes = RelayPattern(40000 + 200);
    auto started = Clock::now();
    // Sent from a thread of its own, so that reading starts at once even if the throttle holds the
    // sender up.
    std::thread writer([&] { SendAll(a_.Test.get(), bytes); });
    std::string got = ReceiveExactly(b_.Test.get(), bytes.size());
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    writer.join();
    ASSERT_TRUE(got == bytes);
    // The burst goes at once; the 40000 bytes after it take at least two seconds at 20000 bytes/s.
    // A loaded machine can only make them slower, so only the upper bound of the rate is checked.
    double rate = 40000 / seconds;
    // The limit of 21000 bytes/s means the transfer must have taken at least about 1.9 seconds.
    EXPECT_LE(rate, 20000 * 1.05) << seconds << " s";
}

TEST_F(RelayTest, FlipsAndDropsWhereAsked) {
    TRelayRules rules;
    rules.FlipEvery = 100;
    rules.DropAt = 1000;
    rules.DropCount = 50;
    Start(rules);
    const std::string bytes = RelayPattern(5000);
    std::string expected;
    // Positions count in the stream as sent, dropped bytes included. The byte sent at offset 1099
    // is flipped and arrives at offset 1049.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i >= 1000 && i < 1050) continue;
        char c = bytes[i];
        if ((i + 1) % 100 == 0) c = static_cast<char>(c ^ 0xFF);
        expected.push_back(c);
    }
    SendAll(a_.Test.get(), bytes);
    std::string got = ReceiveExactly(b_.Test.get(), expected.size());
    EXPECT_TRUE(got == expected);
    // The other direction has rules of its own: none here.
    SendAll(b_.Test.get(), bytes);
    EXPECT_TRUE(ReceiveExactly(a_.Test.get(), bytes.size()) == bytes);
}

// What the noise did to the bytes: the offsets of the changed ones; a change of more than one bit
// fails the test.
std::vector<size_t> FlippedOffsets(const std::string& sent, const std::string& got) {
    std::vector<size_t> offsets;
    EXPECT_EQ(sent.size(), got.size());
    for (size_t i = 0; i < std::min(sent.size(), got.size()); ++i) {
        // The cast keeps just the eight bits of the byte; char may be signed, and the XOR is done
        // in int.
        unsigned diff = static_cast<uint8_t>(sent[i] ^ got[i]);
        if (diff == 0) continue;
        // Clearing the lowest set bit leaves 0 only if it was the sole one: 0x08 & 0x07 is 0, but
        // 0x0C & 0x0B is 0x08.
        EXPECT_EQ(diff & (diff - 1), 0u) << "more than one bit at " << i;
        offsets.push_back(i);
    }
    return offsets;
}

TEST_F(RelayTest, NoiseFlipsSingleBitsAtRandomAndRepeatsWithItsSeed) {
    TRelayRules rules;
    rules.NoiseRate = 0.01;
    rules.NoiseSeed = 42;
    const std::string bytes = RelayPattern(100000);
    std::vector<size_t> aToB, bToA;
    Start(rules, rules);
    SendAll(a_.Test.get(), bytes);
    aToB = FlippedOffsets(bytes, ReceiveExactly(b_.Test.get(), bytes.size()));
    SendAll(b_.Test.get(), bytes);
    bToA = FlippedOffsets(bytes, ReceiveExactly(a_.Test.get(), bytes.size()));
    // About a thousand flips; the bounds are many deviations wide.
    EXPECT_GT(aToB.size(), 700u);
    EXPECT_LT(aToB.size(), 1300u);
    // One seed does not spoil both directions alike.
    EXPECT_NE(aToB, bToA);

    // The same seed spoils the same bytes however the reads fall.
    relay_.reset();
    a_ = SocketPair();
    b_ = SocketPair();
    Start(rules);
    // 777 does not divide 100000, so the last piece is a short one of 544 bytes.
    for (size_t at = 0; at < bytes.size(); at += 777) SendAll(a_.Test.get(), bytes.substr(at, 777));
    EXPECT_EQ(FlippedOffsets(bytes, ReceiveExactly(b_.Test.get(), bytes.size())), aToB);
}

TEST_F(RelayTest, StopsReadingAfterWhatItWasGiven) {
    TRelayRules rules;
    rules.StopReadingAfter = 1000;
    Start(rules);
    SendAll(a_.Test.get(), RelayPattern(3000));
    EXPECT_EQ(ReceiveExactly(b_.Test.get(), 1000), RelayPattern(1000));
    int unread = 0;
    ::ioctl(a_.Relay.get(), FIONREAD, &unread);
    // The relay must not read ahead: the 2000 bytes past its limit still wait in the socket it
    // reads from, where FIONREAD counts them.
    EXPECT_EQ(unread, 2000);
    EXPECT_EQ(relay_->BytesIn(TRelay::AToB), 1000);
}

TEST_F(RelayTest, DelaysEveryByteAndPassesTheHangUpOn) {
    TRelayRules rules;
    rules.DelayMs = 150;
    Start(rules);
    auto started = Clock::now();
    SendAll(a_.Test.get(), "late");
    EXPECT_EQ(ReceiveExactly(b_.Test.get(), 4), "late");
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(150));
    // Closing both outer ends gives the relay end of file on each side, which lets it finish.
    a_.Test.reset();
    b_.Test.reset();
    EXPECT_TRUE(relay_->WaitDone(10000));
}

TEST(RelayProgramTest, RelaysBetweenTwoPtys) {
    TempDir dir;
    // Mask 32 is the bit that separates upper from lower case in ASCII, so flipping every third
    // byte turns c into C and f into F.
    ChildProcess relay({KELVO_RELAY_PROGRAM, "--a2b-flip-every", "3", "--a2b-flip-mask", "32",
                        "pty:" + (dir / "a"), "pty:" + (dir / "b")});
    // The program creates the two links while the test is already running, so opening them has to
    // wait.
    ASSERT_TRUE(
        WaitUntil([&] { return std::filesystem::exists(dir / "a") && std::filesystem::exists(dir / "b"); }));
    plat::UniqueFd a(::open((dir / "a").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    plat::UniqueFd b(::open((dir / "b").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(a && b);
    ASSERT_EQ(::write(a.get(), "abcdef", 6), 6);
    std::string got;
    WaitUntil([&] {
        char buf[16];
        pollfd p{b.get(), POLLIN, 0};
        if (::poll(&p, 1, 5) == 1) {
            ssize_t n = ::read(b.get(), buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        return got.size() >= 6;
    });
    EXPECT_EQ(got, "abCdeF");
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0);
    // The link has to be gone after a SIGTERM too, not just the process.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(RelayProgramTest, RefusesBadOptions) {
    // The first entry spells out its type because the loop deduces the element type from it; the
    // bare braces after it could not supply one.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--rate", "fast"},
                                         {"--noise", "2"},
                                         {"--a2b-noise", "often"},
                                         {"--seed", "-1"}}) {
        SCOPED_TRACE(bad[0] + " " + bad[1]);
        bad.insert(bad.begin(), KELVO_RELAY_PROGRAM);
        // Two valid ends complete the command line, so the option value is the only reason left to
        // refuse it.
        bad.insert(bad.end(), {"stdio", "stdio"});
        ChildProcess relay(bad);
        EXPECT_EQ(relay.WaitExit(), 2);
    }
}

} // namespace
