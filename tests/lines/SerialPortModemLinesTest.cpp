#include <gtest/gtest.h>

#include <algorithm>

#include "config/ini/RegSwitches.h"
#include "core/base/Events.h"
#include "core/io/Registry.h"
#include "lines/SerialPort.h"
#include "tests/support/ParsedScenario.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/ModemSim.h"
#include "tests/support/ports/PortReads.h"

namespace {

class SerialPortModemLinesTest : public ::testing::Test {
protected:
    std::unique_ptr<TSerialPort> Open(const TModemSim& sim) {
        std::string error;
        auto port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error,
                                   dir_.Path().string(), sim.LinesPath());
        EXPECT_TRUE(port) << error;
        return port;
    }

    void Command(TSerialPort& port, const std::string& command, const std::string& reply) {
        port.Write(command.data(), static_cast<int32_t>(command.size()));
        std::string expected = command + reply;
        EXPECT_EQ(TakeChars(port, expected.size()), expected);
    }

    TempDir dir_;
};

TEST_F(SerialPortModemLinesTest, CarrierAndRingComeFromTheModemAndDtrGoesToIt) {
    TModemSim sim(Scenario("modem\n  ring-interval 300ms\ndial 1\n  connect 33600/ARQ\ncall in\n  ring 1\n"),
                  dir_ / "modem.lines");
    auto port = Open(sim);
    ASSERT_TRUE(port);
    // A new port drops DTR; a modem without a call shows DSR and CTS but no carrier.
    EXPECT_TRUE(WaitUntil([&] { return (port->Lamps() & (LampCTS | LampDSR)) == (LampCTS | LampDSR); }));
    EXPECT_FALSE(port->DCD());
    EXPECT_FALSE(port->Carrier());
    EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("dtr 0") || !sim.Dtr(); }));
    port->SetDTR(1);
    EXPECT_TRUE(WaitUntil([&] { return sim.Dtr(); }));

    THandle carrierChanged = CreateEvt(false);
    port->SetCarrierEvent(&carrierChanged);
    Command(*port, "ATD1\r", "\r\nCONNECT 33600/ARQ\r\n");
    EXPECT_TRUE(WaitUntil([&] { return port->DCD(); }));
    EXPECT_EQ(WaitEvt(carrierChanged, 0), WAIT_OBJECT_0);

    // The remote hangs up: the carrier drops on the port.
    ResetEvt(carrierChanged);
    sim.DropCarrier();
    EXPECT_EQ(TakeChars(*port, 14), "\r\nNO CARRIER\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !port->DCD(); }));
    EXPECT_EQ(WaitEvt(carrierChanged, 0), WAIT_OBJECT_0);

    // Dropping DTR hangs the modem up.
    Command(*port, "ATD1\r", "\r\nCONNECT 33600/ARQ\r\n");
    ASSERT_TRUE(WaitUntil([&] { return port->DCD(); }));
    port->SetDTR(0);
    EXPECT_EQ(TakeChars(*port, 14), "\r\nNO CARRIER\r\n");
    EXPECT_TRUE(sim.SawEvent("hangup"));
    EXPECT_TRUE(WaitUntil([&] { return !port->DCD(); }));
    port->SetCarrierEvent(nullptr);

    // RI pulses with the RING.
    port->SetDTR(1);
    sim.PlayCall("in");
    EXPECT_EQ(TakeChars(*port, 8), "\r\nRING\r\n");
    EXPECT_TRUE(WaitUntil([&] { return (port->Lamps() & LampRING) != 0; }));

    // A port that closes has dropped DTR.
    ASSERT_TRUE(WaitUntil([&] { return sim.Dtr(); }));
    port.reset();
    EXPECT_TRUE(WaitUntil([&] { return !sim.Dtr(); }));
}

// A port that keeps its line at close leaves DTR up: the call goes on with no port on the line,
// the port that takes the line back finds its carrier without dropping DTR, and its own close
// hangs up as every port's does.
TEST_F(SerialPortModemLinesTest, KeptLineCarriesTheCallFromOnePortToTheNext) {
    TModemSim sim(Scenario("dial 1\n  connect 33600/ARQ\n"), dir_ / "modem.lines");
    auto port = Open(sim);
    ASSERT_TRUE(port);
    port->SetDTR(1);
    Command(*port, "ATD1\r", "\r\nCONNECT 33600/ARQ\r\n");
    ASSERT_TRUE(WaitUntil([&] { return port->DCD(); }));

    const TKeptSerialLine kept = port->KeepLineAtClose();
    EXPECT_TRUE(kept.HangUpOnClose);
    port.reset();
    std::string error;
    port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error, dir_.Path().string(),
                          sim.LinesPath(), kept);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->DTR(), 1);
    EXPECT_TRUE(WaitUntil([&] { return port->DCD(); }));
    port->Write("data", 4);
    EXPECT_TRUE(WaitUntil([&] { return sim.DataFromDte() == "data"; })) << sim.DataFromDte();
    EXPECT_TRUE(sim.Dtr());
    EXPECT_TRUE(sim.Dcd());
    const std::vector<std::string> events = sim.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "dtr 0"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "hangup"), 0);

    port.reset();
    EXPECT_TRUE(WaitUntil([&] { return !sim.Dtr() && sim.SawEvent("hangup"); }));
}

TEST_F(SerialPortModemLinesTest, TheConfigurationNamesTheChannel) {
    ScopedEnv registry("KELVO_REGISTRY", dir_ / "registry.ini");
    EXPECT_EQ(SerialModemLinesPath(3), "");
    THklmKey key = CreateHklmKey(RegSwitchesKey);
    ASSERT_NE(key, InvalidHklmKey);
    ASSERT_TRUE(RegWriteStr(key, "COM3Lines", dir_ / "modem.lines"));
    CloseHklmKey(key);
    EXPECT_EQ(SerialModemLinesPath(3), dir_ / "modem.lines");
    EXPECT_EQ(SerialModemLinesPath(2), "");

    // A channel that is configured but not there keeps the port closed.
    TModemSim sim(TModemScenario{});
    std::string error;
    auto port = OpenSerialPort(sim.SlavePath(), plat::SerialLineSettings{}, false, error,
                               dir_.Path().string(), SerialModemLinesPath(3));
    EXPECT_FALSE(port);
    EXPECT_EQ(error.rfind("Cannot reach the modem lines at " + dir_ / "modem.lines", 0), 0u) << error;
}

} // namespace
