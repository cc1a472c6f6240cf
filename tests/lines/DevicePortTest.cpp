/*
 * Runs a device port over a socket pair: the test plays the remote end on one socket while the
 * port's workers move bytes between the other socket and its buffers. What the peer sends is read
 * back through the port, and what is written to the port is read back from the peer. ReleaseDevice
 * parks the workers so that buffer counts can be checked exactly, and ReacquireDevice sets them
 * going again. Results that depend on a running worker are awaited with WaitUntil. The lamp tests
 * put a recording dispatcher around the port's lifetime to count the posted messages.
 */
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <string>
#include <vector>

#include "core/base/MessageIds.h"
#include "core/threads/Thread.h"
#include "core/threads/Ticks.h"
#include "lines/PortsColl.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"
#include "tests/support/ports/PortReads.h"

namespace {

// Steps by 7, which is odd, so all 256 byte values come up before the sequence repeats; seed 3
// gives 3, 10, 17. Different seeds tell blocks apart, so lost or swapped bytes show up in a
// comparison.
std::string Pattern(size_t n, uint8_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return s;
}

// A send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into a
// failed assertion instead of a SIGPIPE that ends the program. That assertion leaves only this
// helper; the calling test runs on.
void SendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// Asked on the sending socket: zero means the other end has read everything sent so far.
int UnreadBySocket(int fd) {
    int n = 0;
    ::ioctl(fd, SIOCOUTQ, &n);
    return n;
}

class DevicePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        pair_ = MakeSocketPairPort();
        port_ = pair_.Port.get();
        peer_ = pair_.Peer.get();
    }

    // Owns both ends. port_ and peer_ only borrow from it and must not be used once their end has
    // been reset.
    TSocketPairPort pair_;
    TFdPort* port_ = nullptr;
    int peer_ = -1;
};

TEST_F(DevicePortTest, PutCharFlushesItselfAtTheSizeOfItsBuffer) {
    // Parked workers keep the output buffer as the session left it.
    port_->ReleaseDevice();
    std::string bytes = Pattern(TDevicePort::PutCharBufSize, 3);
    // Stops one byte short of a full buffer. These bytes are not yet counted by OutUsed; the next
    // PutChar moves them all to the output at once.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) port_->PutChar(static_cast<uint8_t>(bytes[i]));
    EXPECT_EQ(port_->OutUsed(), 0);
    port_->PutChar(static_cast<uint8_t>(bytes.back()));
    EXPECT_EQ(port_->OutUsed(), TDevicePort::PutCharBufSize);
    // A Write keeps the order of the PutChar bytes before it.
    port_->PutChar('x');
    port_->Write("yz", 2);
    port_->ReacquireDevice();
    EXPECT_EQ(ReadExactly(peer_, bytes.size() + 3), bytes + "xyz");
}

TEST_F(DevicePortTest, OutputPastTheLimitIsALineErrorOfTheSession) {
    THandle carrierEvent = CreateEvt(false);
    port_->SetCarrierEvent(&carrierEvent);
    port_->ReleaseDevice();
    // Leaves room for exactly 100 bytes, so the 101 that follow are one too many: 32668 + 101 =
    // 32769 against 32768.
    std::string first = Pattern(TDevicePort::PortOutBufSize - 100, 1);
    ASSERT_EQ(port_->Write(first.data(), static_cast<int32_t>(first.size())),
              static_cast<int32_t>(first.size()));
    EXPECT_TRUE(port_->DCD());

    std::string refused = Pattern(101, 2);
    // A block is refused whole, even though 100 of its bytes would fit. The refusal also drops DCD
    // and sets the carrier event, which is how the session learns of it.
    EXPECT_EQ(port_->Write(refused.data(), 101), 0);
    EXPECT_EQ(port_->OutUsed(), static_cast<int32_t>(first.size()));
    EXPECT_EQ(GetErrorMsg(), "Port Output Buffer Overflow (PortOutBufSize=32768, SzWrite=32668)");
    EXPECT_EQ(ComErrorMask(*port_), CE_TXFULL);
    EXPECT_FALSE(port_->DCD());
    EXPECT_EQ(WaitEvt(carrierEvent, 0), WAIT_OBJECT_0);

    // The program goes on: what was taken still goes out, whole and in order.
    port_->ReacquireDevice();
    EXPECT_EQ(ReadExactly(peer_, first.size()), first);
    CloseAndZero(carrierEvent);
}

TEST_F(DevicePortTest, OversizedBlockChangesNothingOnAPortWithoutASession) {
    // With the carrier set to false first, the refused block still raises CE_TXFULL but leaves DCD
    // up, unlike in the test above.
    port_->SetCarrier(false);
    port_->ReleaseDevice();
    std::string big = Pattern(40000, 5);
    EXPECT_EQ(port_->Write(big.data(), static_cast<int32_t>(big.size())), 0);
    EXPECT_EQ(port_->OutUsed(), 0);
    EXPECT_EQ(ComErrorMask(*port_), CE_TXFULL);
    EXPECT_TRUE(port_->DCD());
    port_->ReacquireDevice();
}

TEST_F(DevicePortTest, HeldBytesComeBeforeAnyDeviceInput) {
    SendAll(peer_, "ABC");
    // ABC must already be queued when the hold is pushed; otherwise the test would not show held
    // bytes overtaking input that came earlier.
    ASSERT_TRUE(WaitUntil([&] { return port_->CharReady(); }));
    port_->PushHold("xy");
    port_->PushHold("");
    EXPECT_EQ(TakeChars(*port_, 5), "xyABC");

    port_->PushHold("z");
    EXPECT_TRUE(port_->CharReady());
    SendAll(peer_, "D");
    EXPECT_EQ(TakeChars(*port_, 2), "zD");
    // Purging is accepted and leaves queued input alone.
    SendAll(peer_, "E");
    ASSERT_TRUE(WaitUntil([&] { return port_->CharReady(); }));
    port_->PurgePort(3);
    EXPECT_EQ(TakeChars(*port_, 1), "E");
}

TEST_F(DevicePortTest, BlocksAreTakenInTheOrderOfSingleCharacters) {
    std::string sent = Pattern(6000, 3);
    SendAll(peer_, sent);
    port_->PushHold("hold");
    std::string got;
    uint8_t block[1500];
    ASSERT_TRUE(WaitUntil([&] {
        // GetBlock does not wait: it returns what is there, possibly 0, so it is polled until the
        // 4 held and 6000 sent bytes are in.
        int32_t n = port_->GetBlock(block, static_cast<int32_t>(sizeof block));
        got.append(reinterpret_cast<const char*>(block), static_cast<size_t>(n));
        return got.size() >= sent.size() + 4;
    }));
    EXPECT_EQ(got, "hold" + sent);
    EXPECT_EQ(port_->GetBlock(block, 10), 0);
    EXPECT_FALSE(port_->CharReady());
}

TEST_F(DevicePortTest, BlockThatDoesNotFitWaitsWholeForAnEmptyQueue) {
    // The first block leaves less room in the queue than the second needs.
    const int32_t firstSize = TDevicePort::InBufSize - 96;
    std::string first = Pattern(static_cast<size_t>(firstSize), 9);
    SendAll(peer_, first);
    ASSERT_TRUE(WaitUntil([&] { return port_->QueuedBytes() == firstSize; }));
    // 200 bytes against the 96 still free in the queue.
    SendAll(peer_, Pattern(200, 11));
    // The input thread has read the block and holds it back rather than split it.
    ASSERT_TRUE(WaitUntil([&] { return UnreadBySocket(peer_) == 0; }));
    EXPECT_EQ(port_->QueuedBytes(), firstSize);
    EXPECT_EQ(WaitEvt(port_->InputEvent(), 0), WAIT_OBJECT_0);

    EXPECT_EQ(TakeChars(*port_, static_cast<size_t>(firstSize)), first);
    EXPECT_EQ(TakeChars(*port_, 200), Pattern(200, 11));
    EXPECT_FALSE(port_->CharReady());
    // The input event is set while bytes are queued and is clear again once the last one has been
    // taken.
    EXPECT_EQ(WaitEvt(port_->InputEvent(), 0), WAIT_TIMEOUT);
}

TEST_F(DevicePortTest, ClosesWithEveryWorkerBlocked) {
    // Input: one block queued, one held back; output: a peer that reads nothing.
    const int32_t queued = TDevicePort::InBufSize - 96;
    SendAll(peer_, Pattern(static_cast<size_t>(queued), 1));
    ASSERT_TRUE(WaitUntil([&] { return port_->QueuedBytes() == queued; }));
    SendAll(peer_, Pattern(500, 2));
    // A small send buffer keeps the socket from swallowing all 32000 bytes, so the output worker
    // stays blocked on a peer that never reads.
    int small = 4096;
    ::setsockopt(port_->Handle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string chunk = Pattern(8000, 3);
    // Four blocks make 32000 bytes, just under the limit of 32768, so each is accepted even if
    // nothing has gone out yet.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(port_->Write(chunk.data(), 8000), 8000);
    // Only gives the output worker time to start sending; the result does not matter, as the next
    // line checks that output is left over.
    WaitUntil([&] { return port_->OutUsed() < 32000; }, std::chrono::seconds(2));
    EXPECT_GT(port_->OutUsed(), 0);
    // The point of the test: the destructor has to return although the workers are blocked. A
    // failure shows as a hang.
    pair_.Port.reset();
    SUCCEED();
}

TEST_F(DevicePortTest, HangUpDropsCarrierAndTheLineGoesOn) {
    pair_.Peer.reset();
    ASSERT_TRUE(WaitUntil([&] { return !port_->DCD(); }));
    EXPECT_EQ(port_->Lamps() & LampDCD, 0u);
    // Output written after the hang-up must still drain from the buffer instead of piling up with
    // nobody to read it.
    port_->Write("late", 4);
    EXPECT_TRUE(WaitUntil([&] { return port_->OutUsed() == 0; }));
}

class LampsTest : public DevicePortTest {
protected:
    void SetUp() override {
        // The dispatcher and the port collection come before the port, so its first lamp change
        // has somewhere to go. TakeLampsUpdate clears an update left pending earlier, which would
        // keep the next change from posting.
        dispatcher_ = std::make_unique<TRecordingDispatcher>();
        CreatePortsColl();
        TakeLampsUpdate();
        DevicePortTest::SetUp();
    }
    void TearDown() override {
        // The port goes first, while the collection and the dispatcher its workers may still use
        // exist; left to the fixture's destructor, it would go last.
        pair_.Port.reset();
        FreePortsColl();
        dispatcher_.reset();
    }
    int LampMessages() { return dispatcher_->Sink->Count(WM_UPDATE_LAMPS); }

    std::unique_ptr<TRecordingDispatcher> dispatcher_;
};

TEST_F(LampsTest, ChangesWhileAMessageIsQueuedPostNothingMore) {
    port_->SetModemLines(false, true, true, false);
    // The message is recorded but not taken, so the update stays pending and the three changes
    // below add no message.
    ASSERT_TRUE(WaitUntil([&] { return LampMessages() == 1; }));
    port_->SetModemLines(true, true, true, false);
    port_->SetModemLines(true, false, true, true);
    port_->SetModemLines(true, false, false, true);
    EXPECT_EQ(port_->Lamps(), LampCTS | LampRING);
    EXPECT_TRUE(LampsUpdatePending());

    // The dispatcher takes the message: the next change posts again, once.
    TakeLampsUpdate();
    port_->SetModemLines(false, false, false, false);
    // Waits for at least two, so that a surplus message fails the exact count below.
    ASSERT_TRUE(WaitUntil([&] { return LampMessages() >= 2; }));
    EXPECT_EQ(LampMessages(), 2);
}

TEST_F(LampsTest, CarrierEventFollowsDcdOnly) {
    THandle carrierEvent = CreateEvt(false);
    port_->SetCarrierEvent(&carrierEvent);
    // The third argument is the carrier. It stays up here while the others change, so no event
    // comes; the next call changes it alone.
    port_->SetModemLines(false, false, true, true);
    EXPECT_EQ(WaitEvt(carrierEvent, 0), WAIT_TIMEOUT);
    port_->SetModemLines(false, false, false, true);
    EXPECT_EQ(WaitEvt(carrierEvent, 0), WAIT_OBJECT_0);
    // Detached before the handle is closed, so that the port cannot signal a closed event.
    port_->SetCarrierEvent(nullptr);
    CloseAndZero(carrierEvent);
}

TEST_F(LampsTest, ActivityLampsLightAndFade) {
    // The lamps need the running ticks to fade.
    StartTickThread();
    // Twice: a lamp that has faded lights and fades again.
    for (int round = 0; round < 2; ++round) {
        SendAll(peer_, "ping");
        EXPECT_TRUE(WaitUntil([&] { return (port_->Lamps() & LampRX) != 0; }));
        EXPECT_EQ(TakeChars(*port_, 4), "ping");
        port_->Write("pong", 4);
        EXPECT_EQ(ReadExactly(peer_, 4), "pong");
        EXPECT_TRUE(WaitUntil([&] { return (port_->Lamps() & (LampRX | LampTX)) == 0; }));
    }
    StopTickThread();
}

} // namespace
