/*
 * Checks the speed limits that end a slow session, and the speed and access texts written to the
 * logs. The clock stands still at Now and Moving sets a batch's start time and position by hand,
 * so each speed follows from two numbers and no bytes cross the socket pair. The minimums come
 * from host atoms, and host_.Cancelled counts how often a session was ended.
 */
#include <gtest/gtest.h>

#include "engine/traffic/CommonLog.h"
#include "engine/traffic/TrafficText.h"
#include "protocols/binkp/BinkP.h"
#include "tests/engine/traffic/TrafficFixture.h"
#include "tests/support/ports/FdPort.h"

namespace {

constexpr uint32_t Now = 1800000000;

class CpsTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        host_.Clock = Now;
        host_.IsOutgoing = false;
        protocol_ = CreateBinkP(*line_.Port);
    }

    // A batch that moved bytes in the last seconds.
    std::unique_ptr<TBatch> Moving(uint32_t bytes, uint32_t seconds) {
        auto batch = std::make_unique<TBatch>();
        batch->Stream = std::make_unique<TxMemoryStream>();
        batch->StartTime = Now - seconds;
        batch->Position = bytes;
        return batch;
    }

    TSocketPairPort line_ = MakeSocketPairPort();
    std::unique_ptr<TBinkP> protocol_;
};

TEST_F(CpsTest, ASpeedBelowTheMinimumEndsTheSessionOnceAndNoAtomMeansNoCheck) {
    // 6000 bytes in 20 seconds make 300 CPS. Without an atom there is no minimum to hold that
    // against.
    protocol_->RxBatch = Moving(300 * 20, 20);
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 0);

    host_.IntAtoms[AtomTransmitCpsMin] = 400; // the calling variant: not this session's
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 0);

    host_.IntAtoms[AtomAcceptCpsMin] = 400;
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 1);
    EXPECT_TRUE(host_.Logged("0 RX CPS too low (300), should be at least 400 - disconnecting"))
        << host_.Text();
    // The speed is still too low, but a session already being ended is not cancelled a second
    // time.
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 1);
}

// 1,000,000 bytes/s on a 100 Mbit/s line is 80%: below a 90% minimum, which 32-bit products of
// the speed would get wrong.
TEST_F(CpsTest, EfficiencyIsReckonedIn64BitsAndOnlyWhenTheCpsStepFoundNothing) {
    host_.Speed = 100000000;
    host_.IntAtoms[AtomAcceptEfficiencyMin] = 90;
    protocol_->RxBatch = Moving(1000000 * 20, 20);
    // The speed is 1,000,000 CPS, so this minimum fails first and the efficiency step is not
    // reached.
    host_.IntAtoms[AtomAcceptCpsMin] = 2000000;
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 1);
    EXPECT_FALSE(host_.Logged("Efficiency")) << host_.Text();

    // A new session is needed because the old one has been cancelled already. With the CPS atom
    // gone, the efficiency decides: 1,000,000 bytes are 8,000,000 bits a second, 8% of the line,
    // and the 90% minimum takes the product 90 * 100,000,000, which does not fit in 32 bits.
    NewSession();
    host_.IntAtoms.erase(AtomAcceptCpsMin);
    Traffic().CheckCPS(*protocol_);
    EXPECT_EQ(host_.Cancelled, 2);
    EXPECT_TRUE(
        host_.Logged("0 RX Efficiency 8% (8000000 of 100000000 BPS) is too low, should be at least 90% "
                     "(90000000 of 100000000 BPS) - disconnecting"))
        << host_.Text();
}

TEST(TrafficCpsText, DividesByAtLeastOneSecond) {
    EXPECT_EQ(CpsText(5000, 0, 0, 0), "5000 CPS, ");
    EXPECT_EQ(CpsText(5000, 10, 0, 0), "500 CPS, ");
    // Either minimum alone suppresses the text: 9 seconds are fewer than 10 here, and 100 bytes
    // are fewer than 256 below.
    EXPECT_EQ(CpsText(5000, 9, 10, 0), "");
    EXPECT_EQ(CpsText(100, 20, 10, 256), "");
}

TEST_F(CpsTest, AFileSentWithinItsFirstSecondIsLoggedWithoutACrash) {
    // Both minimums are 0 so that a file this small and quick still gets its speed logged.
    UpdateMemVorIni([](TMemVorIni& v) {
        v.CPS_MinSecs = 0;
        v.CPS_MinBytes = 0;
    });
    WriteTestFile(Home("files/now.zip"), std::string(1000, 'n'));
    WriteTestFile(OutRoot() + "/139c0001.flo", Home("files/now.zip") + "\r\n");
    protocol_->TxBatch = std::make_unique<TBatch>();
    Traffic().GetNextFile(*protocol_);
    ASSERT_TRUE(protocol_->TxBatch->Stream);
    // Stands in for the protocol having sent the whole file. The clock has not moved since the
    // start, so the 1000 bytes are divided by one second.
    protocol_->TxBatch->Position = 1000;
    Traffic().FinishSend(*protocol_, TSendDisposition::Sent);
    EXPECT_TRUE(host_.Logged("4 1000 CPS, Sent 'now.zip'")) << host_.Text();
}

TEST(TrafficAccessLog, WritesTheCommonLogForm) {
    // 15:10:01 local time on 14 December 2026, one hour east of Greenwich.
    const uint32_t utc = 1797257401;
    // The last argument is the zone in seconds: 14:10:01 UTC plus 3600 gives 15:10:01. A drive
    // path is turned into /c/ form in small letters, and a received file is logged as PUT.
    EXPECT_EQ(
        AccessLogLine({2, 5020, 1, 0}, "C:\\FIDO\\IN\\0001ABCD.PKT", 1234, CommonLogReceived, utc, 3600),
        "2:5020/1 - - [14/Dec/2026:15:10:01 +0100] \"PUT /c/fido/in/0001abcd.pkt\" 200 1234");
    // The zone is -19800 seconds, written as -0530: the sign applies to hours and minutes
    // together.
    EXPECT_EQ(AccessLogLine({2, 5020, 1, 0}, "/srv/out/a.zip", 7, CommonLogSent, utc, -5 * 3600 - 1800),
              "2:5020/1 - - [14/Dec/2026:08:40:01 -0530] \"GET /srv/out/a.zip\" 200 7");
}

} // namespace
