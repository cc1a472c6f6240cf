#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "lines/NiagaraPort.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"
#include "tests/support/ports/NiagaraPeer.h"
#include "tests/support/ports/PortReads.h"

namespace {

bool LogHas(TNiagaraPort& port, const std::string& line) {
    TStringColl* log = port.LogMessages();
    for (int64_t i = 0; i < log->Count(); ++i)
        if (log->StringAt(i) == line) return true;
    return false;
}

// Our layer answers, the test plays the caller. The tick counter stands still unless a test
// moves it, so that the one-second timers run only when asked.
class NiagaraPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTicks_ = TickCounter;
        TickCounter = 1000;
        TSocketPairPort pair = MakeSocketPairPort();
        peerFd_ = std::move(pair.Peer);
        device_ = pair.Port.get();
        port_ = CreateNiagaraPort(std::move(pair.Port), false);
        peer_ = std::make_unique<TNiagaraPeer>(peerFd_.get(), true);
    }
    void TearDown() override {
        port_.reset();
        TickCounter = savedTicks_;
    }

    using TBlock = TNiagaraPeer::TBlock;

    // Pumps the layer until the peer has read a block that pred accepts; every block read on the
    // way is returned.
    template <typename Pred> std::vector<TBlock> PumpUntil(Pred pred) {
        std::vector<TBlock> seen;
        WaitUntil([&] {
            port_->Flush();
            peer_->Poll();
            bool hit = false;
            for (TBlock& b : peer_->TakeBlocks()) {
                hit = hit || pred(b);
                seen.push_back(std::move(b));
            }
            return hit;
        });
        return seen;
    }

    static std::vector<TBlock> WithData(const std::vector<TBlock>& blocks) {
        std::vector<TBlock> out;
        for (const TBlock& b : blocks)
            if (!b.Data.empty()) out.push_back(b);
        return out;
    }

    std::vector<TBlock> DataBlocks(size_t n) {
        std::vector<TBlock> got;
        PumpUntil([&](const TBlock& b) {
            if (!b.Data.empty()) got.push_back(b);
            return got.size() >= n;
        });
        return got;
    }

    std::string Read(size_t n) {
        std::string got;
        WaitUntil([&] {
            port_->Flush();
            uint8_t b;
            while (port_->CharReady() && port_->GetChar(b)) got.push_back(static_cast<char>(b));
            return got.size() >= n;
        });
        return got;
    }

    // Runs the layer until nothing is in flight: what the peer sent has been taken in, what the
    // layer wrote has reached the peer, and enough flushes have passed in that quiet for a waiting
    // acknowledgement to go out. The timers stand still meanwhile. Returns the blocks the peer
    // read. A window of fixed length proved nothing when a loaded machine left the port's
    // threads no turn in it.
    std::vector<TBlock> Settle() {
        int quietFlushes = 0;
        EXPECT_TRUE(WaitUntil([&] {
            port_->Flush();
            peer_->Poll();
            bool quiet = Unread(peerFd_.get()) == 0 && Unread(device_->Handle()) == 0 &&
                         device_->QueuedBytes() == 0 && device_->OutUsed() == 0;
            quietFlushes = quiet ? quietFlushes + 1 : 0;
            return quietFlushes > TNiagaraPort::AckWaitFlushes;
        })) << "the line never came to rest";
        return peer_->TakeBlocks();
    }

    static int Unread(int fd) {
        int n = 0;
        return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
    }

    uint32_t savedTicks_ = 0;
    plat::UniqueFd peerFd_;
    TFdPort* device_ = nullptr;
    std::unique_ptr<TNiagaraPort> port_;
    std::unique_ptr<TNiagaraPeer> peer_;
};

TEST_F(NiagaraPortTest, PreambleGoesBeforeEveryBlockUntilThePeerIsHeard) {
    // Nothing to send: the first block is an acknowledgement, preamble first and in the clear.
    auto first = PumpUntil([](const TBlock&) { return true; });
    EXPECT_EQ(peer_->Raw.substr(0, 9), "-PZT8AF6-");
    EXPECT_EQ(first[0].Data, "");
    EXPECT_EQ(first[0].Ack, 1);
    peer_->Raw.clear();
    port_->Write("abc", 3);
    EXPECT_EQ(DataBlocks(1)[0].Data, "abc");
    EXPECT_EQ(peer_->Raw.substr(0, 9), "-PZT8AF6-");

    peer_->SendBlock(2, 1, "hi");
    EXPECT_EQ(Read(2), "hi");
    EXPECT_TRUE(port_->BlockReceived());
    Settle();
    peer_->Raw.clear();
    port_->Write("def", 3);
    auto blocks = DataBlocks(1);
    EXPECT_EQ(blocks[0].Data, "def");
    EXPECT_EQ(blocks[0].Seq, 2);
    EXPECT_EQ(blocks[0].Ack, 2);
    EXPECT_EQ(peer_->Raw.find("-PZT8AF6-"), std::string::npos);
}

TEST_F(NiagaraPortTest, ReorderedAndRepeatedBlocksAreDeliveredInOrderOnce) {
    peer_->SendBlock(1, 3, "three");
    peer_->SendBlock(1, 1, "one");
    peer_->SendBlock(1, 1, "one");
    peer_->SendBlock(1, 2, "two");
    peer_->SendBlock(1, 2, "two");
    EXPECT_EQ(Read(11), "onetwothree");
    // The acknowledgement goes out by itself, carrying the next sequence wanted.
    PumpUntil([](const TBlock& b) { return b.Ack == 4 && b.Data.empty(); });
    EXPECT_TRUE(Settle().empty());
    EXPECT_FALSE(port_->CharReady());
    EXPECT_EQ(port_->ExpectedInput(), 4);
}

TEST_F(NiagaraPortTest, DamagedBlockWithALaterOneWaitingIsAskedForAgain) {
    for (uint8_t s = 1; s <= 4; ++s) peer_->SendBlock(1, s, "b" + std::to_string(s));
    std::string damaged = peer_->Block(1, 5, "b5");
    damaged[9] = static_cast<char>(damaged[9] ^ 0x10);
    peer_->Send(damaged);
    peer_->SendBlock(1, 6, "b6");
    EXPECT_EQ(Read(8), "b1b2b3b4");
    auto blocks = PumpUntil([](const TBlock& b) { return b.Ack == (5 | NiagaraResendBit); });
    auto later = Settle();
    blocks.insert(blocks.end(), later.begin(), later.end());
    EXPECT_TRUE(LogHas(*port_, "Block data CRC error, seq byte = 05??"));
    // Asked once only.
    size_t asks = 0;
    for (const TBlock& b : blocks) asks += (b.Ack & NiagaraResendBit) != 0;
    EXPECT_EQ(asks, 1u);
    peer_->SendBlock(1, 5, "b5");
    EXPECT_EQ(Read(4), "b5b6");
    PumpUntil([](const TBlock& b) { return b.Ack == 7; });
}

TEST_F(NiagaraPortTest, ResendRequestResendsTheNamedBlockOnly) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    const std::string data = NiagaraTestBytes(5 * 255, 7);
    ASSERT_EQ(port_->Write(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    auto sent = DataBlocks(5);
    ASSERT_EQ(sent.size(), 5u);
    for (uint8_t i = 0; i < 5; ++i) EXPECT_EQ(sent[i].Seq, i + 1);
    Settle();

    // The peer has 1 and 2, 3 came damaged while 4 waits.
    peer_->SendBlock(3 | NiagaraResendBit, 0, "");
    auto again = DataBlocks(1);
    auto more = WithData(Settle());
    again.insert(again.end(), more.begin(), more.end());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Seq, 3);
    EXPECT_EQ(again[0].Data, data.substr(2 * 255, 255));
    EXPECT_TRUE(LogHas(*port_, "Resending block data, seq byte = 03"));
    EXPECT_EQ(port_->QueuedBlocks(), 3u);
    peer_->SendBlock(6, 0, "");
    EXPECT_TRUE(WaitUntil([&] {
        port_->Flush();
        return port_->QueuedBlocks() == 0;
    }));
    EXPECT_EQ(port_->OutUsed(), 0);
}

TEST_F(NiagaraPortTest, AcknowledgementWaitsForADataBlockToCarryItAndGoesAloneWhenNoneComes) {
    // The first pump writes a keep-alive; the resend timer keeps the line quiet after it.
    PumpUntil([](const TBlock&) { return true; });
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    // The session answers within the flushes the acknowledgement waits (the one that took the
    // block in is the first): its block carries it.
    for (int flushes = 2; flushes < TNiagaraPort::AckWaitFlushes; ++flushes) port_->Flush();
    const std::string data = NiagaraTestBytes(255, 3);
    port_->Write(data.data(), static_cast<int32_t>(data.size()));
    auto blocks = PumpUntil([](const TBlock& b) { return !b.Data.empty(); });
    auto more = Settle();
    blocks.insert(blocks.end(), more.begin(), more.end());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Ack, 2);
    EXPECT_EQ(blocks[0].Data, data);

    // With nothing to send, it goes alone.
    peer_->SendBlock(2, 2, "y");
    EXPECT_EQ(Read(1), "y");
    EXPECT_TRUE(peer_->TakeBlocks().empty());
    blocks = PumpUntil([](const TBlock&) { return true; });
    more = Settle();
    blocks.insert(blocks.end(), more.begin(), more.end());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Ack, 3);
    EXPECT_EQ(blocks[0].Data, "");
}

TEST_F(NiagaraPortTest, TheRestOfAPieceWaitsForTheNextWhileBlocksAreOut) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    const std::string data = NiagaraTestBytes(520, 4);
    port_->Write(data.data(), 300);
    EXPECT_EQ(DataBlocks(1)[0].Data, data.substr(0, 255));
    // 45 bytes would make a short block while block 1 is still out: they wait.
    EXPECT_TRUE(WithData(Settle()).empty());
    EXPECT_EQ(port_->QueuedBytes(), 45u);
    port_->Write(data.data() + 300, 210);
    EXPECT_EQ(DataBlocks(1)[0].Data, data.substr(45 + 210, 255));
    port_->Write(data.data() + 510, 10);
    EXPECT_TRUE(WithData(Settle()).empty());
    // Everything out is acknowledged: the rest goes alone at the next flush.
    peer_->SendBlock(3, 2, "y");
    auto last = DataBlocks(1);
    EXPECT_EQ(last[0].Seq, 3);
    EXPECT_EQ(last[0].Data, data.substr(510));
}

TEST_F(NiagaraPortTest, BlocksOutForAcknowledgementCountLittleInTheOutputUsed) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    const std::string data = NiagaraTestBytes(40 * 255, 8);
    port_->Write(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(DataBlocks(30).size(), 30u);
    EXPECT_EQ(port_->OutUsed(), 30 + 10 * 255);
    peer_->SendBlock(31, 2, "y");
    EXPECT_EQ(DataBlocks(10).size(), 10u);
    EXPECT_EQ(port_->OutUsed(), 10);
    peer_->SendBlock(41, 3, "z");
    EXPECT_TRUE(WaitUntil([&] {
        port_->Flush();
        return port_->OutUsed() == 0;
    }));
}

TEST_F(NiagaraPortTest, IdleLineGetsOneKeepAliveASecond) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    PumpUntil([](const TBlock& b) { return b.Ack == 2; });
    for (int second = 0; second < 3; ++second) {
        EXPECT_TRUE(Settle().empty()) << second;
        TickCounter += 21;
        auto blocks = PumpUntil([](const TBlock&) { return true; });
        auto more = Settle();
        blocks.insert(blocks.end(), more.begin(), more.end());
        ASSERT_EQ(blocks.size(), 1u) << second;
        EXPECT_EQ(blocks[0].Data, "");
        EXPECT_EQ(blocks[0].Seq, 0);
        EXPECT_EQ(blocks[0].Ack, 2);
    }
}

TEST_F(NiagaraPortTest, UnacknowledgedOldestBlockIsResentWhenTheLineFallsSilent) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    port_->Write("lost", 4);
    EXPECT_EQ(DataBlocks(1)[0].Data, "lost");
    EXPECT_TRUE(WithData(Settle()).empty());
    TickCounter += 21;
    auto blocks = DataBlocks(1);
    EXPECT_EQ(blocks[0].Seq, 1);
    EXPECT_EQ(blocks[0].Data, "lost");
}

TEST_F(NiagaraPortTest, EqualAcksResendTheFirstThreeBlocksOnceThePeerHasHadTimeForThem) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    const std::string data = NiagaraTestBytes(5 * 255, 9);
    port_->Write(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(DataBlocks(5).size(), 5u);
    // A peer that writes several blocks at once repeats its ack: no sign of a loss yet.
    for (uint8_t s = 2; s <= 5; ++s) peer_->SendBlock(1, s, "y");
    EXPECT_EQ(Read(4), "yyyy");
    EXPECT_TRUE(WithData(Settle()).empty());
    // A second later block 1 has still not arrived: the next equal ack says so.
    TickCounter += TNiagaraPort::ResendTicks;
    const std::string block = peer_->Block(1, 6, "y");
    peer_->Send(block);
    ASSERT_TRUE(WaitUntil([&] { return device_->QueuedBytes() >= static_cast<int32_t>(block.size()); }));
    std::vector<uint8_t> resent;
    for (const TBlock& b : DataBlocks(3)) resent.push_back(b.Seq);
    for (const TBlock& b : WithData(Settle())) resent.push_back(b.Seq);
    EXPECT_EQ(resent, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(NiagaraPortTest, AcksOutsideTheQueueAcknowledgeNothing) {
    peer_->SendBlock(1, 1, "x");
    EXPECT_EQ(Read(1), "x");
    const std::string data = NiagaraTestBytes(40 * 255, 5);
    ASSERT_EQ(port_->Write(data.data(), static_cast<int32_t>(data.size())),
              static_cast<int32_t>(data.size()));
    ASSERT_EQ(DataBlocks(30).back().Seq, 30);
    peer_->SendBlock(6, 0, "");
    ASSERT_EQ(DataBlocks(5).back().Seq, 35);
    EXPECT_TRUE(WithData(Settle()).empty());
    ASSERT_EQ(port_->QueuedBlocks(), 30u);

    // Blocks 6 to 35 are queued. An ack that a line held back behind newer ones (1 lies more
    // than 31 behind the newest), or one past the newest, says nothing about them.
    for (uint8_t ack : {uint8_t{1}, uint8_t{3}, uint8_t{1 | NiagaraResendBit}, uint8_t{37}, uint8_t{100}}) {
        peer_->SendBlock(ack, 0, "");
        EXPECT_TRUE(WithData(Settle()).empty()) << int{ack};
        EXPECT_EQ(port_->QueuedBlocks(), 30u) << int{ack};
    }
    peer_->SendBlock(36, 0, "");
    auto rest = DataBlocks(5);
    EXPECT_EQ(rest.front().Seq, 36);
    EXPECT_EQ(rest.back().Seq, 40);
    EXPECT_EQ(rest.back().Data, data.substr(39 * 255));
    peer_->SendBlock(41, 0, "");
    EXPECT_TRUE(WaitUntil([&] {
        port_->Flush();
        return port_->OutUsed() == 0;
    }));
}

TEST_F(NiagaraPortTest, FortyDistinctFutureBlocksNeitherFailNorStopTheLink) {
    for (int s = 2; s <= 41; ++s)
        peer_->SendBlock(1, static_cast<uint8_t>(s), std::string(1, static_cast<char>(s)));
    EXPECT_NO_THROW(Settle());
    EXPECT_FALSE(port_->CharReady());
    peer_->SendBlock(1, 1, std::string(1, '\x01'));
    std::string got = Read(31);
    ASSERT_EQ(got.size(), 31u);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<char>(i + 1));
    // Those past the slots were never taken: sent again, they arrive.
    for (int s = 32; s <= 41; ++s)
        peer_->SendBlock(1, static_cast<uint8_t>(s), std::string(1, static_cast<char>(s)));
    got = Read(10);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), static_cast<char>(32));
    EXPECT_EQ(got.back(), static_cast<char>(41));
    EXPECT_EQ(port_->ExpectedInput(), 42);
}

TEST_F(NiagaraPortTest, OutputQueueOverflowIsALineErrorNotAFailure) {
    // The peer never acknowledges: 30 blocks stay queued and the byte queue fills behind them.
    const std::string chunk(4096, 'q');
    int32_t accepted = 0;
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) {
        int32_t n = 0;
        EXPECT_NO_THROW(n = port_->Write(chunk.data(), static_cast<int32_t>(chunk.size())));
        refused = n == 0;
        accepted += n;
    }
    EXPECT_TRUE(refused);
    EXPECT_GT(accepted, cNiagaraOutQueueSize);
    EXPECT_EQ(port_->QueuedBlocks(), TNiagaraPort::MaxOutBlocks);
    const size_t room = cNiagaraOutQueueSize - port_->QueuedBytes();
    EXPECT_LT(room, chunk.size());
    EXPECT_TRUE(port_->LineLost());
    EXPECT_FALSE(port_->DCD());
    EXPECT_NE(ComErrorMask(*port_) & CE_TXFULL, 0u);
    EXPECT_TRUE(LogHas(*port_, "TNiagaraPort.Write Requested=4096 Writen=" + std::to_string(room)));
    EXPECT_NO_THROW(port_->PutChar('p'));
}

TEST(NiagaraFreeTest, FreeingTheLayerGivesTheDevicePortBack) {
    TSocketPairPort pair = MakeSocketPairPort();
    TFdPort* device = pair.Port.get();
    std::unique_ptr<TPort> port = CreateNiagaraPort(std::move(pair.Port), true);
    port->SetCarrier(true);
    EXPECT_TRUE(device->Carrier());
    FreeNiagaraPort(port);
    EXPECT_EQ(port.get(), device);
    FreeNiagaraPort(port);
    EXPECT_EQ(port.get(), device);
    EXPECT_EQ(port->LogMessages(), nullptr);
}

} // namespace
