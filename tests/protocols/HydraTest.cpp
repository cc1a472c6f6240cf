/*
 * Runs Hydra sessions from the test's own thread, either two sides against each other or one side
 * against packets the test writes itself. A protocol advances only when the test steps it, so
 * waits are bounded loops of steps, and time passes only where TickCounter is changed. The
 * scripted peer waits for START, sends INIT and waits for INITACK; to receive a file it must also
 * acknowledge the side's own INIT.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <linux/sockios.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/io/MemStreams.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Ticks.h"
#include "lines/DescriptorPort.h"
#include "platform/UniqueFd.h"
#include "protocols/Hydra.h"
#include "tests/protocols/HydraSide.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

using hydra::TPacketType;
using namespace std::string_literals;

std::string HydraPattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // 7 * i repeats every 256 bytes; i / 251 breaks that, so data written at a wrong offset shows.
    // With seed 1, byte 0 is 1 and byte 256 is 1792 + 1 + 1, which is 2.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

// The tick counter stands still unless a test moves it: no timer runs out by itself.
class HydraTest : public ::testing::Test {
protected:
    void SetUp() override { TickCounter = 1000; }
    void TearDown() override { TickCounter = savedTicks_; }

    static std::pair<plat::UniqueFd, plat::UniqueFd> SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        return {plat::UniqueFd(fds[0]), plat::UniqueFd(fds[1])};
    }

    void MakePair(uint8_t optionA = 0, uint8_t optionB = 0) {
        auto [a, b] = SocketPair();
        A = std::make_unique<THydraSide>(std::move(a), optionA);
        B = std::make_unique<THydraSide>(std::move(b), optionB);
        A->Protocol->Originator = true;
    }

    bool RunBoth(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return WaitUntil(
            [&] {
                // Two variables, because A->Step() && B->Step() would leave B unstepped while A is
                // still running.
                bool a = A->Step();
                bool b = B->Step();
                return a && b;
            },
            bound);
    }

    std::unique_ptr<THydraSide> A;
    std::unique_ptr<THydraSide> B;

private:
    // Read when the fixture is constructed, before SetUp sets the counter, so TearDown can put the
    // old value back.
    uint32_t savedTicks_ = TickCounter;
};

// A peer played by the test on the other end of a socket.
class HydraPeerTest : public HydraTest {
protected:
    void SetUp() override {
        HydraTest::SetUp();
        Rebuild(0);
    }

    // A new side on a new socket; sendBuffer > 0 makes the side's socket buffer that small.
    void Rebuild(uint8_t option, int sendBuffer = 0) {
        Side.reset();
        auto [ours, theirs] = SocketPair();
        if (sendBuffer > 0) {
            ::setsockopt(ours.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
            ::setsockopt(theirs.get(), SOL_SOCKET, SO_RCVBUF, &sendBuffer, sizeof sendBuffer);
        }
        Peer = std::move(theirs);
        Side = std::make_unique<THydraSide>(std::move(ours), option);
    }

    // The options pick the format and CRC and must match what the side expects: 0 for the
    // handshake packets, OptC32 once the options are agreed.
    void Send(TPacketType type, const std::vector<uint8_t>& data, uint8_t options = 0) {
        std::vector<uint8_t> line;
        uint8_t last = 0;
        hydra::EncodePacket(type, data, options, last, line);
        Raw(line);
    }

    void Raw(const std::vector<uint8_t>& line) {
        size_t done = 0;
        // A full socket makes send fail, and only the side can empty it; stepping it in this same
        // thread keeps the loop from hanging. A partial send goes on from done.
        while (done < line.size()) {
            ssize_t n =
                ::send(Peer.get(), line.data() + done, line.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                done += static_cast<size_t>(n);
            else
                Side->Step();
        }
    }

    static std::vector<uint8_t> Init(std::string_view possible, std::string_view desired) {
        // NUL-terminated fields: revision time and name, options possible, options wished for, two
        // window sizes of eight hex digits, and an empty last one. 2b1aab00 is 723168000 seconds,
        // 8370 days after 1970, logged as 01-Dec-1992. The s suffix keeps the NUL inside the first
        // literal.
        std::string text = "2b1aab00Peer,1\0"s + std::string(possible) + '\0' + std::string(desired) + '\0' +
                           "00000000"
                           "00000000" +
                           '\0' + '\0';
        return {text.begin(), text.end()};
    }

    // Packets the side sent, decoded as the peer decodes them.
    std::vector<std::pair<TPacketType, std::vector<uint8_t>>> Packets(uint8_t options = hydra::OptC32) {
        // decoder_ lives as long as the fixture, so a packet cut in two by recv is completed by
        // the next call. The options have to name the CRC the side is using, or its packets are
        // dropped as bad.
        decoder_.Options = options;
        std::vector<std::pair<TPacketType, std::vector<uint8_t>>> got;
        uint8_t buf[4096];
        for (;;) {
            pollfd p{Peer.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) != 1) break;
            ssize_t n = ::recv(Peer.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i)
                if (decoder_.Feed(buf[i]) == hydra::TDecoder::TResult::Packet)
                    got.emplace_back(decoder_.Type(), decoder_.Data());
        }
        return got;
    }

    // Steps the side until it has sent a packet of that type; its data.
    std::vector<uint8_t> StepUntil(TPacketType type, uint8_t options = hydra::OptC32) {
        std::vector<uint8_t> data;
        bool seen = WaitUntil([&] {
            Side->Step();
            // Packets of other types read on the way are discarded, so a test has to ask for
            // packets in the order they are sent.
            for (auto& [t, d] : Packets(options))
                if (t == type && data.empty()) {
                    data = d;
                    // The extra byte marks a packet without data as found too; it is taken off
                    // again before the return.
                    data.push_back(0);
                }
            return !data.empty();
        });
        EXPECT_TRUE(seen) << "no packet " << static_cast<char>(type);
        if (!data.empty()) data.pop_back();
        return data;
    }

    plat::UniqueFd Peer;
    std::unique_ptr<THydraSide> Side;

private:
    hydra::TDecoder decoder_;
};

TEST_F(HydraTest, BothSidesSendAndReceiveAtOnce) {
    MakePair();
    A->ToSend = {{"all bytes.bin", HydraPattern(40000, 1)}, {"empty", ""}, {"a name", HydraPattern(3000, 2)}};
    B->ToSend = {{"other.bin", HydraPattern(50000, 3)}, {"zero", ""}, {"b name", HydraPattern(700, 4)}};
    A->Start();
    B->Start();
    ASSERT_TRUE(RunBoth());
    EXPECT_EQ(A->Protocol->Result, TProtocolResult::Ok);
    EXPECT_EQ(B->Protocol->Result, TProtocolResult::Ok);
    std::map<std::string, std::string> fromA(A->ToSend.begin(), A->ToSend.end());
    std::map<std::string, std::string> fromB(B->ToSend.begin(), B->ToSend.end());
    EXPECT_EQ(B->Received, fromA);
    EXPECT_EQ(A->Received, fromB);
    for (auto* side : {A.get(), B.get()}) {
        ASSERT_EQ(side->Sent.size(), 3u);
        for (const auto& [name, d] : side->Sent) EXPECT_EQ(d, TSendDisposition::Sent) << name;
        EXPECT_NE(side->Events.TextOf(TProtocolEvent::DetailLevel16), "-");
        EXPECT_EQ(side->Events.TextOf(TProtocolEvent::TransferComplete), "");
    }
    EXPECT_EQ(A->Events.TextOf(TProtocolEvent::DetailLevel16), "Other's AppInfo=\"Tamrel mailer,1.0b3:22,\"");
    EXPECT_EQ(A->Events.Events[1].second, "Other's HydraRev=01-Dec-1992, flags: ASC,UUE,C32");
    EXPECT_EQ(A->Protocol->NegotiatedOptions(), hydra::OptASC | hydra::OptUUE | hydra::OptC32);
}

TEST_F(HydraTest, WindowsHoldTheSenderToTheAcknowledgedData) {
    MakePair();
    A->Protocol->TxWindowLimit = 4096;
    B->Protocol->RxWindowLimit = 4096;
    // 30000 bytes are more than seven windows of 4096, so the file gets through only if
    // acknowledgements keep opening the window.
    A->ToSend = {{"windowed", HydraPattern(30000, 5)}};
    A->Start();
    B->Start();
    ASSERT_TRUE(RunBoth());
    EXPECT_EQ(B->Received["windowed"], A->ToSend[0].second);
    EXPECT_EQ(A->Protocol->Result, TProtocolResult::Ok);
    std::string window;
    for (const auto& [e, text] : A->Events.Events)
        if (text.rfind("Window", 0) == 0) window = text;
    // A set only its sending limit and B only its receiving limit, hence 4096 one way and 0 the
    // other.
    EXPECT_EQ(window, "Window tx=4096, rx=0");
}

TEST_F(HydraTest, ASilentPeerEndsTheSessionByTheIdleTimer) {
    MakePair();
    A->ToSend = {{"big", HydraPattern(200000, 6)}};
    B->ToSend = {{"small", HydraPattern(100, 7)}};
    A->Start();
    B->Start();
    // B takes part until the first data has arrived, then goes silent.
    ASSERT_TRUE(WaitUntil([&] {
        A->Step();
        B->Step();
        return B->Protocol->RxBatch && B->Protocol->RxBatch->Position > 0;
    }));
    // Everything B sent so far reaches A before the clock moves.
    ASSERT_TRUE(WaitUntil([&] {
        // Bytes can wait in four places: B's port buffer, the socket (SIOCOUTQ counts what has not
        // been read), A's port queue and its input. Any left over would restart A's idle timer
        // after the clock moves.
        A->Step();
        int unread = 0;
        ::ioctl(B->Port->Handle(), SIOCOUTQ, &unread);
        return B->Port->OutUsed() == 0 && unread == 0 && A->Port->QueuedBytes() == 0 && !A->Port->CharReady();
    }));
    // 20 ticks make a second: this stops one second short of the limit, and the 2 * 20 below goes
    // one second beyond.
    TickCounter += (THydra::IdleSecs - 1) * 20;
    A->Step();
    EXPECT_FALSE(A->Finished);
    TickCounter += 2 * 20;
    // A block still in B's output thread when the clock moved may reach A late and restart its
    // idle timer, so time goes on while A is stepped; A still ends only by that timer.
    ASSERT_TRUE(WaitUntil([&] {
        TickCounter += 20;
        return A->Step();
    }));
    EXPECT_EQ(A->Protocol->Result, TProtocolResult::FatalTimeout);
    ASSERT_EQ(A->Sent.size(), 1u);
    EXPECT_EQ(A->Sent[0].second, TSendDisposition::Aborted);
}

// The peer hangs up the moment our last END has left the line, as a peer does once it has its
// END: the session is over and stays a success.
TEST_F(HydraTest, AHangUpOnceOurEndHasLeftIsNoCarrierLoss) {
    TMemoryPort portA, portB;
    THydra a(portA, 0), b(portB, 0);
    a.Originator = true;
    for (THydra* side : {&a, &b}) {
        side->PrefixPause = [] {};
        side->LineSpeed = 115200;
        // With offers refused and no file to send, the session runs straight to END.
        side->Start([](TBaseProtocol&) { return TAcceptAnswer::Refuse; },
                    [](TBaseProtocol&, TReceiveDisposition) {}, [](TBaseProtocol&) {},
                    [](TBaseProtocol&, TSendDisposition) {});
    }
    // Our END does not leave at once: we wait in the drain.
    portA.PendingOut = 1;
    bool bEnded = false;
    for (int i = 0; i < 100 && !(bEnded && a.WantsDrain); ++i) {
        // While output is pending, a may not report its end, or its END could be lost with the
        // line.
        ASSERT_FALSE(a.NextStep());
        portB.Feed(portA.TakeOutput());
        if (!bEnded) bEnded = b.NextStep();
        portA.Feed(portB.TakeOutput());
    }
    ASSERT_TRUE(bEnded && a.WantsDrain);
    EXPECT_EQ(b.Result, TProtocolResult::Ok);
    portA.PendingOut = 0;
    // Output gone and carrier gone are both set before the next step, so a meets them together and
    // has to let the sent END count.
    portA.LiveDcd = false;
    ASSERT_TRUE(a.NextStep());
    EXPECT_EQ(a.Result, TProtocolResult::Ok);
}

TEST_F(HydraPeerTest, APeerLackingAnOptionWeRequireGetsNoSession) {
    Rebuild(hydra::OptXON);
    Side->Start();
    StepUntil(TPacketType::Start, 0);
    // XON is required here but missing from what the peer lists as possible, so the session cannot
    // be agreed; FOO and BAR are unknown names and change nothing.
    Send(TPacketType::Init, Init("TLN,CTL,C32,FOO", "BAR"));
    ASSERT_TRUE(WaitUntil([&] { return Side->Step(); }));
    EXPECT_EQ(Side->Protocol->Result, TProtocolResult::IncompatibleOptions);
}

TEST_F(HydraPeerTest, UnknownOptionsOfThePeerAreDropped) {
    Side->Start();
    StepUntil(TPacketType::Start, 0);
    Send(TPacketType::Init, Init("XON,C32,ASC,WOW", "XON,WOW,HIC"));
    StepUntil(TPacketType::InitAck, 0);
    // UUE falls out because the peer does not list it, XON comes in because the peer wants it, and
    // HIC stays out since the peer wishes for it without listing it as possible. The log puts HIC
    // in brackets.
    EXPECT_EQ(Side->Protocol->NegotiatedOptions(), hydra::OptXON | hydra::OptC32 | hydra::OptASC);
    EXPECT_FALSE(Side->Finished);
    EXPECT_EQ(Side->Events.Events.at(1).second, "Other's HydraRev=01-Dec-1992, flags: XON,ASC,C32 (HIC)");
}

// The offer reaches the receive callback without its name, and the callback refuses it.
TEST_F(HydraPeerTest, AFileNameLongerThanABatchHoldsIsRefused) {
    Side->Answer = [](const TBatch& rx) {
        return rx.FileName.empty() ? TAcceptAnswer::Refuse : TAcceptAnswer::Accept;
    };
    Side->Start();
    StepUntil(TPacketType::Start, 0);
    Send(TPacketType::Init, Init("XON,TLN,CTL,HIC,HI8,ASC,UUE,C32", ""));
    StepUntil(TPacketType::InitAck, 0);
    std::string offer = "5a000000"
                        "00000010"
                        "00000000"
                        "00000000"
                        "00000000" +
                        std::string(2000, 'n') + '\0';
    // The side takes an offer as soon as its INITACK is out, though its own INIT has not been
    // answered.
    Send(TPacketType::FInfo, {offer.begin(), offer.end()}, hydra::OptC32);
    std::vector<uint8_t> ack = StepUntil(TPacketType::FInfoAck);
    ASSERT_EQ(ack.size(), 4u);
    // Low byte first: four bytes of 0xFF make -1, the refusal.
    EXPECT_EQ(static_cast<int32_t>(ack[0] | ack[1] << 8 | ack[2] << 16 | ack[3] << 24), -1);
    // The receiving side is told of the refused offer, without a name, and cannot take it.
    EXPECT_EQ(Side->Offered, std::vector<std::string>{""});
    EXPECT_TRUE(Side->Received.empty());
}

TEST_F(HydraPeerTest, AnOfferRepeatedAfterALostAnswerIsAnsweredAgain) {
    Side->Start();
    StepUntil(TPacketType::Start, 0);
    Send(TPacketType::Init, Init("XON,TLN,CTL,HIC,HI8,ASC,UUE,C32", ""));
    StepUntil(TPacketType::InitAck, 0);
    std::string offer = "5a000000"
                        "00000010"
                        "00000000"
                        "00000000"
                        "00000000"
                        "again.txt"s +
                        '\0';
    std::vector<uint8_t> packet(offer.begin(), offer.end());
    Send(TPacketType::FInfo, packet, hydra::OptC32);
    EXPECT_EQ(StepUntil(TPacketType::FInfoAck), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The same packet again, as a peer sends it when the answer got lost. The side must repeat its
    // answer without asking the callback, which would otherwise record the file twice.
    Send(TPacketType::FInfo, packet, hydra::OptC32);
    EXPECT_EQ(StepUntil(TPacketType::FInfoAck), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Side->Offered, std::vector<std::string>{"again.txt"});
    EXPECT_EQ(Side->Protocol->RxState(), THydra::TRxState::Data);
}

TEST_F(HydraPeerTest, ARepeatedRposIdIsActedOnAtItsFourthArrivalAndEndsTheSessionPastTen) {
    Side->ToSend = {{"f", HydraPattern(100000, 8)}};
    Side->Start();
    StepUntil(TPacketType::Start, 0);
    Send(TPacketType::Init, Init("XON,TLN,CTL,HIC,HI8,ASC,UUE,C32", ""));
    StepUntil(TPacketType::Init, 0);
    // The side offers a file only once its own INIT has been acknowledged; the tests that only
    // receive do without this.
    Send(TPacketType::InitAck, {});
    StepUntil(TPacketType::FInfo);
    Send(TPacketType::FInfoAck, {0, 0, 0, 0}, hydra::OptC32);
    StepUntil(TPacketType::Data);
    auto rpos = [&](uint32_t id) {
        // Three words, low byte first: offset 0, then 512 (0x0200), then the id, which must stay
        // below 256 because only its lowest byte is filled in.
        std::vector<uint8_t> d = {0, 0, 0, 0, 0, 2, 0, 0, static_cast<uint8_t>(id), 0, 0, 0};
        Send(TPacketType::RPos, d, hydra::OptC32);
        // The packet has left our socket before the port's reader hands it on: only once the port
        // shows it can an empty input below mean that the protocol took it.
        ASSERT_TRUE(WaitUntil([&] { return Side->Port->CharReady(); }));
    };
    auto resends = [&] {
        size_t n = 0;
        for (const auto& [e, text] : Side->Events.Events)
            if (e == TProtocolEvent::ResendingFrom) ++n;
        return n;
    };
    auto settle = [&] {
        // Waits until the RPOS has gone from the socket, the port's queue and its input. The step
        // after it lets the side act on what it has just taken, and Packets() empties the socket
        // so that unread data cannot stall the side.
        WaitUntil([&] {
            Side->Step();
            int unread = 0;
            ::ioctl(Peer.get(), SIOCOUTQ, &unread);
            return unread == 0 && Side->Port->QueuedBytes() == 0 && !Side->Port->CharReady();
        });
        Side->Step();
        Packets();
    };
    rpos(1);
    settle();
    EXPECT_EQ(resends(), 1u);
    // Arrivals 2 and 3 of id 1 are taken as repeats of a request already met: the count stays at 1
    // until arrival 4 raises it to 2.
    for (int repeat = 2; repeat <= 3; ++repeat) {
        rpos(1);
        settle();
    }
    EXPECT_EQ(resends(), 1u);
    rpos(1);
    settle();
    EXPECT_EQ(resends(), 2u);
    // Arrivals 5 to 10 change nothing; the eleventh, sent below, is the one past ten and ends the
    // session.
    for (int repeat = 5; repeat <= 10; ++repeat) {
        rpos(1);
        settle();
    }
    EXPECT_FALSE(Side->Finished);
    EXPECT_EQ(resends(), 2u);
    rpos(1);
    ASSERT_TRUE(WaitUntil([&] { return Side->Step(); }));
    EXPECT_EQ(Side->Protocol->Result, TProtocolResult::FatalError);
}

TEST_F(HydraPeerTest, APeerThatProvokesRepliesWithoutReadingLosesItsLine) {
    Rebuild(0, 4096);
    Side->Start();
    std::vector<uint8_t> flood;
    uint8_t last = 0;
    auto init = Init("XON,TLN,CTL,HIC,HI8,ASC,UUE,C32", "");
    // Each INIT asks for an INITACK, so one send of this block can provoke up to 200 replies.
    for (int i = 0; i < 200; ++i) hydra::EncodePacket(TPacketType::Init, init, 0, last, flood);
    // The peer never reads: the INITACKs fill the socket, then the port's buffer.
    bool ended = WaitUntil(
        [&] {
            ::send(Peer.get(), flood.data(), flood.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return Side->Step();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(ended);
    // Replies nobody reads end the session as a lost line instead of piling up without bound.
    EXPECT_EQ(Side->Protocol->Result, TProtocolResult::CarrierLost);
}

} // namespace
