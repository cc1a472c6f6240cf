/*
 * Joins two simulated modems with a bridge and drives each through its own pty, as two computers
 * calling each other would. Most tests first turn the echo off on both terminals with Quiet(),
 * since the exact comparisons that follow would fail on echoed commands, and then set up a call.
 * They cover dialling, ringing, data both ways, hang-up, redials and the line rate. The last group
 * runs the real sz and rz programs over the simulated line and compares the file that arrives with
 * the one sent.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/ParsedScenario.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/DteTerminal.h"
#include "tests/support/modem/ModemSim.h"
#include "tests/support/ports/PtyPair.h"

namespace {

using namespace std::chrono_literals;

// No scenario here that uses a bridge names a connect text of its own, so both ends are expected
// to report this one.
constexpr const char* BridgeConnect = "\r\nCONNECT 33600/ARQ/V34/LAPM/V42BIS\r\n";

void Quiet(TDteTerminal& dte) {
    dte.Send("ATE0\r");
    // Reads away the echo of ATE0 itself together with its OK, which leaves nothing behind for the
    // next exact comparison.
    dte.ReadUntil("OK\r\n");
}

// A dials, B answers: both on line.
void Call(TModemSim& a, TDteTerminal& dteA, TDteTerminal& dteB) {
    // Both terminals must have the echo off by now. The T of ATDT picks tone dialling and is not
    // part of the number in the event.
    dteA.Send("ATDT5551234\r");
    EXPECT_EQ(dteB.ReadUntil("RING\r\n"), "\r\nRING\r\n");
    dteB.Send("ATA\r");
    EXPECT_EQ(dteB.ReadUntil(BridgeConnect), BridgeConnect);
    EXPECT_EQ(dteA.ReadUntil(BridgeConnect), BridgeConnect);
    EXPECT_TRUE(a.SawEvent("dial 5551234"));
}

std::string BridgePattern(size_t n) {
    std::string s;
    // The i / 7 term breaks the 256-byte period that i * 131 alone would have: byte 0 is 0 and
    // byte 256 is 36. A lost or repeated block of 256 bytes therefore shows up in the comparison.
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
    return s;
}

TEST(ModemBridgeTest, BytesGoBothWaysAndAHangUpDropsTheOtherCarrier) {
    // Register 12 holds the escape guard time in fiftieths of a second, so 3 means 60 ms, and the
    // 100 ms pause further down is long enough.
    TModemScenario scenario = Scenario("modem\n  register 12 3\n  ring-interval 50ms\n");
    TModemSim a(scenario), b(scenario);
    // Declared after both modems, so it is destroyed before the two objects it refers to.
    TModemBridge bridge(a, b);
    TDteTerminal dteA(a.SlavePath()), dteB(b.SlavePath());
    Quiet(dteA);
    Quiet(dteB);
    Call(a, dteA, dteB);
    EXPECT_TRUE(WaitUntil([&] { return a.Dcd() && b.Dcd(); }));

    const std::string data = BridgePattern(3000);
    dteA.Send(data);
    EXPECT_EQ(dteB.ReadUpTo(data.size()), data);
    dteB.Send("pong");
    EXPECT_EQ(dteA.ReadUpTo(4), "pong");

    std::this_thread::sleep_for(100ms); // the guard time before "+++"
    dteA.Send("+++");
    EXPECT_EQ(dteA.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    // The "+++" went over the line, as on a real modem.
    EXPECT_EQ(dteB.ReadUpTo(3), "+++");
    dteA.Send("ATH\r");
    EXPECT_EQ(dteA.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(dteB.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !a.Dcd() && !b.Dcd(); }));

    // The other side can call back.
    dteB.Send("ATD1\r");
    EXPECT_EQ(dteA.ReadUntil("RING\r\n"), "\r\nRING\r\n");
    // With register 0 set, the modem picks up the ringing call by itself and no ATA is needed.
    dteA.Send("ATS0=1\r");
    EXPECT_EQ(dteB.ReadUntil(BridgeConnect), BridgeConnect);
}

// Redials of one number: each once section serves one dial, in order, and the dial that no
// section is left for rings the other end.
TEST(ModemBridgeTest, OnceSectionsServeOneRedialEachThenTheBridgeRings) {
    // Both patterns match 5551234, so only the order and the "once" decide: the first dial gets
    // BUSY, the second NO CARRIER, and the third finds no section.
    TModemSim a(Scenario("modem\n  ring-interval 50ms\n"
                         "dial 555* once\n  result BUSY\n"
                         "dial 555* once\n  wait 20ms\n  result \"NO CARRIER\"\n")),
        b(Scenario("modem\n  ring-interval 50ms\n"));
    TModemBridge bridge(a, b);
    TDteTerminal dteA(a.SlavePath()), dteB(b.SlavePath());
    Quiet(dteA);
    Quiet(dteB);
    for (const char* result : {"\r\nBUSY\r\n", "\r\nNO CARRIER\r\n"}) {
        dteA.Send("ATDT5551234\r");
        EXPECT_EQ(dteA.ReadUntil(result), result);
    }
    // Must come before Call(), which makes the other end ring.
    EXPECT_FALSE(b.SawEvent("ring"));
    Call(a, dteA, dteB);
}

TEST(ModemBridgeTest, EachDirectionIsHeldToTheLineRate) {
    // Register 0 set to 1 makes the called modem answer at its first ring, so no ATA is sent in
    // this test.
    TModemScenario scenario = Scenario("modem\n  rate 20000\n  ring-interval 20ms\n  register 0 1\n");
    TModemSim a(scenario), b(scenario);
    TModemBridge bridge(a, b);
    TDteTerminal dteA(a.SlavePath()), dteB(b.SlavePath());
    Quiet(dteA);
    Quiet(dteB);
    dteA.Send("ATD2\r");
    ASSERT_EQ(dteA.ReadUntil(BridgeConnect), BridgeConnect);
    ASSERT_EQ(dteB.ReadUntil(BridgeConnect), "\r\nRING\r\n" + std::string(BridgeConnect));

    const std::string data = BridgePattern(6000);
    auto start = std::chrono::steady_clock::now();
    dteA.Send(data);
    EXPECT_EQ(dteB.ReadUpTo(data.size()), data);
    // 6000 bytes at 20000 a second, the first twentieth of a second's worth at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

// Holds a 40000-byte payload in memory and on disk, with a separate directory for the received
// copy, so that both files can have the same name. The tests are skipped where sz or rz is
// missing.
class ModemLrzszTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"sz", "rz"})
            if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed (Debian package lrzsz)";
        std::filesystem::create_directory(dir_ / "in");
        content_ = BridgePattern(40000);
        std::ofstream(dir_ / "payload.bin", std::ios::binary) << content_;
    }

    // A blocking descriptor of its own for a program on the terminal side.
    static plat::UniqueFd Terminal(const std::string& path) {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process.
        return plat::UniqueFd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }

    // The sender has to finish first, as the file is read right after it. Pass null for rz when
    // the modem runs the receiver itself.
    void ExpectReceived(ChildProcess& sz, ChildProcess* rz) {
        EXPECT_EQ(sz.WaitExit(std::chrono::seconds(60)), 0);
        std::string received = TestFileText(dir_ / "in/payload.bin");
        EXPECT_EQ(received.size(), content_.size());
        // Compared as a bool, so a mismatch does not print 40000 binary bytes.
        EXPECT_TRUE(received == content_) << "the received file differs";
        // rz may wait without end for sz's last "OO" that a pty line drops.
        if (rz && !rz->WaitExit(std::chrono::seconds(2))) rz->Signal(SIGTERM);
    }

    TempDir dir_;
    std::string content_;
};

TEST_F(ModemLrzszTest, SzToRzThroughABridgedPair) {
    TModemScenario scenario = Scenario("modem\n  ring-interval 20ms\n  rate 200000\n");
    TModemSim a(scenario), b(scenario);
    TModemBridge bridge(a, b);
    TDteTerminal dteA(a.SlavePath()), dteB(b.SlavePath());
    Quiet(dteA);
    Quiet(dteB);
    Call(a, dteA, dteB);

    plat::UniqueFd ttyA = Terminal(a.SlavePath()), ttyB = Terminal(b.SlavePath());
    // The receiver starts first, in the "in" directory, where it writes the file under its sent
    // name.
    ChildProcess rz({ProgramPath("rz"), "-b", "-y", "-q"}, {}, ChildOptions{ttyB.get(), dir_ / "in"});
    ChildProcess sz({ProgramPath("sz"), "-b", "-q", dir_ / "payload.bin"}, {},
                    ChildOptions{ttyA.get(), dir_.Path()});
    ExpectReceived(sz, &rz);
}

TEST_F(ModemLrzszTest, DataChannelHandedToRz) {
    // The shell changes the directory and then becomes rz through exec, so the modem's child
    // process is rz itself and its exit is the receiver's exit.
    TModemSim sim(Scenario("dial 1\n  connect 33600/ARQ\n  exec /bin/sh -c \"cd '" + dir_ / "in" +
                           "' && exec rz -b -y -q\"\n"));
    TDteTerminal dte(sim.SlavePath());
    Quiet(dte);
    dte.Send("ATD1\r");
    ASSERT_EQ(dte.ReadUntil("CONNECT 33600/ARQ\r\n"), "\r\nCONNECT 33600/ARQ\r\n");
    plat::UniqueFd tty = Terminal(sim.SlavePath());
    ChildProcess sz({ProgramPath("sz"), "-b", "-q", dir_ / "payload.bin"}, {},
                    ChildOptions{tty.get(), dir_.Path()});
    ExpectReceived(sz, nullptr);
}

} // namespace
