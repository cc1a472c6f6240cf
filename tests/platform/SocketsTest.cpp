/*
 * Checks IPv4 name lookup, the mapping of errno values to Windows socket error numbers, and the
 * two echo calls against this machine's own loopback address. Checks that need an answer are
 * skipped where ping is not installed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Sockets.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uint32_t Loopback = 0x0100007F;

TEST(SocketsTest, NamesResolveToIpv4AndUnknownNamesToHostNotFound) {
    uint32_t address = 0;
    EXPECT_EQ(plat::LookupIpv4("localhost", address), 0);
    EXPECT_EQ(address, Loopback);
    // The top-level domain "invalid" is reserved, so no such host can be registered.
    EXPECT_EQ(plat::LookupIpv4("no-such-host.invalid", address), plat::WSAHOST_NOT_FOUND);
}

TEST(SocketsTest, ErrnoValuesMapToTheSocketErrorNumbers) {
    struct Case {
        int Err;
        int32_t Wsa;
    };
    // EPIPE shares 10054 with ECONNRESET, and ENOENT, which has no socket counterpart here, passes
    // through unchanged.
    const Case cases[] = {{ECONNREFUSED, 10061}, {ECONNRESET, 10054},   {EPIPE, 10054}, {ETIMEDOUT, 10060},
                          {EADDRINUSE, 10048},   {EHOSTUNREACH, 10065}, {EINTR, 10004}, {ENOENT, ENOENT}};
    for (const Case& c : cases) EXPECT_EQ(plat::WsaErrorFromErrno(c.Err), c.Wsa) << c.Err;
}

TEST(SocketsTest, TheEchoGateHearsTheLoopback) {
    if (!std::filesystem::exists("/usr/bin/ping") && !std::filesystem::exists("/bin/ping"))
        GTEST_SKIP() << "iputils-ping is not installed";
    EXPECT_EQ(plat::Echo(Loopback, 2000), plat::EchoOutcome::Answered);
}

// The program's way must tell a missing program from a node that stays silent: the caller says
// which it was.
TEST(SocketsTest, TheEchoProgramTellsAMissingPingFromASilentNode) {
    TempDir noPing;
    {
        ScopedEnv path("PATH", noPing.Path().string());
        EXPECT_EQ(plat::EchoByProgram(Loopback, 2000), plat::EchoOutcome::ProgramMissing);
    }
    // A "ping" on the path that cannot be run is no more use.
    const std::string unusable = noPing / "ping";
    std::ofstream(unusable) << "not a program\n";
    std::filesystem::permissions(unusable,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        ScopedEnv path("PATH", noPing.Path().string());
        EXPECT_EQ(plat::EchoByProgram(Loopback, 2000), plat::EchoOutcome::ProgramMissing);
    }
    // The skip comes only now because the two checks above need no installed ping. Their ScopedEnv
    // blocks have ended, so the usual PATH is searched again.
    if (!std::filesystem::exists("/usr/bin/ping") && !std::filesystem::exists("/bin/ping"))
        GTEST_SKIP() << "iputils-ping is not installed";
    EXPECT_EQ(plat::EchoByProgram(Loopback, 2000), plat::EchoOutcome::Answered);
}

} // namespace
