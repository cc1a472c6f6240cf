#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/threads/Ticks.h"
#include "lines/SockHandle.h"
#include "lines/SockPort.h"
#include "tests/support/ByteString.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PortReads.h"

namespace {

// A port on the accepted end of a loopback connection; the test holds the calling end.
struct TSockPair {
    std::unique_ptr<TSockPort> Port;
    plat::UniqueFd Peer;
};

TSockPair MakeSockPair(uint8_t core) {
    TLoopbackListener listener;
    TSockPair pair;
    pair.Peer = ConnectLoopback(listener.Port());
    pair.Port = CreateSockPort(listener.Accept(), core, listener.Port());
    return pair;
}

class SockPortTest : public ::testing::Test {
protected:
    void SetUp() override { StartTickThread(); }
    void TearDown() override {
        StopTickThread();
        EXPECT_EQ(SocksAlloc, 0);
    }
};

TEST_F(SockPortTest, RawPortCarriesBytesBothWaysAndKnowsItsPeer) {
    TSockPair s = MakeSockPair(CoreRawEmsi);
    EXPECT_EQ(s.Port->RemoteAddr(), "127.0.0.1");
    EXPECT_TRUE(s.Port->Carrier());
    EXPECT_TRUE(s.Port->DCD());
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    ASSERT_TRUE(SendAllBytes(s.Peer.get(), all));
    EXPECT_EQ(TakeChars(*s.Port, all.size()), all);
    s.Port->Write(all.data(), static_cast<int32_t>(all.size()));
    EXPECT_EQ(ReadExactly(s.Peer.get(), all.size()), all);
}

TEST_F(SockPortTest, TelnetPortOffersItsOptionsAndFiltersBothWays) {
    TSockPair s = MakeSockPair(CoreTelnet);
    EXPECT_EQ(ReadExactly(s.Peer.get(), TelnetOfferBytes.size()), std::string(TelnetOfferBytes));
    ASSERT_TRUE(SendAllBytes(s.Peer.get(), Bytes({'a', 255, 255, 'b', 255, 251, 24, 'c', 255, 241, 'd'})));
    EXPECT_EQ(TakeChars(*s.Port, 4), Bytes({'a', 255, 'b', 'c'}));
    EXPECT_EQ(ReadExactly(s.Peer.get(), 3), Bytes({255, 254, 24}));
    EXPECT_EQ(TakeChars(*s.Port, 1), "d");
    const std::string out = Bytes({1, 255, 2, 255, 255});
    s.Port->Write(out.data(), static_cast<int32_t>(out.size()));
    EXPECT_EQ(ReadExactly(s.Peer.get(), 8), Bytes({1, 255, 255, 2, 255, 255, 255, 255}));
}

TEST_F(SockPortTest, PeerHangupDropsCarrierDetect) {
    TSockPair s = MakeSockPair(CoreBinkp);
    s.Peer.reset();
    EXPECT_TRUE(WaitUntil([&] { return !s.Port->DCD(); }));
}

TEST_F(SockPortTest, PeerResetDuringASendDoesNotKillTheProgram) {
    TSockPair s = MakeSockPair(CoreBinkp);
    // An abortive close: the peer answers the next segment with a reset.
    linger hard{1, 0};
    ::setsockopt(s.Peer.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    s.Peer.reset();
    const std::string block(16384, 'x');
    for (int i = 0; i < 64 && s.Port->DCD(); ++i) {
        s.Port->Write(block.data(), static_cast<int32_t>(block.size()));
        WaitUntil([&] { return s.Port->OutUsed() == 0 || !s.Port->DCD(); }, std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(WaitUntil([&] { return !s.Port->DCD(); }));
    s.Port->LockComErrors();
    const bool logged = s.Port->ComErrors()->Count() > 0;
    s.Port->UnlockComErrors();
    EXPECT_TRUE(logged);
}

TEST_F(SockPortTest, BatchOfWritesLeavesWholeWhenTheOutermostBatchEnds) {
    TSockPair s = MakeSockPair(CoreBinkp);
    std::string all;
    for (int i = 0; i < 20000; ++i) all.push_back(static_cast<char>(i * 7));
    s.Port->BeginOutputBatch();
    {
        TOutputBatch inner(*s.Port);
        for (size_t at = 0; at < all.size(); at += 1000)
            ASSERT_EQ(s.Port->Write(all.data() + at, 1000), 1000);
    }
    // The output thread takes nothing of a batch while it is written.
    EXPECT_EQ(s.Port->OutUsed(), static_cast<int32_t>(all.size()));
    EXPECT_EQ(WaitEvt(s.Port->OutEmptyEvent(), 0), WAIT_TIMEOUT);
    s.Port->EndOutputBatch();
    EXPECT_EQ(ReadExactly(s.Peer.get(), all.size()), all);
    EXPECT_TRUE(WaitUntil([&] { return s.Port->OutUsed() == 0; }));
    EXPECT_EQ(WaitEvt(s.Port->OutEmptyEvent(), 0), WAIT_OBJECT_0);
}

// Output goes to the socket from the writing thread while the output thread has nothing on its
// way, and through that thread while a socket that the peer does not read holds it up: the bytes
// keep their order across both ways.
TEST_F(SockPortTest, OutputKeepsItsOrderWhetherSentAtOnceOrByTheOutputThread) {
    TSockPair s = MakeSockPair(CoreBinkp);
    const int smallest = 1;
    ASSERT_EQ(::setsockopt(s.Port->Handle(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest), 0);
    // More than the peer's receive buffer takes while it does not read.
    std::string all;
    for (int i = 0; i < 2000000; ++i) all.push_back(static_cast<char>(i * 13 + i / 251));
    std::string got;
    std::thread reader([&] {
        // The peer reads only once much is waiting, then all of it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        got = ReadExactly(s.Peer.get(), all.size());
    });
    for (size_t at = 0; at < all.size();) {
        ASSERT_TRUE(WaitUntil([&] { return s.Port->OutUsed() <= TDevicePort::PortOutBufSize - 3000; }));
        TOutputBatch batch(*s.Port);
        for (int piece = 0; piece < 3 && at < all.size(); ++piece, at += 1000)
            ASSERT_EQ(s.Port->Write(all.data() + at, 1000), 1000);
    }
    reader.join();
    EXPECT_TRUE(got == all) << "the bytes arrived out of order or incomplete";
}

TEST_F(SockPortTest, ReleasedPortLeavesTheBytesToTheDoor) {
    TSockPair s = MakeSockPair(CoreRawEmsi);
    ASSERT_TRUE(SendAllBytes(s.Peer.get(), "before"));
    EXPECT_EQ(TakeChars(*s.Port, 6), "before");
    s.Port->ReleaseDevice();
    ASSERT_TRUE(SendAllBytes(s.Peer.get(), "door"));
    // The door reads the socket itself.
    EXPECT_EQ(ReadExactly(s.Port->Handle(), 4), "door");
    s.Port->ReacquireDevice();
    ASSERT_TRUE(SendAllBytes(s.Peer.get(), "after"));
    EXPECT_EQ(TakeChars(*s.Port, 5), "after");
}

} // namespace
