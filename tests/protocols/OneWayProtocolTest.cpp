/*
 * Checks how the one-way base class runs a pass: Start picks the direction from the callbacks it
 * is given, and NextStep hands over to the matching step of the derived class. A stub takes the
 * place of a real protocol, logs each call in Calls and ends its step with a status the test
 * chooses. The tests then compare that log, the batch pointers and Result before and after the
 * step.
 */
#include <gtest/gtest.h>

#include "core/text/GlobalFail.h"
#include "protocols/Protocol.h"
#include "tests/support/ports/FdPort.h"

namespace {

// Records which pass the base started and ends each step with the status it is given.
class TStubProtocol : public TOneWayProtocol {
public:
    using TOneWayProtocol::TOneWayProtocol;

    std::string Calls;
    TStatus EndStatus = TStatus::Fine;

    void Cancel() override { Status = TStatus::CancelledHere; }
    void GetStateText(std::string& text) override { text = "stub"; }
    void ReportTraf(uint32_t, uint32_t) override {}
    void InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) override {
        FAcceptFile = std::move(acceptFile);
        FFinishReceive = std::move(finishReceive);
        Calls += "InitReceive ";
    }
    void InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) override {
        FGetNextFile = std::move(getNextFile);
        FFinishSend = std::move(finishSend);
        Calls += "InitTransmit ";
    }
    bool ReceiveStep() override {
        Calls += "ReceiveStep ";
        // Status has to be in place before true is returned, because NextStep derives Result from
        // it when the pass ends.
        Status = EndStatus;
        return true;
    }
    bool TransmitStep() override {
        Calls += "TransmitStep ";
        Status = EndStatus;
        return true;
    }
};

class OneWayProtocolTest : public ::testing::Test {
protected:
    // Declared ahead of the protocol because members are built in this order and destroyed in
    // reverse: the port must exist when the protocol is given it.
    TSocketPairPort line = MakeSocketPairPort();
    TStubProtocol protocol{*line.Port};

    static TAcceptAnswer Accept(TBaseProtocol&) { return TAcceptAnswer::Accept; }
    static void FinishReceive(TBaseProtocol&, TReceiveDisposition) {}
    static void GetNext(TBaseProtocol&) {}
    static void FinishSend(TBaseProtocol&, TSendDisposition) {}
};

TEST_F(OneWayProtocolTest, AllFourCallbacksRunAReceivePass) {
    // Leftovers as if from an earlier pass, so that the checks for Ok and 0 below prove that Start
    // resets both.
    protocol.Result = TProtocolResult::FatalError;
    protocol.ErrorCount = 9;
    protocol.Start(Accept, FinishReceive, GetNext, FinishSend);
    EXPECT_EQ(protocol.Calls, "InitReceive ");
    EXPECT_NE(protocol.RxBatch, nullptr);
    EXPECT_EQ(protocol.TxBatch, nullptr);
    EXPECT_EQ(protocol.Result, TProtocolResult::Ok);
    EXPECT_EQ(protocol.ErrorCount, 0u);
    EXPECT_TRUE(protocol.NextStep());
    EXPECT_EQ(protocol.Calls, "InitReceive ReceiveStep ");
    EXPECT_EQ(protocol.RxBatch, nullptr);
}

TEST_F(OneWayProtocolTest, OnlySendCallbacksRunATransmitPass) {
    protocol.Start(nullptr, nullptr, GetNext, FinishSend);
    EXPECT_EQ(protocol.Calls, "InitTransmit ");
    EXPECT_NE(protocol.TxBatch, nullptr);
    EXPECT_TRUE(protocol.NextStep());
    EXPECT_EQ(protocol.Calls, "InitTransmit TransmitStep ");
}

TEST_F(OneWayProtocolTest, APassWithoutCallbacksIsAnInternalError) {
    // Start takes four nulls without complaint; the failure comes with the first NextStep.
    protocol.Start(nullptr, nullptr, nullptr, nullptr);
    EXPECT_THROW(protocol.NextStep(), EGlobalFailure);
}

TEST_F(OneWayProtocolTest, EndStatusSetsTheResultOnlyWhileItIsStillOk) {
    using S = TOneWayProtocol::TStatus;
    using R = TProtocolResult;
    struct Case {
        S status;
        R earlier, expected;
    };
    const Case cases[] = {
        {S::TimedOut, R::Ok, R::FatalTimeout},
        {S::CancelledByRemote, R::Ok, R::AbortedByRemote},
        {S::CancelledHere, R::Ok, R::Aborted},
        {S::CarrierLost, R::Ok, R::CarrierLost},
        {S::EndOfFile, R::Ok, R::Ok},
        {S::BlockCheckError, R::Ok, R::Ok},
        {S::TimedOut, R::IncompatibleOptions, R::IncompatibleOptions},
    };
    for (const auto& c : cases) {
        protocol.Start(Accept, FinishReceive, nullptr, nullptr);
        // Set after Start, which would put it back to Ok. In the last case IncompatibleOptions is
        // there before the step ends with TimedOut, and it stays instead of becoming FatalTimeout.
        protocol.Result = c.earlier;
        protocol.EndStatus = c.status;
        ASSERT_TRUE(protocol.NextStep());
        EXPECT_EQ(protocol.Result, c.expected) << static_cast<int>(c.status);
    }
}

TEST_F(OneWayProtocolTest, WaitTimeIsUnlimitedWithoutATimer) {
    EXPECT_EQ(protocol.WaitTime(), WaitUnlimited);
    EXPECT_FALSE(protocol.IsBiDir());
}

} // namespace
