// The program dies by SIGKILL in the middle of a 50 MB file that a BinkP caller sends it (the
// caller's bytes go through a rate-limited relay so that the kill lands mid-file). Started again,
// it takes the same file from where the store ended, not from 0, and the file arrives whole;
// the outbound tree and config.bin are as they were before the crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"
#include "tools/relay/Relay.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int64_t BigSize = 50 * 1024 * 1024;
// Slow enough that the kill lands well inside the file, fast enough to get there in a second.
constexpr int64_t RelayRate = 5'000'000;
constexpr int64_t KillAfter = 4 * 1024 * 1024;

void WriteBigFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(50);
    std::vector<uint64_t> chunk(64 * 1024 / sizeof(uint64_t));
    for (int64_t written = 0; written < BigSize; written += static_cast<int64_t>(chunk.size() * 8)) {
        for (uint64_t& word : chunk) word = random();
        out.write(reinterpret_cast<const char*>(chunk.data()),
                  static_cast<std::streamsize>(chunk.size() * 8));
    }
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    return x.eof() && y.eof();
}

// Every file below the home whose top directory is an outbound ("out", "out.003", ...), with its
// content, by path below the home.
std::map<std::string, std::string> OutboundTree(const std::string& home) {
    std::map<std::string, std::string> tree;
    for (const auto& top : fs::directory_iterator(home)) {
        if (!top.is_directory() || !top.path().filename().string().starts_with("out")) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            if (!entry.is_regular_file()) {
                if (entry.is_directory()) tree[fs::relative(entry.path(), home).string() + "/"] = "";
                continue;
            }
            tree[fs::relative(entry.path(), home).string()] = TestFileText(entry.path().string());
        }
    }
    return tree;
}

// The largest partial file of the temporary inbound.
int64_t LargestPartial(const std::string& dir) {
    int64_t largest = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().filename().string().starts_with("badwazoo."))
            largest = std::max(largest, static_cast<int64_t>(entry.file_size(ec)));
    return largest;
}

// Mail for other nodes in every shape the tree holds: a session must leave all of it alone.
void FillOutbound(TStation& station) {
    const fs::path home = station.Home();
    const std::string attached = station.Scratch("attached.zip");
    std::ofstream(attached, std::ios::binary) << std::string(3000, 'z');
    fs::create_directories(home / "out" / "139c0008.pnt");
    fs::create_directories(home / "out.003");
    std::ofstream(home / "out" / "139c0007.out", std::ios::binary) << std::string(58, 'p') << "packet";
    std::ofstream(home / "out" / "139c0007.flo", std::ios::binary) << "^" << attached << "\r\n";
    std::ofstream(home / "out" / "139c0007.req", std::ios::binary) << "FILES\r\n";
    std::ofstream(home / "out" / "139c0009.hut", std::ios::binary) << std::string(60, 'h');
    std::ofstream(home / "out" / "139c0008.pnt" / "00000001.hlo", std::ios::binary) << attached << "\r\n";
    std::ofstream(home / "out.003" / "00010002.out", std::ios::binary) << std::string(60, 'o');
}

std::vector<std::string> CallerArgs(uint16_t port, const std::string& file, const std::string& log) {
    return {"--connect",  "127.0.0.1:" + std::to_string(port),
            "--send",     file,
            "--addr",     "2:5020/1",
            "--remote",   "2:5020/2",
            "--password", "secret",
            "--log",      log};
}

// The line logs of the TCP/IP sessions, one after the other.
std::string SessionLogs(const TStation& station) {
    std::string text;
    for (const auto& entry : fs::directory_iterator(station.Logs("")))
        if (entry.path().filename().string().starts_with("IP_")) text += TestFileText(entry.path().string());
    return text;
}

// The offset of the first "Receiving from offset N" of the text; -1 without one.
int64_t ResumedOffset(const std::string& log) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex("Receiving from offset ([0-9,. ]+)"))) return -1;
    std::string digits;
    for (char c : m[1].str())
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? -1 : std::stoll(digits);
}

} // namespace

TEST(KillDuringReceive, RestartedProgramResumesTheFileAndKeepsOutboundAndConfig) {
    TStation station;
    const uint16_t port = FreeTcpPort();
    const std::string big = station.Scratch("big.zip");
    WriteBigFile(big);
    FillOutbound(station);
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "secret"); });
    const std::map<std::string, std::string> outboundBefore = OutboundTree(station.Home());
    const std::string configBefore = TestFileText(station.Home() + "/config.bin");
    ASSERT_FALSE(configBefore.empty());
    const std::string tempInbound = station.Home() + "/intmp";

    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(ConnectWhenListening(port, 30s).valid()) << station.LogText("ipdaemon.log");
    {
        TLoopbackListener relayIn;
        auto caller = StartXferBinkp(CallerArgs(relayIn.Port(), big, station.Scratch("first.log")));
        plat::UniqueFd callerSide = relayIn.Accept(30000);
        ASSERT_TRUE(callerSide.valid());
        plat::UniqueFd daemonSide = ConnectLoopback(port);
        ASSERT_TRUE(daemonSide.valid());
        TRelayRules slow;
        slow.RateBps = RelayRate;
        TRelay relay({callerSide.get(), callerSide.get()}, {daemonSide.get(), daemonSide.get()}, slow, {});
        relay.Start();
        ASSERT_TRUE(WaitUntil([&] { return LargestPartial(tempInbound) >= KillAfter; }, 60s))
            << station.LogText("ipdaemon.log") << TestFileText(station.Scratch("first.log"));
        station.Kill();
        relay.Stop();
        callerSide.reset();
        EXPECT_TRUE(caller->WaitExit(30s).has_value());
    }
    const int64_t kept = LargestPartial(tempInbound);
    ASSERT_GE(kept, KillAfter);
    ASSERT_LT(kept, BigSize);

    ASSERT_TRUE(station.Start());
    ASSERT_TRUE(ConnectWhenListening(port, 30s).valid()) << station.LogText("ipdaemon.log");
    auto caller = StartXferBinkp(CallerArgs(port, big, station.Scratch("second.log")));
    EXPECT_EQ(caller->WaitExit(120s), 0) << TestFileText(station.Scratch("second.log"));
    const std::string received = station.Home() + "/insec/big.zip";
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(received); }, 30s)) << station.LogText("ipdaemon.log");
    station.Stop();

    EXPECT_TRUE(SameBytes(received, big));
    const int64_t offset = ResumedOffset(SessionLogs(station));
    EXPECT_GT(offset, 0) << SessionLogs(station);
    EXPECT_LE(offset, kept);
    EXPECT_EQ(LargestPartial(tempInbound), 0);
    EXPECT_EQ(OutboundTree(station.Home()), outboundBefore);
    EXPECT_TRUE(TestFileText(station.Home() + "/config.bin") == configBefore) << "config.bin changed";
}
