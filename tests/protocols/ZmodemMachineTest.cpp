#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/io/MemStreams.h"
#include "core/threads/Ticks.h"
#include "protocols/Zmodem.h"
#include "protocols/ZmodemFileInfo.h"
#include "tests/core/FailingStream.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

using zm::TFrame;
using zm::TFrameEnd;
using zm::THeader;

// The remote's side of a conversation, built with the same frame writers.
class TCrafted {
public:
    TCrafted& Hex(const THeader& h) {
        zm::AppendHexHeader(bytes_, h, false);
        return *this;
    }
    TCrafted& Bin(const THeader& h) {
        zm::AppendBinaryHeader(bytes_, h, true, escaper_);
        return *this;
    }
    TCrafted& Sub(const std::string& data, TFrameEnd end) {
        zm::AppendSubpacket(bytes_, reinterpret_cast<const uint8_t*>(data.data()), data.size(), end, true,
                            escaper_);
        return *this;
    }
    TCrafted& File(const std::string& name, uint32_t size) {
        auto info = zm::BuildFileInfo({name, size, 0});
        Bin(THeader::WithFlags(TFrame::ZFILE, 0));
        return Sub(std::string(info.begin(), info.end()), TFrameEnd::CrcW);
    }
    std::string Take() {
        std::string text(bytes_.begin(), bytes_.end());
        bytes_.clear();
        return text;
    }

private:
    std::vector<uint8_t> bytes_;
    zm::TEscaper escaper_;
};

std::string BinText(const THeader& h) {
    std::vector<uint8_t> out;
    zm::TEscaper escaper;
    zm::AppendBinaryHeader(out, h, true, escaper);
    return std::string(out.begin(), out.end());
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string HexText(const THeader& h) {
    std::vector<uint8_t> out;
    zm::AppendHexHeader(out, h, false);
    return std::string(out.begin(), out.end());
}

// The tick counter stands still: no timer runs out while a test steps the machine.
class ZmodemMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedTicks_ = TickCounter;
        TickCounter = 1000;
    }
    void TearDown() override { TickCounter = savedTicks_; }

    void StartReceive(std::vector<TAcceptAnswer> answers, uint32_t pass = 0) {
        answers_ = std::move(answers);
        zm_ = CreateZmodem(port_, ZmodemBigBlocks);
        zm_->LineSpeed = 115200;
        zm_->PassCount = pass;
        zm_->Start(
            [this](TBaseProtocol& p) {
                offered_.push_back(p.RxBatch->FileName);
                TAcceptAnswer a = answers_.empty() ? TAcceptAnswer::Accept : answers_.front();
                if (!answers_.empty()) answers_.erase(answers_.begin());
                if (a == TAcceptAnswer::Accept) p.RxBatch->Stream = makeStream_(p.RxBatch->FileName, "");
                return a;
            },
            [this](TBaseProtocol& p, TReceiveDisposition d) {
                received_.push_back(d);
                p.RxBatch->Stream.reset();
            },
            nullptr, nullptr);
    }

    void StartSend(uint32_t size, const std::string& data) {
        zm_ = CreateZmodem(port_, ZmodemBigBlocks);
        zm_->LineSpeed = lineSpeed_;
        zm_->Start(
            nullptr, nullptr,
            [this, size, data](TBaseProtocol& p) {
                if (given_++ > 0) return;
                p.TxBatch->Stream = makeStream_("file.bin", data);
                (void)p.TxBatch->SetFileName("file.bin");
                p.TxBatch->Size = size;
            },
            [this](TBaseProtocol& p, TSendDisposition d) {
                sent_.push_back(d);
                p.TxBatch->Stream.reset();
            });
    }

    // Feeds what the remote says and steps until the protocol has read it all.
    std::string Say(const std::string& bytes) {
        port_.Feed(bytes);
        for (int i = 0; i < 100 && !done_; ++i) {
            done_ = zm_->NextStep();
            if (port_.Unread() == 0) break;
        }
        return port_.TakeOutput();
    }

    // Sends an empty file to a receiver that takes it; returns what was said to its last ZRINIT.
    std::string SendAnEmptyFileUpToZfin() {
        StartSend(0, "");
        Say("");
        TCrafted remote;
        remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFC32));
        Say(remote.Take());
        remote.Hex(THeader::WithPosition(TFrame::ZRPOS, 0));
        Say(remote.Take());
        remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFC32));
        return Say(remote.Take());
    }

    // Starts sending a file of size bytes to a receiver that took the offer from offset 0; the data
    // and the ZEOF are out.
    void SendUpToZeof(uint32_t size) {
        StartSend(size, std::string(size, 'd'));
        Say("");
        TCrafted remote;
        remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
        Say(remote.Take());
        remote.Hex(THeader::WithPosition(TFrame::ZRPOS, 0));
        Say(remote.Take());
        // The ZEOF has drained: its answer is waited for from now on.
        Say("");
    }

    // Lets ticks pass and steps; once more so that a ZEOF sent then drains and its wait begins.
    std::string After(uint32_t ticks) {
        TickCounter += ticks;
        std::string out = Say("");
        return out + Say("");
    }

    TMakeStream makeStream_ = MemoryStreamOf;
    TMemoryPort port_;
    std::unique_ptr<TZmodem> zm_;
    std::vector<TAcceptAnswer> answers_;
    std::vector<std::string> offered_;
    std::vector<TReceiveDisposition> received_;
    std::vector<TSendDisposition> sent_;
    int given_ = 0;
    bool done_ = false;
    uint32_t lineSpeed_ = 115200;
    uint32_t savedTicks_ = 0;
};

// A ZSINIT whose attention string fills all 32 bytes: the attention sent later stops after 31.
TEST_F(ZmodemMachineTest, AFullAttentionStringKeepsItsNul) {
    StartReceive({});
    Say("");
    TCrafted remote;
    std::string attention(32, 'A');
    remote.Bin(THeader::WithFlags(TFrame::ZSINIT, 0)).Sub(attention, TFrameEnd::CrcW);
    EXPECT_NE(Say(remote.Take()).find(HexText(THeader::WithPosition(TFrame::ZACK, 0))), std::string::npos);
    remote.File("a.bin", 100);
    std::string afterFile = Say(remote.Take());
    EXPECT_NE(afterFile.find(HexText(THeader::WithPosition(TFrame::ZRPOS, 0))), std::string::npos);
    // Data at a position the receiver did not ask for: it interrupts with the attention string.
    remote.Bin(THeader::WithPosition(TFrame::ZDATA, 50)).Sub("x", TFrameEnd::CrcG);
    std::string out = Say(remote.Take());
    EXPECT_EQ(out.rfind(std::string(31, 'A') + HexText(THeader::WithPosition(TFrame::ZRPOS, 0)), 0), 0u)
        << out;
    EXPECT_EQ(out.find(std::string(32, 'A')), std::string::npos);
}

// lrzsz's sz offers a deferred file again at once, for ever: the second offer is skipped.
TEST_F(ZmodemMachineTest, AFileOfferedAgainAfterZferrIsSkipped) {
    StartReceive({TAcceptAnswer::Delay});
    Say("");
    TCrafted remote;
    remote.File("later.bin", 10);
    EXPECT_NE(Say(remote.Take()).find(HexText(THeader::WithPosition(TFrame::ZFERR, 0))), std::string::npos);
    remote.File("later.bin", 10);
    EXPECT_NE(Say(remote.Take()).find(HexText(THeader::WithPosition(TFrame::ZSKIP, 0))), std::string::npos);
    EXPECT_EQ(offered_, std::vector<std::string>{"later.bin"});
    remote.File("other.bin", 10);
    EXPECT_NE(Say(remote.Take()).find(HexText(THeader::WithPosition(TFrame::ZRPOS, 0))), std::string::npos);
    EXPECT_EQ(offered_, (std::vector<std::string>{"later.bin", "other.bin"}));
}

// The "/" of a ZModem name becomes "\" before the engine sees it, so that no name rule can take
// it for a plain name.
TEST_F(ZmodemMachineTest, ANameWithADirectoryReachesTheEngineWithBackslashes) {
    StartReceive({TAcceptAnswer::Refuse});
    Say("");
    TCrafted remote;
    remote.File("../etc/passwd", 10);
    std::string out = Say(remote.Take());
    EXPECT_EQ(offered_, std::vector<std::string>{"..\\etc\\passwd"});
    // A refusal asks for the end of the file.
    EXPECT_NE(out.find(HexText(THeader::WithPosition(TFrame::ZRPOS, 10))), std::string::npos);
    remote.Hex(THeader::WithPosition(TFrame::ZEOF, 10));
    Say(remote.Take());
    EXPECT_EQ(received_, std::vector<TReceiveDisposition>{TReceiveDisposition::Refused});
}

// How the sender reports a file by where the receiver's ZRPOS puts it.
TEST_F(ZmodemMachineTest, TheEndOfFileCountsAsARefusalOnlyWhenTheFileHadData) {
    struct TCase {
        const char* What;
        uint32_t Size;
        std::vector<uint32_t> Rpos;
        TSendDisposition Want;
    };
    const TCase cases[] = {
        {"an empty file", 0, {0}, TSendDisposition::Sent},
        {"asked for the end", 100, {100}, TSendDisposition::Refused},
        {"asked with -1", 100, {0xFFFFFFFF}, TSendDisposition::Refused},
        // The data went out and the ZEOF was spoilt on the way: the receiver has it all.
        {"asked for the end after the data", 100, {0, 100}, TSendDisposition::Sent},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        sent_.clear();
        given_ = 0;
        done_ = false;
        StartSend(c.Size, std::string(c.Size, 'd'));
        EXPECT_EQ(Say("").rfind("rz\r", 0), 0u);
        TCrafted remote;
        remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
        Say(remote.Take());
        for (uint32_t rpos : c.Rpos) {
            remote.Hex(THeader::WithPosition(TFrame::ZRPOS, rpos));
            Say(remote.Take());
            Say("");
        }
        remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
        Say(remote.Take());
        EXPECT_EQ(sent_, std::vector<TSendDisposition>{c.Want});
        port_.TakeOutput();
    }
}

// A file that can no longer be read, positioned or written ends the pass as a file error, and
// the engine hears of it once.
TEST_F(ZmodemMachineTest, AFailingFileEndsThePassAsAFileError) {
    constexpr uint64_t Unlimited = std::numeric_limits<uint64_t>::max() / 2;
    constexpr uint32_t AnySeek = std::numeric_limits<uint32_t>::max();
    struct TCase {
        const char* What;
        bool Sending;
        uint64_t Budget;
        uint32_t Seeks;
        std::vector<uint32_t> Rpos;
        bool Cancels;
    };
    const TCase cases[] = {
        {"the first read gives nothing", true, 0, AnySeek, {0}, true},
        {"a read within the file gives nothing", true, 1500, AnySeek, {0}, true},
        {"the seek to the ZRPOS position fails", true, Unlimited, 0, {0}, false},
        {"the seek to the start of the data fails", true, Unlimited, 1, {0}, false},
        {"the seek to a later ZRPOS fails", true, Unlimited, 2, {0, 1024}, false},
        {"the first write fails", false, 0, AnySeek, {}, true},
        {"a write within the file is short", false, 60, AnySeek, {}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        sent_.clear();
        received_.clear();
        given_ = 0;
        done_ = false;
        makeStream_ = FailingFile(c.Sending ? "file.bin" : "a.bin", c.Budget, c.Seeks);
        TCrafted remote;
        std::string out;
        if (c.Sending) {
            StartSend(3000, std::string(3000, 'd'));
            Say("");
            remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
            Say(remote.Take());
            for (uint32_t rpos : c.Rpos) {
                remote.Hex(THeader::WithPosition(TFrame::ZRPOS, rpos));
                out += Say(remote.Take());
            }
        } else {
            StartReceive({});
            Say("");
            remote.File("a.bin", 100);
            Say(remote.Take());
            remote.Bin(THeader::WithPosition(TFrame::ZDATA, 0))
                .Sub(std::string(50, 'x'), TFrameEnd::CrcG)
                .Sub(std::string(50, 'y'), TFrameEnd::CrcE);
            out += Say(remote.Take());
        }
        for (int i = 0; i < 20 && !done_; ++i) out += Say("");
        EXPECT_TRUE(done_);
        if (c.Sending) {
            EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::ReadError});
        } else {
            EXPECT_EQ(received_, std::vector<TReceiveDisposition>{TReceiveDisposition::WriteError});
        }
        EXPECT_EQ(zm_->Result, TProtocolResult::FatalError);
        EXPECT_EQ(out.find(std::string(8, zm::CAN)) != std::string::npos, c.Cancels);
        port_.TakeOutput();
    }
}

TEST_F(ZmodemMachineTest, AFileOfTwoGibibytesIsNotOffered) {
    struct TLog : TProtocolEvents {
        void LogFile(TBaseProtocol& p, TProtocolEvent event) override {
            if (event == TProtocolEvent::DetailLevel3) Lines.push_back(p.EventText);
        }
        std::vector<std::string> Lines;
    } log;
    StartSend(0x80000000u, "");
    zm_->LogFile = &log;
    Say("");
    TCrafted remote;
    remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFC32));
    std::string out = Say(remote.Take());
    EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::ReadError});
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_NE(log.Lines[0].find("2 GiB or more"), std::string::npos) << log.Lines[0];
    // Nothing was offered: the batch ends.
    EXPECT_NE(out.find(HexText(THeader::WithPosition(TFrame::ZFIN, 0))), std::string::npos);
}

// The first ZFIN of a second (receive) pass ends the remote's sending pass, not ours.
TEST_F(ZmodemMachineTest, ASecondPassAnswersTheFirstZfinWithAFreshZrinit) {
    const std::string zrinit =
        HexText(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
    const std::string zfin = HexText(THeader::WithPosition(TFrame::ZFIN, 0));
    for (uint32_t pass : {0u, 1u}) {
        SCOPED_TRACE(pass);
        done_ = false;
        StartReceive({}, pass);
        EXPECT_EQ(Say(""), zrinit);
        std::string out = Say(zfin);
        EXPECT_EQ(out, pass == 0 ? zfin : zrinit);
        if (pass == 1) {
            EXPECT_EQ(Say(zfin), zfin);
        }
    }
}

TEST_F(ZmodemMachineTest, AZfinThatIsNotAnsweredStillEndsTheBatchWell) {
    EXPECT_NE(SendAnEmptyFileUpToZfin().find(HexText(THeader::WithPosition(TFrame::ZFIN, 0))),
              std::string::npos);
    EXPECT_FALSE(done_);
    // T at 115200 bps is 5 seconds: 100 ticks.
    TickCounter += 101;
    Say("");
    EXPECT_TRUE(done_);
    EXPECT_EQ(zm_->Result, TProtocolResult::Ok);
    EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::Sent});
}

// Once the batch has ended only the ZFINs are left; a peer that hangs up then (as sz does after
// its "OO", or a receiver that does not wait for one) has lost no carrier.
TEST_F(ZmodemMachineTest, AHangUpOnceTheBatchHasEndedIsNoCarrierLoss) {
    const std::string zfin = HexText(THeader::WithPosition(TFrame::ZFIN, 0));
    StartReceive({});
    Say("");
    // Our ZFIN waits in the drain.
    port_.PendingOut = 1;
    EXPECT_EQ(Say(zfin), zfin);
    ASSERT_FALSE(done_);
    port_.PendingOut = 0;
    port_.LiveDcd = false;
    Say("");
    ASSERT_TRUE(done_);
    EXPECT_EQ(zm_->Result, TProtocolResult::Ok);

    done_ = false;
    port_.LiveDcd = true;
    port_.SetCarrier(true);
    EXPECT_NE(SendAnEmptyFileUpToZfin().find(zfin), std::string::npos);
    ASSERT_FALSE(done_);
    // The receiver's ZFIN is in and the line is gone before the next step.
    port_.LiveDcd = false;
    Say(zfin);
    ASSERT_TRUE(done_);
    EXPECT_EQ(zm_->Result, TProtocolResult::Ok);
    EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::Sent});
}

// A receiver that asks again and again for data it had already asked for (or for earlier data)
// takes no new data: past the retry limit the file fails and the session ends. One whose ZRPOS
// moves on is making progress however often it asks.
TEST_F(ZmodemMachineTest, RepositionsWithoutProgressEndTheFile) {
    struct TCase {
        const char* What;
        std::vector<uint32_t> Offsets;
        bool Fails;
    };
    std::vector<uint32_t> same(40, 0), back, forward;
    for (uint32_t i = 0; i < 40; ++i) back.push_back(i % 2 == 0 ? 500 : 100);
    for (uint32_t i = 0; i < 40; ++i) forward.push_back(10 * i);
    const TCase cases[] = {
        {"the same offset", same, true},
        {"earlier offsets", back, true},
        {"offsets that move on", forward, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        sent_.clear();
        given_ = 0;
        done_ = false;
        SendUpToZeof(1000);
        TCrafted remote;
        size_t asked = 0;
        for (uint32_t offset : c.Offsets) {
            if (done_) break;
            ++asked;
            remote.Hex(THeader::WithPosition(TFrame::ZRPOS, offset));
            Say(remote.Take());
            Say("");
        }
        EXPECT_EQ(done_, c.Fails) << "after " << asked << " ZRPOS";
        if (c.Fails) {
            EXPECT_LE(asked, 22u);
            EXPECT_EQ(zm_->Result, TProtocolResult::FatalError);
            EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::Aborted});
        } else {
            EXPECT_TRUE(sent_.empty());
        }
        port_.TakeOutput();
    }
}

// The length of the first subpacket after the ZDATA for position, in a file of 'd' bytes.
size_t FirstBlockAt(const std::string& out, uint32_t position) {
    size_t at = out.find(BinText(THeader::WithPosition(TFrame::ZDATA, position)));
    if (at == std::string::npos) return 0;
    at += BinText(THeader::WithPosition(TFrame::ZDATA, position)).size();
    size_t end = out.find_first_not_of('d', at);
    return end - at;
}

// The block size grows after nine blocks sent; a ZRPOS for data from before it grew shows those
// blocks did not all arrive, so the size halves from what it was at that data, not from the size
// it grew to meanwhile (on a full line it swung between two sizes too big for a noisy line).
TEST_F(ZmodemMachineTest, AZrposForDataBeforeTheBlockSizeGrewHalvesTheSizeThatFailed) {
    const uint32_t size = 100000;
    StartSend(size, std::string(size, 'd'));
    Say("");
    TCrafted remote;
    remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
    Say(remote.Take());
    remote.Hex(THeader::WithPosition(TFrame::ZRPOS, 0));
    std::string out = Say(remote.Take());
    const size_t first = FirstBlockAt(out, 0);
    ASSERT_GT(first, 256u);
    // The whole file went out and the size grew on the way.
    ASSERT_NE(out.find(BinText(THeader::WithPosition(TFrame::ZEOF, size))), std::string::npos);
    remote.Hex(THeader::WithPosition(TFrame::ZRPOS, 100));
    EXPECT_EQ(FirstBlockAt(Say(remote.Take()), 100), first / 2);
}

// rz waits ten seconds for data after its ZRPOS, and each ZEOF at the wrong place starts that
// wait again: the wait for the answer to ZEOF starts at T and doubles with every ZEOF left
// unanswered, so that a receiver whose ZRPOS was lost repeats it before our next ZEOF.
TEST_F(ZmodemMachineTest, UnansweredZeofsAreResentLessAndLessOften) {
    const std::string zeof = BinText(THeader::WithPosition(TFrame::ZEOF, 1000));
    SendUpToZeof(1000);
    // T at 115200 bps is 5 seconds: 100 ticks.
    EXPECT_EQ(Count(After(99), zeof), 0u);
    EXPECT_EQ(Count(After(2), zeof), 1u) << "the first ZEOF is resent after T";
    EXPECT_EQ(Count(After(101), zeof), 0u);
    EXPECT_EQ(Count(After(100), zeof), 1u) << "then after 2T";
    EXPECT_EQ(Count(After(201), zeof), 0u);
    EXPECT_EQ(Count(After(200), zeof), 1u) << "then after 4T";
    EXPECT_EQ(Count(After(399), zeof), 0u);
    EXPECT_EQ(Count(After(2), zeof), 1u) << "and no longer than that";
    // The receiver's repeated ZRPOS gets through; the ZEOF after the data waits T again.
    TCrafted remote;
    remote.Hex(THeader::WithPosition(TFrame::ZRPOS, 900));
    std::string resent = Say(remote.Take());
    resent += Say("");
    EXPECT_EQ(Count(resent, zeof), 1u);
    EXPECT_EQ(Count(After(101), zeof), 1u);
    remote.Hex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
    Say(remote.Take());
    EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::Sent});
    EXPECT_EQ(zm_->Result, TProtocolResult::Ok);
}

// A receiver that took the data and then says nothing more: however the waits for the answer to
// ZEOF grow, the sender gives up once T with its twenty retries has passed since the first ZEOF,
// at 115200 bps (T 5 s) and on a pipe without a line speed (T 120 s).
TEST_F(ZmodemMachineTest, AReceiverSilentAfterZeofEndsThePassWithinTheRetriesOfT) {
    for (auto [speed, t] : {std::pair{115200u, 5u}, std::pair{0u, 120u}}) {
        SCOPED_TRACE(speed);
        lineSpeed_ = speed;
        done_ = false;
        given_ = 0;
        sent_.clear();
        SendUpToZeof(1000);
        const uint32_t start = TickCounter;
        const uint32_t bound = 21 * t * 20;
        while (!done_ && TickCounter - start < 4 * bound) (void)After(20);
        ASSERT_TRUE(done_);
        EXPECT_LE(TickCounter - start, bound + 40);
        EXPECT_EQ(zm_->Result, TProtocolResult::FatalTimeout);
        EXPECT_EQ(sent_, std::vector<TSendDisposition>{TSendDisposition::Aborted});
    }
}

// The attention string of a ZSINIT may hold pauses (0xDE, a second each). A remote must not be
// able to put the session thread to sleep with them: one pause per attention, a few a session,
// and the step returns during the pause so that the timers and the carrier are still watched.
TEST_F(ZmodemMachineTest, PausesInTheAttentionStringAreBounded) {
    const std::string zrpos = HexText(THeader::WithPosition(TFrame::ZRPOS, 0));
    StartReceive({});
    Say("");
    TCrafted remote;
    remote.Bin(THeader::WithFlags(TFrame::ZSINIT, 0))
        .Sub("a\xDE"
             "b" +
                 std::string(8, '\xDE') + "c",
             TFrameEnd::CrcW);
    Say(remote.Take());
    remote.File("a.bin", 100);
    EXPECT_NE(Say(remote.Take()).find(zrpos), std::string::npos);
    for (int error = 0; error < 5; ++error) {
        SCOPED_TRACE(error);
        // Data at a place the receiver did not ask for: it interrupts with the attention string.
        remote.Bin(THeader::WithPosition(TFrame::ZDATA, 50)).Sub("x", TFrameEnd::CrcG);
        auto began = std::chrono::steady_clock::now();
        std::string out = Say(remote.Take());
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "the step slept";
        if (error < 3) {
            EXPECT_EQ(out, "a");
            EXPECT_LE(zm_->WaitTime(), 1000u);
            EXPECT_EQ(After(10), "") << "half the pause";
            EXPECT_EQ(After(11), "bc" + zrpos);
        } else {
            EXPECT_EQ(out, "abc" + zrpos) << "the pauses of the session are spent";
        }
    }
    EXPECT_FALSE(done_);
}

// A name is at most 254 bytes; a longer one reaches the engine as no name at all, which it
// refuses like any other unusable name, rather than cut to a name the sender never gave.
TEST_F(ZmodemMachineTest, ANameLongerThan254BytesIsUnusable) {
    struct TCase {
        size_t Length;
        bool Usable;
    };
    for (const TCase c : {TCase{254, true}, TCase{255, false}, TCase{300, false}, TCase{4000, false}}) {
        SCOPED_TRACE(c.Length);
        offered_.clear();
        done_ = false;
        StartReceive({TAcceptAnswer::Refuse});
        Say("");
        TCrafted remote;
        remote.File(std::string(c.Length, 'n'), 10);
        std::string out = Say(remote.Take());
        ASSERT_EQ(offered_.size(), 1u);
        EXPECT_EQ(offered_[0], c.Usable ? std::string(c.Length, 'n') : std::string());
        EXPECT_NE(out.find(HexText(THeader::WithPosition(TFrame::ZRPOS, 10))), std::string::npos);
    }
}

} // namespace
