// A Hydra peer that means harm, played by a script over a pipe pair: positions past the end of a
// file, a receiver that asks for the same data for ever, a prefix that asks for pauses, offers the
// receive side cannot use, and files the protocol cannot carry.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "lines/DescriptorPort.h"
#include "protocols/Hydra.h"
#include "tests/core/FailingStream.h"
#include "tests/protocols/HydraSide.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/HydraScriptedPeer.h"

namespace {

using hydra::TPacketType;

constexpr uint32_t FileSize = 1 << 20;

std::string HostilePattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    return s;
}

// The tick counter stands still: no timer of the side runs out while the script takes its time.
class HydraHostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TickCounter = 1000;
        Fresh();
    }

    // A new side on a new pipe pair, for each case of a table.
    void Fresh() {
        Peer.reset();
        Side.reset();
        Pipes = THydraPipePair();
        Side = std::make_unique<THydraSide>(
            std::make_unique<TDescriptorPort>(Pipes.SideIn.get(), Pipes.SideOut.get()), 0);
        Side->Protocol->PrefixPause = [this] { ++Pauses; };
        Peer = std::make_unique<THydraScriptedPeer>(Pipes.PeerIn.get(), Pipes.PeerOut.get(),
                                                    [this] { Side->Step(); });
    }
    void TearDown() override { TickCounter = savedTicks_; }

    // The side sends one file of FileSize bytes; the peer opens and takes the offer from offset.
    void StartSendingSide(int32_t offset) {
        Side->ToSend = {{"f.bin", HostilePattern(FileSize)}};
        Side->Start();
        ASSERT_TRUE(Peer->Open());
        ASSERT_TRUE(Peer->WaitFor(TPacketType::FInfo));
        Peer->SendWord(TPacketType::FInfoAck, offset);
    }

    // The peer plays a receiver with nothing to send that takes whatever ends, until the side has
    // finished; false when it did not within the bound.
    bool AnswerUntilTheEnd() {
        Peer->Send(TPacketType::FInfo, {0});
        return WaitUntil(
            [&] {
                Side->Step();
                Peer->Poll();
                for (const auto& [type, data] : Peer->Received) {
                    if (type == TPacketType::Eof) Peer->Send(TPacketType::EofAck, {});
                    if (type == TPacketType::FInfo && data.size() <= 1)
                        Peer->SendWord(TPacketType::FInfoAck, 0);
                    if (type == TPacketType::End) Peer->Send(TPacketType::End, {});
                }
                Peer->Received.clear();
                return Side->Finished;
            },
            std::chrono::seconds(20));
    }

    TSendDisposition DispositionOf(const std::string& name) const {
        for (const auto& [sent, d] : Side->Sent)
            if (sent == name) return d;
        ADD_FAILURE() << name << " never finished";
        return TSendDisposition::Aborted;
    }

    THydraPipePair Pipes;
    std::unique_ptr<THydraSide> Side;
    std::unique_ptr<THydraScriptedPeer> Peer;
    int Pauses = 0;

private:
    uint32_t savedTicks_ = TickCounter;
};

// A receiver that claims more of the file than there is would have it counted as sent, and the
// sender deletes what never arrived. Claiming exactly the whole file is a finished resume.
TEST_F(HydraHostilePeerTest, APositionPastTheEndOfTheFileIsAProtocolError) {
    struct TCase {
        const char* What;
        int32_t FInfoAck;
        std::optional<int32_t> RPos;
        bool Sent;
    };
    const TCase cases[] = {
        {"FINFOACK of 0x7FFFFFFF", 0x7FFFFFFF, {}, false},
        {"FINFOACK one past the end", FileSize + 1, {}, false},
        {"RPOS of 0x7FFFFFFF", 0, 0x7FFFFFFF, false},
        {"RPOS one past the end", 0, FileSize + 1, false},
        {"FINFOACK of the whole file", FileSize, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        StartSendingSide(c.FInfoAck);
        if (c.RPos) {
            ASSERT_TRUE(Peer->WaitFor(TPacketType::Data));
            Peer->Send(TPacketType::RPos, THydraScriptedPeer::RPos(*c.RPos, 2048, 1));
        }
        ASSERT_TRUE(AnswerUntilTheEnd());
        if (c.Sent) {
            EXPECT_EQ(Side->Protocol->Result, TProtocolResult::Ok);
            EXPECT_EQ(DispositionOf("f.bin"), TSendDisposition::Sent);
        } else {
            EXPECT_EQ(Side->Protocol->Result, TProtocolResult::FatalError);
            EXPECT_EQ(DispositionOf("f.bin"), TSendDisposition::Aborted);
            EXPECT_NE(Side->Events.TextOf(TProtocolEvent::DetailLevel3).find("past its end"),
                      std::string::npos)
                << Side->Events.TextOf(TProtocolEvent::DetailLevel3);
        }
    }
}

// Every RPOS carries a new id, so the retries of each request never add up: only the count of
// repositions that gain nothing ends it. Moving on to new data is no such reposition.
TEST_F(HydraHostilePeerTest, AReceiverAskingForTheSameDataForEverEndsTheSession) {
    struct TCase {
        const char* What;
        std::vector<int32_t> Offsets;
        bool Ends;
    };
    const TCase cases[] = {
        {"the same offset", std::vector<int32_t>(11, 0), true},
        {"the same offset after some data",
         {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096},
         true},
        {"ever earlier offsets", {8192, 7168, 6144, 5120, 4096, 3072, 2048, 1024, 512, 256, 0}, true},
        {"back and forth", {4096, 2048, 4096, 2048, 4096, 2048, 4096, 2048, 4096, 2048, 4096}, true},
        {"ten times the same offset", std::vector<int32_t>(10, 2048), false},
        {"further on each time",
         {1024, 2048, 3072, 4096, 5120, 6144, 7168, 8192, 9216, 10240, 11264, 12288},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        StartSendingSide(0);
        int32_t id = 0;
        for (int32_t offset : c.Offsets) {
            ASSERT_TRUE(Peer->WaitFor(TPacketType::Data));
            Peer->Send(TPacketType::RPos, THydraScriptedPeer::RPos(offset, 2048, ++id));
            Peer->Settle(5);
        }
        if (c.Ends) {
            ASSERT_TRUE(WaitUntil([&] { return Side->Step(); }));
            EXPECT_EQ(Side->Protocol->Result, TProtocolResult::FatalError);
            EXPECT_EQ(DispositionOf("f.bin"), TSendDisposition::Aborted);
        } else {
            Peer->Settle();
            EXPECT_FALSE(Side->Finished);
            EXPECT_EQ(Side->Protocol->Result, TProtocolResult::Ok);
        }
    }
}

// A prefix of 0xDD asks for a second's pause before every packet, once per byte. The pause stays,
// once a step and a few times a session, so that the line thread keeps watching its timers.
TEST_F(HydraHostilePeerTest, APrefixOfPausesHoldsTheSideForAFewSecondsAtMost) {
    int pausesThisStep = 0;
    int mostInOneStep = 0;
    Side->Protocol->PrefixPause = [&] {
        ++Pauses;
        mostInOneStep = std::max(mostInOneStep, ++pausesThisStep);
    };
    auto step = [&] {
        pausesThisStep = 0;
        Side->Step();
    };
    Peer = std::make_unique<THydraScriptedPeer>(Pipes.PeerIn.get(), Pipes.PeerOut.get(), step);
    Side->ToSend = {{"f.bin", HostilePattern(64 * 1024)}};
    Side->Start();
    ASSERT_TRUE(Peer->Open(std::string(31, '\xDD')));
    ASSERT_TRUE(Peer->WaitFor(TPacketType::FInfo));
    Peer->SendWord(TPacketType::FInfoAck, 0);
    ASSERT_TRUE(Peer->WaitFor(TPacketType::Eof));
    Peer->Send(TPacketType::EofAck, {});
    ASSERT_TRUE(Peer->WaitFor(TPacketType::FInfo));
    EXPECT_EQ(mostInOneStep, 1);
    EXPECT_EQ(Pauses, 3);
    EXPECT_EQ(DispositionOf("f.bin"), TSendDisposition::Sent);
}

// A file of 2 GiB or more would fail at the 2 GiB mark, and the next session would start it again
// from 0: it is not offered, and waits for a protocol that carries it.
TEST_F(HydraHostilePeerTest, AFileOfTwoGibibytesOrMoreIsNotOfferedButKept) {
    struct TCase {
        uint32_t Size;
        bool Offered;
    };
    for (const TCase& c : {TCase{0x80000000u, false}, TCase{0xFFFFFFFFu, false}, TCase{0x7FFFFFFFu, true}}) {
        SCOPED_TRACE(c.Size);
        Fresh();
        Side->ToSend = {{"huge", "only the size is large"}, {"small", HostilePattern(100)}};
        Side->SizeOf["huge"] = c.Size;
        Side->Start();
        ASSERT_TRUE(Peer->Open());
        std::optional<std::vector<uint8_t>> offer = Peer->WaitFor(TPacketType::FInfo);
        ASSERT_TRUE(offer);
        std::string name(reinterpret_cast<const char*>(offer->data()) + 40);
        if (c.Offered) {
            EXPECT_EQ(name, "huge");
            continue;
        }
        EXPECT_EQ(name, "small");
        ASSERT_FALSE(Side->Sent.empty());
        EXPECT_EQ(Side->Sent[0], std::pair(std::string("huge"), TSendDisposition::Later));
        EXPECT_NE(Side->Events.TextOf(TProtocolEvent::DetailLevel3).find("2 GiB or more"), std::string::npos)
            << Side->Events.TextOf(TProtocolEvent::DetailLevel3);
    }
}

// A file that can no longer be read or positioned is a read error of that file alone: the EOF
// tells the peer so, and the batch goes on with the next file.
TEST_F(HydraHostilePeerTest, AFileThatCannotBeReadEndsThatFileAndTheBatchGoesOn) {
    constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max() / 2;
    constexpr uint32_t AnySeek = std::numeric_limits<uint32_t>::max();
    struct TCase {
        const char* What;
        uint64_t Budget;
        uint32_t Seeks;
        int32_t FInfoAck;
        std::optional<int32_t> RPos;
    };
    const TCase cases[] = {
        {"the first read gives nothing", 0, AnySeek, 0, {}},
        {"a read within the file gives nothing", 8192, AnySeek, 0, {}},
        {"the seek to the offset of FINFOACK fails", Unlimited, 0, 4096, {}},
        {"the seek to an RPOS fails", Unlimited, 0, 0, 2048},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        Side->MakeStream = FailingFile("f.bin", c.Budget, c.Seeks);
        Side->ToSend = {{"f.bin", HostilePattern(FileSize)}, {"next.bin", HostilePattern(100)}};
        Side->Start();
        ASSERT_TRUE(Peer->Open());
        ASSERT_TRUE(Peer->WaitFor(TPacketType::FInfo));
        Peer->SendWord(TPacketType::FInfoAck, c.FInfoAck);
        if (c.RPos) {
            ASSERT_TRUE(Peer->WaitFor(TPacketType::Data));
            Peer->Send(TPacketType::RPos, THydraScriptedPeer::RPos(*c.RPos, 2048, 1));
        }
        std::optional<std::vector<uint8_t>> eof = Peer->WaitFor(TPacketType::Eof);
        ASSERT_TRUE(eof);
        EXPECT_EQ(THydraScriptedPeer::WordOf(*eof), -2);
        EXPECT_EQ(DispositionOf("f.bin"), TSendDisposition::ReadError);
        Peer->Send(TPacketType::EofAck, {});
        std::optional<std::vector<uint8_t>> offer = Peer->WaitFor(TPacketType::FInfo);
        ASSERT_TRUE(offer);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(offer->data()) + 40), "next.bin");
        EXPECT_EQ(Side->Protocol->Result, TProtocolResult::Ok);
    }
}

// A received file that can no longer be written is a write error of that file alone: an RPOS of
// -2 asks the peer to skip it, and the next offer is taken.
TEST_F(HydraHostilePeerTest, AFileThatCannotBeWrittenEndsThatFileAndTheBatchGoesOn) {
    for (uint64_t budget : {0u, 1000u}) {
        SCOPED_TRACE(budget);
        Fresh();
        Side->MakeStream = FailingFile("r.bin", budget);
        Side->Start();
        ASSERT_TRUE(Peer->Open());
        Peer->Send(TPacketType::FInfo, THydraScriptedPeer::FInfo("r.bin", 4000));
        std::optional<std::vector<uint8_t>> ack = Peer->WaitFor(TPacketType::FInfoAck);
        ASSERT_TRUE(ack);
        EXPECT_EQ(THydraScriptedPeer::WordOf(*ack), 0);
        for (int32_t at : {0, 800, 1600}) {
            std::vector<uint8_t> data = THydraScriptedPeer::Word(at);
            std::string bytes = HostilePattern(800);
            data.insert(data.end(), bytes.begin(), bytes.end());
            Peer->Send(TPacketType::Data, data);
        }
        std::optional<std::vector<uint8_t>> rpos = Peer->WaitFor(TPacketType::RPos);
        ASSERT_TRUE(rpos);
        EXPECT_EQ(THydraScriptedPeer::WordOf(*rpos), -2);
        using TFinished = std::pair<std::string, TReceiveDisposition>;
        EXPECT_EQ(Side->ReceivedAs, (std::vector<TFinished>{{"r.bin", TReceiveDisposition::WriteError}}));
        Peer->SendWord(TPacketType::Eof, -2);
        Peer->Send(TPacketType::FInfo, THydraScriptedPeer::FInfo("s.bin", 10));
        ack = Peer->WaitFor(TPacketType::FInfoAck);
        ASSERT_TRUE(ack);
        EXPECT_EQ(THydraScriptedPeer::WordOf(*ack), 0);
        EXPECT_EQ(Side->Offered, (std::vector<std::string>{"r.bin", "s.bin"}));
        EXPECT_EQ(Side->Protocol->Result, TProtocolResult::Ok);
    }
}

// An offer the protocol cannot use goes to the receive callback without a name, so that the
// callback refuses it as its own and counts it as a refused file, as for the other protocols.
TEST_F(HydraHostilePeerTest, AnUnusableOfferReachesTheReceiveCallbackWithoutAName) {
    struct TCase {
        const char* What;
        std::vector<uint8_t> Offer;
    };
    std::vector<uint8_t> badSize = THydraScriptedPeer::FInfo("bad size", 0);
    badSize[8] = 'z';
    const TCase cases[] = {
        {"a name of 4000 bytes", THydraScriptedPeer::FInfo(std::string(4000, 'n'), 100)},
        {"a size that is no number", badSize},
        {"no size at all", {'5', 'a', '0', '0', 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Fresh();
        Side->Answer = [](const TBatch& rx) {
            return rx.FileName.empty() ? TAcceptAnswer::Refuse : TAcceptAnswer::Accept;
        };
        Side->Start();
        ASSERT_TRUE(Peer->Open());
        Peer->Send(TPacketType::FInfo, c.Offer);
        std::optional<std::vector<uint8_t>> ack = Peer->WaitFor(TPacketType::FInfoAck);
        ASSERT_TRUE(ack);
        EXPECT_EQ(THydraScriptedPeer::WordOf(*ack), -1);
        EXPECT_EQ(Side->Offered, std::vector<std::string>{""});
        EXPECT_EQ(Side->Protocol->RxState(), THydra::TRxState::FInfo);
    }
}

} // namespace
