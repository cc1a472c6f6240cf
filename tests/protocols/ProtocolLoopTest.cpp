#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/threads/Ticks.h"
#include "protocols/ProtocolLoop.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"

namespace {

// Streams a block a step while it asks for drain wake-ups, and returns from each step only once
// its output is out: as a socket port has it when its output thread takes the whole buffer at
// once and the step ends after that.
class TStreamingProtocol final : public TBaseProtocol {
public:
    TStreamingProtocol(TPort& port, int steps) : TBaseProtocol(port), steps_(steps) { WantsDrain = true; }

    void Cancel() override {}
    uint32_t WaitTime() override { return WaitUnlimited; }
    void Start(TAcceptFileFn, TFinishReceiveFn, TGetNextFileFn, TFinishSendFn) override {}
    void GetStateText(std::string& text) override { text.clear(); }
    void ReportTraf(uint32_t, uint32_t) override {}
    bool IsBiDir() override { return false; }
    bool NextStep() override {
        if (Steps == steps_) return true;
        ++Steps;
        const std::string block(100, 'x');
        Port.Write(block.data(), static_cast<int32_t>(block.size()));
        EXPECT_TRUE(WaitUntil([&] { return Port.OutUsed() == 0; }));
        return false;
    }

    std::atomic<int> Steps{0};

private:
    const int steps_;
};

TEST(ProtocolLoopTest, OutputThatDrainedBeforeTheWaitHasTheProtocolStepAgainAtOnce) {
    StartTickThread();
    TSocketPairPort pair = MakeSocketPairPort();
    constexpr int Steps = 50;
    // Each wait for input alone would last the whole maximum: 50 of them, well past the bound.
    constexpr uint32_t MaxWaitMs = 2000;
    TStreamingProtocol protocol(*pair.Port, Steps);
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread loop([&] { ended = RunProtocolPass(protocol, MaxWaitMs, [&] { return stop.load(); }); });
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); }));
    stop = true;
    loop.join();
    EXPECT_EQ(protocol.Steps, Steps);
    StopTickThread();
}

} // namespace
