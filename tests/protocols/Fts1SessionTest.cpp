/*
 * Runs whole FTS-0001 receive passes over socket pairs: the receiver steps on the test's thread
 * while a scripted sender works in a second one. The tests then compare the events, files and
 * result recorded on the receiver's side with what was sent, over good transfers, refused checks,
 * lost ACKs, oversized data and failing writes.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "config/store/CfgStore.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Ticks.h"
#include "protocols/ProtocolLoop.h"
#include "tests/protocols/Fts1Fixture.h"
#include "tests/support/TelinkSender.h"
#include "tools/relay/Relay.h"

namespace {

using E = TProtocolEvent;

// Since 31 is odd the bytes repeat only after 256, and neighbouring 128-byte blocks differ, so a
// block that is lost, doubled or swapped with the next changes the data. Seed 7 starts 7, 38, 69.
std::string Fts1Pattern(size_t n, uint8_t seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

// A 16-bit header field at byte offset At, stored low byte first: 0x011B at 24 puts 0x1B in byte
// 24 and 0x01 in byte 25. At + 1 must stay below 58.
struct THeaderWord {
    size_t At;
    uint16_t Value;
};

// A packet: a 58-byte header made of the words given, then some message bytes.
std::string Packet(std::initializer_list<THeaderWord> words, const std::string& password) {
    std::string p(58, '\0');
    for (auto [at, value] : words) {
        p[at] = static_cast<char>(value & 0xFF);
        p[at + 1] = static_cast<char>(value >> 8);
    }
    // As many bytes go in as come out, so the header stays 58 bytes long. Up to 8 characters fit
    // before the word at 34; a shorter password is followed by zeros.
    p.replace(26, password.size(), password);
    return p + Fts1Pattern(200, 7);
}

class Fts1SessionTest : public ::testing::Test {
protected:
    // The default zone 3 differs from the zones in the packets, so an address that falls back on
    // it is recognisable. The tick thread moves the counter that the receiver's timers read.
    void SetUp() override {
        savedZone = GetDefaultZone();
        SetIniDefaultZone(3);
        StartTickThread();
    }
    void TearDown() override {
        StopTickThread();
        SetIniDefaultZone(savedZone);
    }

    // Runs the receiver against the sender on senderFd; true when the sender finished.
    bool Run(TFts1Receiver& rx, int senderFd, std::vector<TTelinkFile> files, TTelinkOptions options = {}) {
        rx.Start();
        TTelinkSender sender(senderFd, std::move(files), std::move(options));
        bool sent = false;
        std::thread peer([&] { sent = sender.Run(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended =
            RunProtocolPass(*rx.Protocol, 20, [&] { return std::chrono::steady_clock::now() > deadline; });
        // A sender still waiting on the socket is woken by the shutdown; without it the join could
        // hang after a pass that overran.
        if (!ended) ::shutdown(senderFd, SHUT_RDWR);
        peer.join();
        resends = sender.Resends;
        senderError = sender.Error;
        return ended && sent;
    }

    uint16_t savedZone = 0;
    int resends = 0;
    std::string senderError;
};

TEST_F(Fts1SessionTest, PacketHeaderLayoutsGiveAddressProductAndPassword) {
    struct Case {
        const char* what;
        std::string packet;
        std::string address;
        std::string product;
    };
    // Node, net and zone come from the words at 0, 20 and 34, so 5, 100 and 2 give 2:100/5. With 2
    // at offset 16, the word at 4 is the point. Type 2+ is known by the word at 44 standing
    // byte-swapped at 40, 0x0001 against 0x0100; then the zone is read from 46 and the point from
    // 50, and a net of 0xFFFF is replaced by the word at 38. The last case but one has an
    // unswapped 0x0001 at 40, so its words at 46 and 50 are ignored.
    const Case cases[] = {
        {"type 2", Packet({{0, 5}, {20, 100}, {24, 0x1B}, {34, 2}}, "SECRET"), "2:100/5", "27"},
        {"type 2, zone 0", Packet({{0, 5}, {20, 100}, {24, 0x1B}}, "SECRET"), "3:100/5", "27"},
        {"type 2.2", Packet({{0, 5}, {4, 7}, {16, 2}, {20, 100}, {24, 0x1B}, {34, 2}}, "SECRET"), "2:100/5.7",
         "27"},
        {"type 2+ node",
         Packet({{0, 5}, {20, 100}, {24, 0x1B}, {34, 2}, {40, 0x0100}, {44, 0x0001}, {46, 1}}, "SECRET"),
         "1:100/5", "27"},
        {"type 2+ point",
         Packet({{0, 5},
                 {20, 0xFFFF},
                 {24, 0x011B},
                 {34, 2},
                 {38, 100},
                 {40, 0x0100},
                 {42, 1},
                 {44, 0x0001},
                 {46, 2},
                 {50, 9}},
                "SECRET"),
         "2:100/5.9", "283"},
        {"capability word without its swapped copy",
         Packet({{0, 5}, {20, 100}, {24, 0x1B}, {34, 2}, {40, 0x0001}, {44, 0x0001}, {46, 1}, {50, 9}},
                "SECRET"),
         "2:100/5", "27"},
        {"zero capability word", Packet({{0, 5}, {20, 100}, {24, 0x1B}, {34, 2}}, "SECRET"), "2:100/5", "27"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFts1Receiver rx;
        TTelinkFile file{"0000fffe.pkt", c.packet};
        ASSERT_TRUE(Run(rx, rx.Line.Peer.get(), {file})) << senderError;
        EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Ok);
        EXPECT_EQ(rx.Events.TextOf(E::CheckRemoteAddress), c.address);
        EXPECT_EQ(rx.Events.TextOf(E::RemoteProduct), c.product);
        EXPECT_EQ(rx.Events.TextOf(E::PacketPassword), "SECRET");
        EXPECT_EQ(rx.Events.TextOf(E::RemoteProgram), "ScriptSend 1.0");
        // The fixture's default answers, an empty one for the address and "accepted" for the
        // password, pass both checks.
        EXPECT_EQ(rx.Protocol->AddressAccepted(), true);
        EXPECT_EQ(rx.Protocol->PasswordAccepted(), true);
        ASSERT_EQ(rx.Files.size(), 1u);
        EXPECT_EQ(rx.Files[0].first, "0000fffe.pkt");
        EXPECT_EQ(rx.Files[0].second.Data, c.packet);
        EXPECT_EQ(rx.Files[0].second.Disposition, TReceiveDisposition::Complete);
    }
}

TEST_F(Fts1SessionTest, FailedChecksAreReportedAndTheTransferGoesOn) {
    std::string packet = Packet({{0, 5}, {20, 100}, {34, 2}}, "WRONG");
    {
        TFts1Receiver rx;
        rx.Events.AddressAnswer = std::string(1, CheckRefused);
        ASSERT_TRUE(Run(rx, rx.Line.Peer.get(), {{"a.pkt", packet}})) << senderError;
        EXPECT_EQ(rx.Protocol->AddressAccepted(), false);
        // No value, as opposed to false: after a refused address the password is not put to the
        // check at all.
        EXPECT_EQ(rx.Protocol->PasswordAccepted(), std::nullopt);
        EXPECT_EQ(rx.Events.TextOf(E::PacketPassword), "-");
        ASSERT_EQ(rx.Files.size(), 1u);
    }
    {
        TFts1Receiver rx;
        rx.Events.PasswordAnswer = BadPasswordAnswer;
        ASSERT_TRUE(Run(rx, rx.Line.Peer.get(), {{"a.pkt", packet}})) << senderError;
        EXPECT_EQ(rx.Protocol->AddressAccepted(), true);
        EXPECT_EQ(rx.Protocol->PasswordAccepted(), false);
        ASSERT_EQ(rx.Files.size(), 1u);
    }
}

// The sizes cover the block boundaries: 5137 bytes are 40 full blocks of 128 and 17 more, 256
// bytes are exactly two blocks, and the empty file has no data yet must still be reported as
// received.
TEST_F(Fts1SessionTest, MailPacketAndFilesInOneBatch) {
    TFts1Receiver rx;
    std::vector<TTelinkFile> files = {
        {"0000fffe.pkt", Packet({{0, 5}, {20, 100}, {34, 2}}, "")},
        {"nodelist.z27", Fts1Pattern(128 * 40 + 17, 3)},
        {"exact.txt", Fts1Pattern(256, 9)},
        {"empty.txt", ""},
    };
    ASSERT_TRUE(Run(rx, rx.Line.Peer.get(), files)) << senderError;
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Ok);
    ASSERT_EQ(rx.Files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(rx.Files[i].first, files[i].Name);
        EXPECT_EQ(rx.Files[i].second.Data, files[i].Data) << files[i].Name;
    }
    uint32_t expectedTime = 0;
    ASSERT_TRUE(DosTimeToUnix(files[0].DosDate, files[0].DosTime, expectedTime));
    EXPECT_EQ(rx.Files[0].second.FileTime, expectedTime);
    // The address is checked once for the batch, not once for each of the four files.
    EXPECT_EQ(std::count_if(rx.Events.Events.begin(), rx.Events.Events.end(),
                            [](const auto& e) { return e.first == E::CheckRemoteAddress; }),
              1);
}

// The relay sits between the receiver's port and the sender and loses one byte the receiver sends.
class Fts1LostAckTest : public Fts1SessionTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(Fts1LostAckTest, ALostAckStillCompletesTheFile) {
    int pair[2];
    // A second socket pair, so that the sender talks to the relay and not straight to the
    // receiver.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    plat::UniqueFd relaySide(pair[0]), senderSide(pair[1]);
    TFts1Receiver rx;
    TRelayRules toSender;
    toSender.DropAt = GetParam();
    toSender.DropCount = 1;
    // The first end is the receiver's, the second the sender's; toSender applies to bytes going
    // that way, and the empty rules lose nothing.
    TRelay relay({rx.Line.Peer.get(), rx.Line.Peer.get()}, {relaySide.get(), relaySide.get()}, toSender, {});
    relay.Start();
    std::string data = Fts1Pattern(128 * 3 + 5, 1);
    TTelinkOptions options;
    options.AckTimeoutMs = 300;
    ASSERT_TRUE(Run(rx, senderSide.get(), {{"file.bin", data}}, options)) << senderError;
    EXPECT_GE(resends, 1);
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Ok);
    ASSERT_EQ(rx.Files.size(), 1u);
    // Equal data shows that a block resent after its ACK was lost is not stored a second time.
    EXPECT_EQ(rx.Files[0].second.Data, data);
    relay.Stop();
}

// Byte 0 is the "C"; byte 1 the ACK of the header block; bytes 2 and 3 those of blocks 1 and 2.
INSTANTIATE_TEST_SUITE_P(WhichAck, Fts1LostAckTest, ::testing::Values(1, 2, 3));

TEST_F(Fts1SessionTest, SeaLinkBlockZeroIsTakenAsTheHeaderWithTheCurrentTime) {
    TFts1Receiver rx;
    TTelinkOptions options;
    options.SeaLinkBlock0 = true;
    std::string data = Fts1Pattern(300, 5);
    uint32_t before = UnixTimeUtc();
    ASSERT_TRUE(Run(rx, rx.Line.Peer.get(), {{"sealink.arc", data}}, options)) << senderError;
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::Ok);
    ASSERT_EQ(rx.Files.size(), 1u);
    EXPECT_EQ(rx.Files[0].first, "sealink.arc");
    EXPECT_EQ(rx.Files[0].second.Data, data);
    EXPECT_GE(rx.Files[0].second.FileTime, before);
}

TEST_F(Fts1SessionTest, DataBeyondTheAnnouncedSizeFailsThePass) {
    TFts1Receiver rx;
    TTelinkFile file{"long.bin", Fts1Pattern(300, 2)};
    file.AnnouncedSize = 100;
    TTelinkOptions options;
    // One try, so that the sender gives up once the receiver stops answering; the wait for an ACK
    // stays long enough that a loaded machine does not make it give up before the extra data.
    options.MaxTries = 1;
    options.AckTimeoutMs = 1500;
    EXPECT_FALSE(Run(rx, rx.Line.Peer.get(), {file}, options));
    EXPECT_EQ(rx.Protocol->Result, TProtocolResult::FatalError);
    ASSERT_EQ(rx.Files.size(), 1u);
    EXPECT_EQ(rx.Files[0].second.Disposition, TReceiveDisposition::Unfinished);
    EXPECT_EQ(rx.Files[0].second.Data, file.Data.substr(0, 100));
}

// A file that can no longer be written fails the pass at once; the sender, left without an answer,
// is cut off rather than waited out.
TEST_F(Fts1SessionTest, AFileThatCannotBeWrittenFailsThePass) {
    // A budget of 0 covers no block; 200 covers the first block of 128 bytes but not the second,
    // which ends at 256.
    for (uint64_t budget : {0u, 200u}) {
        SCOPED_TRACE(budget);
        TFts1Receiver rx;
        rx.MakeStream = FailingFile("file.bin", budget);
        // Run is not used here: it shuts the socket down only when the pass overruns, and this
        // pass ends while the sender may still be waiting for an ACK.
        rx.Start();
        TTelinkSender sender(rx.Line.Peer.get(), {{"file.bin", Fts1Pattern(128 * 3 + 5, 1)}});
        std::thread peer([&] { (void)sender.Run(); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended =
            RunProtocolPass(*rx.Protocol, 20, [&] { return std::chrono::steady_clock::now() > deadline; });
        ::shutdown(rx.Line.Peer.get(), SHUT_RDWR);
        // Joined before the checks, since an ASSERT that returns with the thread still joinable
        // would end the program through std::terminate.
        peer.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(rx.Protocol->Result, TProtocolResult::FatalError);
        ASSERT_EQ(rx.Files.size(), 1u);
        EXPECT_EQ(rx.Files[0].second.Disposition, TReceiveDisposition::WriteError);
    }
}

} // namespace
