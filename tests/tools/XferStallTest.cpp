// Our ZModem sender over a serial port against a scripted receiver on the pty's master: one that
// stops reading (the line stalls) and one that asks for the start of the file again and again.
// Neither may keep the harness busy for ever.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/ports/PtyPair.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint8_t ZRINIT = 1;
constexpr uint8_t ZRPOS = 9;
// ZF0 of our ZRINIT: full duplex, can overlap I/O, CRC-16 only.
constexpr uint8_t CanFdxOvio = 0x03;

uint16_t Crc16(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// A hex header as a receiver sends it.
std::string HexHeader(uint8_t type, const std::array<uint8_t, 4>& data) {
    std::vector<uint8_t> body = {type, data[0], data[1], data[2], data[3]};
    const uint16_t crc = Crc16(body);
    body.push_back(static_cast<uint8_t>(crc >> 8));
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "**\x18"
                      "B";
    for (uint8_t b : body) {
        out += Hex[b >> 4];
        out += Hex[b & 0xF];
    }
    return out + "\r\n\x11";
}

// The main thread's processor time in clock ticks: what the session loop spent, waking or spinning.
std::optional<long> LoopTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // After the name: state is field 3, utime 14, stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

class XferStallTest : public ::testing::Test {
protected:
    void WriteSource(size_t size) {
        std::string data(size, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
        std::ofstream(dir_ / "file.bin", std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
    }

    std::unique_ptr<ChildProcess> StartSender(const std::vector<std::string>& extra) {
        std::vector<std::string> argv = {
            KELVO_XFER_PROGRAM, "zedzip", "--tty",           pty_.SlavePath, "--speed",
            "115200",           "--send", dir_ / "file.bin", "--log",        dir_ / "xfer.log"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<ChildProcess>(argv);
    }

    // Reads what the sender sends until text has come, for at most bound.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds bound = 20s) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        while (seen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Drain(50);
        }
        seen_.clear();
        return true;
    }

    void Drain(int waitMs) {
        pollfd p{pty_.Master.get(), POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return;
        char buf[4096];
        ssize_t n = ::read(pty_.Master.get(), buf, sizeof buf);
        if (n > 0) seen_.append(buf, static_cast<size_t>(n));
        // Only the last bytes matter for what is looked for.
        if (seen_.size() > 64) seen_.erase(0, seen_.size() - 64);
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(pty_.Master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The handshake up to the sender's offer of the file, answered with a ZRPOS of 0.
    void StartTheFile() {
        ASSERT_TRUE(ReadUntil("rz\r"));
        Send(HexHeader(ZRINIT, {0, 0, 0, CanFdxOvio}));
        // The ZFILE frame's binary header with its CRC-16.
        ASSERT_TRUE(ReadUntil("*\x18"
                              "A\x04"));
        Send(HexHeader(ZRPOS, {0, 0, 0, 0}));
    }

    std::string Log() const { return TestFileText(dir_ / "xfer.log"); }

    TempDir dir_;
    TPty pty_ = OpenRawPty();
    std::string seen_;
};

TEST_F(XferStallTest, ASendThatStallsEndsAtTheProtocolsLimitWithoutSpinning) {
    // Far more than the pty and the port's buffer hold.
    WriteSource(size_t(4) << 20);
    auto sender = StartSender({});
    StartTheFile();
    // From here nothing is read: the pty and the port's buffer fill, and the data timer runs out.
    std::optional<int> exit;
    long ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!(exit = sender->WaitExit(200ms)) && std::chrono::steady_clock::now() < deadline)
        ticks = LoopTicks(sender->Pid()).value_or(ticks);
    EXPECT_EQ(exit, 1) << Log();
    EXPECT_NE(Log().find("Result: Fatal time out"), std::string::npos) << Log();
    // Waking a few times a second costs next to nothing; a loop that polls without waiting burns
    // a whole core from the moment the timer runs out.
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    EXPECT_LT(ticks, 4 * perSecond) << "the session loop used " << ticks << " ticks";
}

TEST_F(XferStallTest, AReceiverThatAsksForTheSameDataAgainMakesNoProgress) {
    // Small enough that each request sends it all again.
    WriteSource(20000);
    auto sender = StartSender({"--timeout", "3"});
    StartTheFile();
    // Everything is read; every second the receiver asks for the file from its start.
    std::optional<int> exit;
    auto nextAsk = std::chrono::steady_clock::now() + 1s;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (!(exit = sender->WaitExit(0ms)) && std::chrono::steady_clock::now() < deadline) {
        Drain(50);
        if (std::chrono::steady_clock::now() >= nextAsk) {
            Send(HexHeader(ZRPOS, {0, 0, 0, 0}));
            nextAsk += 1s;
        }
    }
    EXPECT_EQ(exit, 1) << Log();
    EXPECT_NE(Log().find("No progress for 3 s, giving up"), std::string::npos) << Log();
}

} // namespace
