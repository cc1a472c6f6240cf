/*
 * Runs two complete link layers against each other and checks that both byte streams arrive whole.
 * Each layer sits on one end of a socket pair and has a thread of its own, while a relay or a
 * shuffler carries bytes between the two far ends and may spoil them on the way. The test thread
 * watches only atomics and a locked buffer until the sides are stopped. It then compares complete
 * streams, so lost, repeated or misplaced bytes all show.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/Events.h"
#include "core/threads/Ticks.h"
#include "lines/NiagaraPort.h"
#include "platform/UniqueFd.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"
#include "tests/support/ports/NiagaraPeer.h"
#include "tests/support/ports/NiagaraShuffler.h"
#include "tools/relay/Relay.h"

namespace {

// One end of the link as a session thread drives it: writes while the layer's queue is short,
// flushes (which runs the layer) and reads whatever has arrived.
class TLinkSide {
public:
    TLinkSide(std::unique_ptr<TNiagaraPort> port, std::string toSend)
        : port_(std::move(port)), toSend_(std::move(toSend)) {}
    // Joins the thread before port_ and the buffers it uses are destroyed; a second Stop finds
    // nothing to join.
    ~TLinkSide() { Stop(); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    size_t ReceivedSize() {
        std::lock_guard guard(lock_);
        return received_.size();
    }
    std::string Received() {
        std::lock_guard guard(lock_);
        return received_;
    }
    bool AllSent() const { return sent_ == toSend_.size() && acked_; }
    // Read after Stop only.
    std::string LogText() {
        TStringColl* log = port_->LogMessages();
        std::string text;
        for (int64_t i = 0; i < log->Count(); ++i) text += log->StringAt(i) + "\n";
        return text;
    }

private:
    void Run() {
        while (!stop_) {
            // The limit is tested before the write, so the queue may reach 8191 + 1024 = 9215
            // bytes. sent_ grows by what Write accepted, so a short write is continued on the next
            // pass.
            if (sent_ < toSend_.size() && port_->OutUsed() < 8192) {
                const size_t n = std::min<size_t>(1024, toSend_.size() - sent_);
                sent_ += static_cast<size_t>(port_->Write(toSend_.data() + sent_, static_cast<int32_t>(n)));
            }
            port_->Flush();
            std::string piece;
            uint8_t b;
            while (port_->CharReady() && port_->GetChar(b)) piece.push_back(static_cast<char>(b));
            if (!piece.empty()) {
                std::lock_guard guard(lock_);
                received_ += piece;
            }
            // OutUsed counts blocks awaiting acknowledgement as well as unsent bytes, so zero
            // means the peer has confirmed everything written so far.
            acked_ = port_->OutUsed() == 0;
            // The timeout keeps the loop turning without input, so that Flush can still run the
            // layer's timers and stop_ is noticed.
            WaitEvt(port_->InputEvent(), 5);
        }
    }

    // Used by the thread alone between Start and Stop.
    std::unique_ptr<TNiagaraPort> port_;
    std::string toSend_;
    std::atomic<size_t> sent_{0};
    std::atomic<bool> acked_{false};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string received_;
    std::thread thread_;
};

// RunLink fills this by position, so the order of the fields matters.
struct TLinkResult {
    std::string CallerGot, AnswererGot, CallerLog, AnswererLog;
};

// Two layers over socket pairs with the relay between them, the caller on side A.
TLinkResult RunLink(const std::string& fromCaller, const std::string& fromAnswerer, const TRelayRules& aToB,
                    const TRelayRules& bToA) {
    TSocketPairPort a = MakeSocketPairPort();
    TSocketPairPort b = MakeSocketPairPort();
    // The relay borrows the descriptors; a and b own them and are declared first so that they
    // outlive it.
    TRelay relay({a.Peer.get(), a.Peer.get()}, {b.Peer.get(), b.Peer.get()}, aToB, bToA);
    relay.Start();
    TLinkSide caller(CreateNiagaraPort(std::move(a.Port), true), fromCaller);
    TLinkSide answerer(CreateNiagaraPort(std::move(b.Port), false), fromAnswerer);
    caller.Start();
    answerer.Start();
    // A timeout is not reported here: the callers' comparisons fail instead. Waiting for AllSent
    // too keeps both sides running for the last acknowledgements.
    WaitUntil(
        [&] {
            return caller.ReceivedSize() >= fromAnswerer.size() &&
                   answerer.ReceivedSize() >= fromCaller.size() && caller.AllSent() && answerer.AllSent();
        },
        std::chrono::seconds(60));
    // Both threads must end before the logs are read.
    caller.Stop();
    answerer.Stop();
    relay.Stop();
    return {caller.Received(), answerer.Received(), caller.LogText(), answerer.LogText()};
}

class NiagaraLinkTest : public ::testing::Test {
protected:
    // The layer's resend and keep-alive timers follow the tick counter, so recovery from a loss
    // needs it running.
    void SetUp() override { StartTickThread(); }
    void TearDown() override { StopTickThread(); }
};

TEST_F(NiagaraLinkTest, StreamsCrossBothWaysIntact) {
    const std::string up = NiagaraTestBytes(300000, 1), down = NiagaraTestBytes(200000, 2);
    TLinkResult r = RunLink(up, down, {}, {});
    // Compared inside EXPECT_TRUE so that a failure prints a size, not 300000 raw bytes.
    EXPECT_TRUE(r.AnswererGot == up) << r.AnswererGot.size();
    EXPECT_TRUE(r.CallerGot == down) << r.CallerGot.size();
    EXPECT_EQ(r.CallerLog, "");
    EXPECT_EQ(r.AnswererLog, "");
}

TEST_F(NiagaraLinkTest, NoisyLinesLoseNothing) {
    struct Case {
        const char* name;
        TRelayRules aToB, bToA;
        const char* callerLogs;
        const char* answererLogs;
    };
    TRelayRules flips;
    flips.FlipEvery = 4096;
    flips.FlipMask = 0x04;
    TRelayRules drop;
    drop.DropAt = 20000;
    drop.DropCount = 700;
    TRelayRules delay;
    delay.DelayMs = 30;
    // Flips hit both directions, so both sides must log damage. An empty expected text is found in
    // any log, so the other two cases check the streams only.
    const Case cases[] = {
        {"a byte flipped every 4 KB", flips, flips, "Block data", "Block data"},
        {"a dropped burst", drop, {}, "", ""},
        {"a slow answer", {}, delay, "", ""},
    };
    const std::string up = NiagaraTestBytes(150000, 3), down = NiagaraTestBytes(100000, 4);
    for (const Case& c : cases) {
        TLinkResult r = RunLink(up, down, c.aToB, c.bToA);
        EXPECT_TRUE(r.AnswererGot == up) << c.name << " " << r.AnswererGot.size();
        EXPECT_TRUE(r.CallerGot == down) << c.name << " " << r.CallerGot.size();
        EXPECT_NE(r.CallerLog.find(c.callerLogs), std::string::npos) << c.name << "\n" << r.CallerLog;
        EXPECT_NE(r.AnswererLog.find(c.answererLogs), std::string::npos) << c.name << "\n" << r.AnswererLog;
    }
}

TEST_F(NiagaraLinkTest, BlocksReorderedAndRepeatedByACraftedLineArriveOnceInOrder) {
    // With 1000 bytes the answerer soon runs out of data, and its later acknowledgements travel in
    // blocks of their own.
    for (size_t downSize : {size_t{80000}, size_t{1000}}) {
        TSocketPairPort a = MakeSocketPairPort();
        TSocketPairPort b = MakeSocketPairPort();
        TNiagaraShuffler shuffler(a.Peer.get(), b.Peer.get(), {3, 5});
        const std::string up = NiagaraTestBytes(120000, 6), down = NiagaraTestBytes(downSize, 7);
        TLinkSide caller(CreateNiagaraPort(std::move(a.Port), true), up);
        TLinkSide answerer(CreateNiagaraPort(std::move(b.Port), false), down);
        caller.Start();
        answerer.Start();
        WaitUntil(
            [&] { return caller.ReceivedSize() >= down.size() && answerer.ReceivedSize() >= up.size(); },
            std::chrono::seconds(60));
        caller.Stop();
        answerer.Stop();
        shuffler.Stop();
        EXPECT_TRUE(answerer.Received() == up) << downSize << " " << answerer.Received().size();
        EXPECT_TRUE(caller.Received() == down) << downSize << " " << caller.Received().size();
        // Shows that the line really did disturb the order; otherwise intact streams would prove
        // nothing.
        EXPECT_GT(shuffler.Swapped(), 10);
        EXPECT_GT(shuffler.Repeated(), 10);
    }
}

} // namespace
