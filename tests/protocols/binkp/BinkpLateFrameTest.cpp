// BinkP driven step by step over memory, with the remote's frame arriving at each moment of a
// step at which the protocol looks at the line: whatever moment it is, the frame moves the
// session on. An answerer that takes requests holds its end of batch until the caller's has come;
// the caller's end of batch arriving while the step looked at the line for the last time must
// still release ours, or both sides wait for each other until the timeout.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/threads/Ticks.h"
#include "lines/BinkpCommand.h"
#include "protocols/binkp/BinkP.h"
#include "tests/protocols/binkp/BinkpFixture.h"
#include "tests/support/ports/MemoryPort.h"

namespace {

// The answers of a session that takes requests the caller does not announce: our end of batch
// waits for the caller's.
class TEobAfterTheirs : public TBinkpTestEvents {
public:
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override {
        TBinkpTestEvents::LogFile(protocol, event);
        if (event == TProtocolEvent::ReceiveEndOfBatch) theirsEnded_ = true;
        if (event == TProtocolEvent::FreqState) protocol.EventText = theirsEnded_ ? "b" : "a";
    }

private:
    bool theirsEnded_ = false;
};

TEST(BinkpLateFrameTest, TheCallersEndOfBatchReleasesOursAtWhateverLookItArrives) {
    TickCounter = 1000;
    const std::string eob = Frame(TBinkpCmd::M_EOB, "");
    for (int arrivesAtLook = 1; arrivesAtLook <= 6; ++arrivesAtLook) {
        SCOPED_TRACE("the end of batch arrives at look " + std::to_string(arrivesAtLook));
        TMemoryPort port;
        TBinkP binkp(port);
        TEobAfterTheirs events;
        binkp.LogFile = &events;
        binkp.Start([](TBaseProtocol&) { return TAcceptAnswer::Accept; },
                    [](TBaseProtocol&, TReceiveDisposition) {}, [](TBaseProtocol&) {},
                    [](TBaseProtocol&, TSendDisposition) {});
        port.Feed(Frame(TBinkpCmd::M_NUL, "SYS scripted") + Frame(TBinkpCmd::M_ADR, "2:5020/1") +
                  Frame(TBinkpCmd::M_PWD, "-"));
        for (int i = 0; i < 20 && binkp.TxState() != TBinkpTxState::CheckSendEOB; ++i)
            ASSERT_FALSE(binkp.NextStep());
        ASSERT_EQ(binkp.TxState(), TBinkpTxState::CheckSendEOB);
        ASSERT_FALSE(binkp.NextStep());
        ASSERT_EQ(binkp.TxState(), TBinkpTxState::CheckSendEOB) << "ours must wait for theirs";
        (void)port.TakeOutput();

        int looks = 0;
        port.BeforeReadyCheck = [&] {
            if (++looks == arrivesAtLook) port.Feed(eob);
        };
        (void)binkp.NextStep();
        port.BeforeReadyCheck = nullptr;
        if (looks < arrivesAtLook) continue;
        // No more input comes: the line thread steps again only for a timer or the output's drain,
        // which the session asks for only while it streams.
        for (int i = 0; i < 3 && binkp.TxState() != TBinkpTxState::Done; ++i)
            if (binkp.WantsDrain) (void)binkp.NextStep();
        EXPECT_EQ(binkp.RxState(), TBinkpRxState::Done);
        EXPECT_EQ(binkp.TxState(), TBinkpTxState::Done);
        EXPECT_NE(port.TakeOutput().find(eob), std::string::npos);
    }
}

} // namespace
