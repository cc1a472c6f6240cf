#pragma once
// A line thread run step by step on virtual time: a configuration with dial-up lines, a flags
// and a logs directory of the test's own, a recording dispatcher, and a wait between steps that
// moves the tick counter by the time-out instead of sleeping, so that any line timer expires at
// once.

// The engine's tests reach its private headers.
#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "core/threads/Ticks.h"
#include "engine/line/LineLog.h"
#include "engine/line/MlrThr.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/TempDir.h"
#include "tests/support/ports/MemoryPort.h"

// A memory port as a modem without a call shows it: no carrier.
std::unique_ptr<TMemoryPort> IdleModemPort();

class LineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a configured dial-up line; its id.
    int32_t AddLine(const std::string& name, const std::string& logName);
    // A listed, unstarted line thread with a memory port (kept in Port when asked for).
    TMailerThread* MakeDialup(int32_t lineId, TMemoryPort** port = nullptr);
    // The same on a port of the test's choice.
    TMailerThread* MakeDialupOn(int32_t lineId, std::unique_ptr<TPort> port);
    TMailerThread* MakeIp(uint8_t protCore = 2);
    // A TCP/IP line on the given port (a socket or a descriptor port).
    TMailerThread* MakeIpOn(std::unique_ptr<TPort> port, uint8_t protCore);
    // Steps until the line reaches state as its next state, at most bound steps.
    bool StepUntil(TMailerThread& line, TMailerState state, int bound = 20);
    void Step(TMailerThread& line) { TLineStepper(line).Step(); }
    // Runs the end of the line's loop and frees it as the dispatcher does.
    void EndLine(TMailerThread* line);

    std::string Flags(const std::string& rel = {}) const { return Below("flags", rel); }
    std::string Logs(const std::string& rel = {}) const { return Below("logs", rel); }
    std::string Below(const std::string& dir, const std::string& rel) const {
        return rel.empty() ? dir_ / dir : dir_ / (dir + "/" + rel);
    }
    // The files of a station for sessions with the real file traffic, below the test's
    // directory: the inbounds, the temporary inbound with its partial-receive list and the
    // outbound; undone at TearDown.
    void UseStationFiles();
    std::string Home(const std::string& rel) const { return (dir_ / rel); }

    // The virtual time that the waits of all lines have let pass.
    uint32_t VirtualMs() const { return virtualMs_; }

    TempDir dir_;
    std::unique_ptr<TRecordingDispatcher> dispatcher_;
    uint32_t savedTicks_ = 0;
    uint32_t virtualMs_ = 0;
    bool stationFiles_ = false;
    std::shared_ptr<const TMemVorIni> iniBeforeStation_;
};
