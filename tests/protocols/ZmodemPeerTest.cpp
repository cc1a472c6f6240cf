#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/ProtocolLoop.h"
#include "protocols/Zmodem.h"
#include "tests/support/ports/FdPort.h"
#include "tests/support/ports/ZmodemScriptedPeer.h"

namespace {

using namespace std::chrono_literals;
using zm::TFrame;
using zm::TFrameEnd;
using zm::THeader;

// ZModem on one end of a socket pair, stepped on a thread of its own the way the line thread
// steps it, with its files in memory; the scripted peer holds the other end.
class TZmodemOnALine {
public:
    TZmodemOnALine() : protocol_(CreateZmodem(*line_.Port, ZmodemBigBlocks)), Peer(line_.Peer.get()) {
        protocol_->LineSpeed = 115200;
    }
    ~TZmodemOnALine() {
        stop_ = true;
        if (runner_.joinable()) runner_.join();
    }
    TZmodemOnALine(const TZmodemOnALine&) = delete;
    TZmodemOnALine& operator=(const TZmodemOnALine&) = delete;

    void StartSending(const std::string& name, const std::string& data) {
        protocol_->Start(
            nullptr, nullptr,
            [this, name, data](TBaseProtocol& p) {
                if (given_++ > 0) return;
                auto stream = std::make_unique<TxMemoryStream>();
                (void)stream->Write(data.data(), data.size());
                stream->Seek(0, TSeekOrigin::Begin);
                p.TxBatch->Stream = std::move(stream);
                (void)p.TxBatch->SetFileName(name);
                p.TxBatch->Size = static_cast<uint32_t>(data.size());
            },
            [this](TBaseProtocol& p, TSendDisposition d) {
                sent_.push_back(d);
                p.TxBatch->Stream.reset();
            });
        Run();
    }

    void StartReceiving() {
        protocol_->Start(
            [](TBaseProtocol& p) {
                p.RxBatch->Stream = std::make_unique<TxMemoryStream>();
                return TAcceptAnswer::Accept;
            },
            [this](TBaseProtocol& p, TReceiveDisposition d) {
                received_.push_back(d);
                p.RxBatch->Stream.reset();
            },
            nullptr, nullptr);
        Run();
    }

    // Waits for the pass to end; false when it did not within the bound. What the protocol did
    // may be read only after it ended.
    bool WaitDone(std::chrono::seconds bound) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
        if (!done_) return false;
        runner_.join();
        return true;
    }
    [[nodiscard]] TProtocolResult Result() const { return protocol_->Result; }
    [[nodiscard]] const std::vector<TSendDisposition>& Sent() const { return sent_; }

private:
    void Run() {
        runner_ = std::thread([this] {
            RunProtocolPass(*protocol_, 50, [this] { return stop_.load(); });
            done_ = true;
        });
    }

    TSocketPairPort line_ = MakeSocketPairPort();
    std::unique_ptr<TZmodem> protocol_;
    std::vector<TSendDisposition> sent_;
    std::vector<TReceiveDisposition> received_;
    std::thread runner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    int given_ = 0;

public:
    TZmodemScriptedPeer Peer;
};

// The protocol's timers count the ticks of the main timer.
class ZmodemPeerTest : public ::testing::Test {
protected:
    void SetUp() override { StartTickThread(); }
    void TearDown() override { StopTickThread(); }
};

// A receiver that answers every data frame or every ZEOF with a ZRPOS for the start of the file
// takes nothing new: the sender gives up within its retry limit instead of resending for ever.
TEST_F(ZmodemPeerTest, ASenderGivesUpOnAReceiverThatAsksForTheSameDataForEver) {
    struct TCase {
        const char* What;
        TFrame AnsweredFrame;
    };
    for (const TCase c :
         {TCase{"after every ZEOF", TFrame::ZEOF}, TCase{"after every ZDATA", TFrame::ZDATA}}) {
        SCOPED_TRACE(c.What);
        TZmodemOnALine zm;
        zm.StartSending("same.bin", std::string(30000, 's'));
        ASSERT_TRUE(zm.Peer.WaitFor(TFrame::ZRQINIT, 10s));
        zm.Peer.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
        ASSERT_TRUE(zm.Peer.WaitFor(TFrame::ZFILE, 10s));
        int asked = 0;
        for (; asked < 100; ++asked) {
            zm.Peer.Hex(THeader::WithPosition(TFrame::ZRPOS, 0));
            if (!zm.Peer.WaitFor(c.AnsweredFrame, 10s)) break;
        }
        EXPECT_TRUE(zm.Peer.Cancelled()) << "after " << asked << " ZRPOS";
        EXPECT_LE(asked, 25);
        ASSERT_TRUE(zm.WaitDone(10s));
        EXPECT_EQ(zm.Result(), TProtocolResult::FatalError);
        EXPECT_EQ(zm.Sent(), std::vector<TSendDisposition>{TSendDisposition::Aborted});
    }
}

// A sender whose attention string is all pauses (0xDE, a second each) and whose data keeps coming
// at the wrong place: every error sends the attention, yet the pauses cost a few seconds in all,
// not half a minute each, and the receiver still gives up at its retry limit.
TEST_F(ZmodemPeerTest, AnAttentionStringOfPausesCostsAFewSecondsASession) {
    TZmodemOnALine zm;
    zm.StartReceiving();
    ASSERT_TRUE(zm.Peer.WaitFor(TFrame::ZRINIT, 10s));
    auto began = std::chrono::steady_clock::now();
    zm.Peer.Binary(THeader::WithPosition(TFrame::ZSINIT, 0));
    zm.Peer.Subpacket(std::string(31, '\xDE'), TFrameEnd::CrcW);
    ASSERT_TRUE(zm.Peer.WaitFor(TFrame::ZACK, 10s));
    zm.Peer.OfferFile("paused.bin", 1000);
    ASSERT_TRUE(zm.Peer.WaitFor(TFrame::ZRPOS, 10s));
    int errors = 0;
    for (; errors < 40 && !zm.Peer.Cancelled(); ++errors) {
        zm.Peer.Binary(THeader::WithPosition(TFrame::ZDATA, 500));
        zm.Peer.Subpacket(std::string(100, 'x'), TFrameEnd::CrcG);
        if (!zm.Peer.WaitFor(TFrame::ZRPOS, 10s)) break;
    }
    EXPECT_TRUE(zm.Peer.Cancelled()) << "after " << errors << " errors";
    ASSERT_TRUE(zm.WaitDone(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    EXPECT_EQ(zm.Result(), TProtocolResult::FatalError);
}

} // namespace
