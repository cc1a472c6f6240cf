#include <gtest/gtest.h>

#include <filesystem>

#include "config/inbound/BadWazoo.h"
#include "engine/traffic/TossBwz.h"
#include "protocols/binkp/BinkP.h"
#include "tests/engine/traffic/TrafficFixture.h"
#include "tests/support/ports/FdPort.h"

namespace {

namespace fs = std::filesystem;

class StoreTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        protocol_ = CreateBinkP(*line_.Port);
        protocol_->RxBatch = std::make_unique<TBatch>();
    }

    // Offers the file, writes the bytes that arrive and finishes it as the protocol would.
    TAcceptAnswer Receive(const std::string& name, uint32_t size, const std::string& arrived,
                          TReceiveDisposition how) {
        TBatch& rx = *protocol_->RxBatch;
        rx.Clear();
        rx.FileName = name;
        rx.Size = size;
        rx.FileTime = 1700000000;
        TAcceptAnswer answer = Traffic().AcceptFile(*protocol_);
        if (answer != TAcceptAnswer::Accept) return answer;
        std::string rest = arrived.substr(std::min<size_t>(rx.RestartOffset, arrived.size()));
        EXPECT_EQ(rx.Stream->Write(rest.data(), rest.size()), rest.size());
        rx.Position = static_cast<uint32_t>(arrived.size());
        Traffic().FinishRece(*protocol_, how);
        return answer;
    }

    TSocketPairPort line_ = MakeSocketPairPort();
    std::unique_ptr<TBinkP> protocol_;
};

TEST_F(StoreTest, KeepsOnlyLargeUnfinishedFilesThatAreNoPackets) {
    struct Case {
        const char* name;
        size_t arrived;
        bool kept;
    };
    const Case cases[] = {{"part.zip", 20000, true},
                          {"part.pkt", 20000, false},
                          {"part.P2K", 20000, false},
                          {"small.zip", 10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = BWZList()->Count();
        ASSERT_EQ(Receive(c.name, 50000, TestBytes(c.arrived, 1), TReceiveDisposition::Unfinished),
                  TAcceptAnswer::Accept);
        EXPECT_EQ(BWZList()->Count() - before, c.kept ? 1 : 0);
    }
    EXPECT_TRUE(host_.Logged("3 Part of 'part.zip' (20,000b) is temporarily stored as")) << host_.Text();
    EXPECT_TRUE(host_.Logged("Failed to receive 'part.pkt', deleting")) << host_.Text();
    // One data file: the kept one.
    EXPECT_EQ(std::distance(fs::directory_iterator(Home("tmpin")), fs::directory_iterator()), 1);
}

// A received file never replaces one of that name: it waits in the store, and the store's pass
// places it once the name is free.
TEST_F(StoreTest, AFileWhoseNameIsTakenWaitsInTheStoreUntilTheNameIsFree) {
    WriteTestFile(SecureInbound() + "/same.zip", "theirs, older");
    ASSERT_EQ(Receive("same.zip", 5, "fresh", TReceiveDisposition::Complete), TAcceptAnswer::Accept);
    EXPECT_EQ(TestFileText(SecureInbound() + "/same.zip"), "theirs, older");
    EXPECT_TRUE(host_.Logged("Received/queued")) << host_.Text();
    ASSERT_EQ(BWZList()->Count(), 1);
    EXPECT_FALSE(BWZList()->Entry(0)->InUse);

    // Offered again, the whole file is in the store already: refused.
    NewSession();
    EXPECT_EQ(Receive("same.zip", 5, "fresh", TReceiveDisposition::Complete), TAcceptAnswer::Refuse);

    TickTimer timer;
    TossBwzStore(host_, timer, true);
    EXPECT_TRUE(host_.Logged("is still pending")) << host_.Text();
    EXPECT_TRUE(host_.Logged("[WZ] pending: 1, incomplete: 0")) << host_.Text();
    fs::rename(SecureInbound() + "/same.zip", SecureInbound() + "/same.old");
    // Within two minutes only a forced pass looks again.
    TossBwzStore(host_, timer, false);
    EXPECT_EQ(BWZList()->Count(), 1);
    TossBwzStore(host_, timer, true);
    EXPECT_EQ(BWZList()->Count(), 0);
    EXPECT_EQ(TestFileText(SecureInbound() + "/same.zip"), "fresh");
    EXPECT_TRUE(host_.Logged("[WZ] '" + SecureInbound() + "/same.zip' extracted from WaZoo queue"))
        << host_.Text();
}

// A session that ends inside a file lets the store have it back, so another line may resume it.
TEST_F(StoreTest, ASessionGoneInsideAFileLeavesItsEntryFree) {
    TBatch& rx = *protocol_->RxBatch;
    rx.FileName = "open.zip";
    rx.Size = 100;
    rx.FileTime = 1700000000;
    ASSERT_EQ(Traffic().AcceptFile(*protocol_), TAcceptAnswer::Accept);
    ASSERT_EQ(BWZList()->Count(), 1);
    EXPECT_TRUE(BWZList()->Entry(0)->InUse);
    rx.Stream.reset();
    traffic_.reset();
    EXPECT_FALSE(BWZList()->Entry(0)->InUse);
}

// The program dies inside a file: nothing of the session's end runs. The list on disk already
// names the file, and the next start takes the bytes its data file holds, so the offer that
// follows resumes there.
TEST_F(StoreTest, AProgramKilledInsideAFileResumesItAtTheNextStart) {
    TBatch& rx = *protocol_->RxBatch;
    rx.FileName = "big.zip";
    rx.Size = 100000;
    rx.FileTime = 1700000000;
    ASSERT_EQ(Traffic().AcceptFile(*protocol_), TAcceptAnswer::Accept);
    const std::string listFile = BWZList()->FileName;
    const std::string listAtDeath = TestFileText(listFile);
    EXPECT_NE(listAtDeath.find(" big.zip 100000 1700000000 0 "), std::string::npos) << listAtDeath;
    const std::string arrived = TestBytes(30000, 3);
    ASSERT_EQ(rx.Stream->Write(arrived.data(), arrived.size()), arrived.size());
    rx.Stream.reset();
    traffic_.reset();
    ASSERT_TRUE(CloseBWZLog());
    WriteTestFile(listFile, listAtDeath);

    ASSERT_TRUE(OpenBWZLog());
    ASSERT_EQ(BWZList()->Count(), 1);
    EXPECT_EQ(BWZList()->Entry(0)->Received, 30000);
    NewSession();
    ASSERT_EQ(Receive("big.zip", 100000, arrived + TestBytes(70000, 4), TReceiveDisposition::Complete),
              TAcceptAnswer::Accept);
    EXPECT_TRUE(host_.Logged("Receiving from offset 30,000")) << host_.Text();
    EXPECT_EQ(TestFileText(SecureInbound() + "/big.zip"), arrived + TestBytes(70000, 4));
}

} // namespace
