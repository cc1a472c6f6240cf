// Strangers on the daemon's ports: callers with address lists of thousands, more callers than
// the descriptors allow, and callers that hold an incoming slot without naming a handshake. The
// program runs on, its descriptors stay near idle, and a good caller gets in.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "config/records/DaemonRecs.h"
#include "config/records/MiscRecs.h"
#include "core/text/Format.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

using namespace std::chrono_literals;

namespace {

constexpr uint8_t MNul = 0;
constexpr uint8_t MAdr = 1;
constexpr uint8_t MPwd = 2;
constexpr int MaxIncoming = 6;
// Our answer to a login: M_OK without text.
const std::string OkFrame("\x80\x01\x04", 3);
// What the program takes for a remote's list and what its listener keeps free for a session.
constexpr int KeptAkas = 64;
constexpr int SessionDescriptors = 128;

std::string Frame(uint8_t command, const std::string& argument) {
    const size_t length = argument.size() + 1;
    std::string frame;
    frame += static_cast<char>(0x80 | (length >> 8));
    frame += static_cast<char>(length & 0xFF);
    frame += static_cast<char>(command);
    return frame + argument;
}

// Distinct addresses, the caller's own first, up to the length of one frame.
// Callers with different zones present lists that share no address, so that neither finds the
// other's busy flags.
std::string AddressList(size_t maxChars, size_t maxCount = SIZE_MAX, int zone = 1) {
    std::string list = Format("2:5020/%d", zone == 1 ? 1 : 10 + zone);
    size_t count = 1;
    for (int node = 1; list.size() < maxChars && count < maxCount; ++node, ++count)
        list += Format(" %d:%d/%d", zone, 1 + node / 1000, node % 1000);
    return list;
}

// A BinkP caller that logs in without a password, presenting the list.
plat::UniqueFd BinkpLogin(uint16_t port, const std::string& addresses) {
    plat::UniqueFd caller = ConnectLoopback(port);
    if (caller.valid())
        (void)SendAllBytes(caller.get(),
                           Frame(MNul, "SYS hostile") + Frame(MAdr, addresses) + Frame(MPwd, "-"));
    return caller;
}

class HostileCallers : public ::testing::Test {
protected:
    void StartStation(const std::string& rawPort, const std::string& binkpPort) {
        station_.Configure([&](TCfgContainer& cfg) {
            cfg.Startup->Flags |= StartupRunDaemon;
            cfg.IPData->Data->SetFromArray(
                {"E2E Station", "2:5020/2", "Sysop", "Loopback", "-Unpublished-", "BINKP"});
            cfg.IPData->Ports->SetFromArray({rawPort, "", binkpPort});
            cfg.IPData->MaxIn = MaxIncoming;
        });
        ASSERT_TRUE(station_.Start());
        const uint16_t probe = static_cast<uint16_t>(std::stoi(binkpPort.empty() ? rawPort : binkpPort));
        ASSERT_TRUE(ConnectWhenListening(probe, 30s).valid()) << station_.LogText("ipdaemon.log");
    }
    // The program's descriptors once they stopped changing: the same count twice, half a second
    // apart.
    int SettledDescriptors() {
        int now = station_.OpenDescriptors();
        (void)WaitUntil(
            [&] {
                std::this_thread::sleep_for(500ms);
                return std::exchange(now, station_.OpenDescriptors()) == now;
            },
            30s);
        return now;
    }

    // The logs of all TCP/IP lines.
    std::string LineLogs() const {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(station_.Logs("")))
            if (entry.path().filename().string().starts_with("IP_"))
                all += TestFileText(entry.path().string());
        return all;
    }

    TStation station_;
};

} // namespace

TEST_F(HostileCallers, HugeAddressListsKeepTheDescriptorsNearIdle) {
    const uint16_t port = FreeTcpPort();
    StartStation("", std::to_string(port));
    const int idle = SettledDescriptors();
    // Two callers at once, each with as many addresses as one frame holds.
    std::vector<plat::UniqueFd> callers;
    for (int zone = 1; zone <= 2; ++zone) {
        const std::string list = AddressList(32000, SIZE_MAX, zone);
        ASSERT_GT(std::count(list.begin(), list.end(), ' '), 4000);
        callers.push_back(BinkpLogin(port, list));
    }
    for (auto& caller : callers) {
        // The answer to the login: the session goes on without a password.
        const std::string seen = ReadUntilHolds(caller.get(), OkFrame, 30s);
        EXPECT_TRUE(Holds(seen, OkFrame)) << seen << station_.LogText("ipdaemon.log");
    }
    const int during = station_.OpenDescriptors();
    // Each session holds the busy flags of its kept addresses and its own threads' descriptors:
    // a few hundred in all, where the whole lists made thousands.
    EXPECT_LE(during - idle, 2 * (SessionDescriptors + 32)) << "idle " << idle;
    callers.clear();
    EXPECT_TRUE(WaitUntil([&] { return station_.OpenDescriptors() <= idle + 4; }, 30s));
    EXPECT_TRUE(station_.Running());
    station_.Stop();
}

TEST_F(HostileCallers, CallersBeyondTheFreeDescriptorsAreAnsweredBusyAndTheProgramRunsOn) {
    const uint16_t port = FreeTcpPort();
    StartStation("", std::to_string(port));
    const int idle = SettledDescriptors();
    // Room for one session and its set-up, not for the six the slots allow.
    ASSERT_TRUE(station_.LimitDescriptors(idle + SessionDescriptors + 40));
    const std::string list = AddressList(32000, KeptAkas);
    std::vector<plat::UniqueFd> callers;
    for (int i = 0; i < MaxIncoming; ++i) callers.push_back(BinkpLogin(port, list));
    int busy = 0;
    for (auto& caller : callers) {
        const std::string seen = ReadUntilHolds(caller.get(), OkFrame, 20s);
        if (Holds(seen, "Too many servers are running")) ++busy;
    }
    EXPECT_GT(busy, 0);
    EXPECT_TRUE(station_.WaitForLog("ipdaemon.log", "descriptors free - call from 127.0.0.1"))
        << station_.LogText("ipdaemon.log");
    ASSERT_TRUE(station_.Running()) << station_.LogText("traps.log");
    callers.clear();
    (void)SettledDescriptors();
    // A good caller gets its session.
    plat::UniqueFd good = BinkpLogin(port, "2:5020/1");
    const std::string seen = ReadUntilHolds(good.get(), OkFrame, 30s);
    EXPECT_TRUE(Holds(seen, OkFrame)) << seen << station_.LogText("ipdaemon.log");
    good.reset();
    station_.Stop();
}

TEST_F(HostileCallers, SilentAndJunkCallersLeaveTheSlotsWithinTheShortBound) {
    const uint16_t raw = FreeTcpPort(), binkp = FreeTcpPort();
    StartStation(std::to_string(raw), std::to_string(binkp));
    (void)SettledDescriptors();
    // The slots taken: three callers that say nothing, three that send junk frames only.
    std::vector<plat::UniqueFd> silent, junk;
    for (int i = 0; i < MaxIncoming / 2; ++i) {
        silent.push_back(ConnectLoopback(raw));
        junk.push_back(ConnectLoopback(binkp));
    }
    for (auto& caller : silent)
        ASSERT_TRUE(Holds(ReadUntilHolds(caller.get(), "**EMSI_REQA77E", 10s), "**EMSI_REQA77E"));
    const auto taken = std::chrono::steady_clock::now();
    EXPECT_TRUE(Holds(ReadUntilHolds(ConnectLoopback(raw).get(), "BUSY\r", 5s), "BUSY\r"));
    // A good EMSI caller tries until it gets the banner instead of the busy answer.
    bool admitted = false;
    while (!admitted && std::chrono::steady_clock::now() - taken < 90s) {
        for (auto& caller : junk) (void)SendAllBytes(caller.get(), Frame(MNul, "junk"));
        plat::UniqueFd good = ConnectLoopback(raw);
        const std::string seen = ReadUntilHolds(good.get(), "**EMSI_REQA77E", 2s);
        admitted = Holds(seen, "**EMSI_REQA77E");
    }
    const auto waited = std::chrono::steady_clock::now() - taken;
    EXPECT_TRUE(admitted) << station_.LogText("ipdaemon.log");
    // The EMSI bound is 50 s, the BinkP one 30 s.
    EXPECT_LT(waited, 65s);
    // The silent callers go too, once the banner's repeats are over.
    for (auto& caller : silent) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            taken + 65s - std::chrono::steady_clock::now());
        EXPECT_TRUE(ClosedWithin(caller.get(), static_cast<int>(std::max<int64_t>(left.count(), 0))));
    }
    EXPECT_TRUE(Holds(LineLogs(), "sent no handshake in 50 seconds - disconnecting")) << LineLogs();
    station_.Stop();
}
