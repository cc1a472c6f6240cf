#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <linux/sockios.h>

#include "core/threads/Ticks.h"
#include "tests/protocols/Fts1Fixture.h"
#include "tests/support/TelinkSender.h"
#include "tests/support/WaitFor.h"

namespace {

// The tick counter stands still unless the test moves it, so the receiver's timers run out only
// when the test says so.
class Fts1TimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        TickCounter = 1000;
        rx.Start();
    }
    void TearDown() override { TickCounter = savedTicks; }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::send(rx.Line.Peer.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }

    // What the receiver sent so far.
    std::string Replies() {
        std::string got;
        char buf[256];
        pollfd p{rx.Line.Peer.get(), POLLIN, 0};
        while (::poll(&p, 1, 0) == 1) {
            ssize_t n = ::recv(rx.Line.Peer.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    // What the receiver sent, once at least n bytes have come.
    std::string RepliesAtLeast(std::string got, size_t n) {
        WaitUntil([&] {
            got += Replies();
            return got.size() >= n;
        });
        return got;
    }

    // Steps until the receiver has taken everything sent to it. A byte the input thread has read
    // but not yet queued shows in neither count, so the line must look empty several polls running.
    void StepUntilConsumed() {
        int idlePolls = 0;
        ASSERT_TRUE(WaitUntil([&] {
            finished = finished || rx.Protocol->NextStep();
            int unread = 0;
            ::ioctl(rx.Line.Peer.get(), SIOCOUTQ, &unread);
            bool idle = unread == 0 && rx.Line.Port->QueuedBytes() == 0 && !rx.Line.Port->CharReady();
            idlePolls = idle ? idlePolls + 1 : 0;
            return finished || idlePolls >= 3;
        }));
        if (!finished) finished = rx.Protocol->NextStep();
    }

    // Steps until the receiver has sent n more bytes.
    std::string StepUntilReplies(size_t n) {
        std::string got;
        WaitUntil([&] {
            finished = finished || rx.Protocol->NextStep();
            got += Replies();
            return got.size() >= n;
        });
        return got;
    }

    void StartFile(uint32_t size) {
        EXPECT_EQ(StepUntilReplies(1), "C");
        Send(TelinkHeaderBlock({"a.pkt", "", 0x5A8F, 0x6000, size}, "ScriptSend"));
        EXPECT_EQ(StepUntilReplies(1), "\x06");
    }

    uint32_t savedTicks = TickCounter;
    TFts1Receiver rx;
    bool finished = false;
};

TEST_F(Fts1TimingTest, EarlyEotIsNakedOnlyWhenItComesLate) {
    StartFile(300);
    Send(DataBlock(1, std::string(128, 'x')));
    EXPECT_EQ(StepUntilReplies(1), "\x06");
    Send("\x04");
    StepUntilConsumed();
    EXPECT_EQ(rx.Protocol->ErrorCount, 0u) << "an EOT within 150 ms of the block";
    TickCounter += 3;
    Send("\x04");
    EXPECT_EQ(StepUntilReplies(1), "\x15");
    EXPECT_EQ(rx.Protocol->ErrorCount, 1u);
    EXPECT_FALSE(finished);
}

// A byte of a block is lost on the way: the rest waits in the reader until the time-out NAKs it.
// The resent block must be read from its own first byte, not as the tail of the broken one, even
// where it holds an SOH (its number here) that could be taken for the start of a block.
TEST_F(Fts1TimingTest, ABlockResentAfterALostByteIsReadAfresh) {
    StartFile(300);
    std::string block = DataBlock(1, std::string(128, '\x01'));
    Send(block.substr(0, block.size() - 1));
    StepUntilConsumed();
    EXPECT_EQ(Replies(), "");
    TickCounter += 201;
    EXPECT_EQ(StepUntilReplies(1), "\x15");
    Send(block);
    EXPECT_EQ(StepUntilReplies(1), "\x06") << "the resent block is taken whole";
    Send(DataBlock(2, std::string(128, 'y')));
    EXPECT_EQ(StepUntilReplies(1), "\x06");
    EXPECT_EQ(rx.Protocol->ErrorCount, 1u);
    EXPECT_FALSE(finished);
}

TEST_F(Fts1TimingTest, TwentyUnansweredCsFailThePass) {
    std::string sent;
    for (int i = 0; i < 50 && !finished; ++i) {
        finished = rx.Protocol->NextStep();
        sent += Replies();
        TickCounter += 61;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(RepliesAtLeast(sent, 20), std::string(20, 'C'));
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::FatalError);
}

TEST_F(Fts1TimingTest, TenNaksInARowFailThePass) {
    StartFile(300);
    std::string sent;
    for (int i = 0; i < 50 && !finished; ++i) {
        TickCounter += 201;
        finished = rx.Protocol->NextStep();
        sent += Replies();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(RepliesAtLeast(sent, 10), std::string(10, '\x15'));
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::FatalError);
    ASSERT_EQ(rx.Files.size(), 1u);
    EXPECT_EQ(rx.Files[0].second.Disposition, TReceiveDisposition::Unfinished);
}

TEST_F(Fts1TimingTest, DataBlockOneAsTheFirstBlockIsIncompatible) {
    EXPECT_EQ(StepUntilReplies(1), "C");
    Send(DataBlock(1, std::string(128, 'x')));
    StepUntilConsumed();
    EXPECT_TRUE(finished);
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::IncompatibleOptions);
}

TEST_F(Fts1TimingTest, EotWhileWaitingForAHeaderEndsTheBatch) {
    EXPECT_EQ(StepUntilReplies(1), "C");
    Send("\x04");
    StepUntilConsumed();
    EXPECT_TRUE(finished);
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Ok);
    EXPECT_TRUE(rx.Files.empty());
}

TEST_F(Fts1TimingTest, AbortRequestCancelsWithoutSendingAnything) {
    StartFile(300);
    rx.Protocol->AbortRequest = true;
    EXPECT_TRUE(rx.Protocol->NextStep());
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Aborted);
    EXPECT_EQ(Replies(), "");
}

} // namespace
