/*
 * Runs the kelvo-xfer program as child processes in Hydra sessions and checks exit status, logs
 * and files afterwards. RunPair joins two instances through a relay that can damage, slow or cut
 * the line; the TCP test connects them directly; TScriptedRun sets one instance against a peer
 * whose packets the test picks. A TStation holds one side's directories, which outlive a run, so a
 * second run can resume from what the first left behind. The parent drops its copies of the
 * children's sockets once they have started, since a leftover copy would hide the end of the line.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/HydraScriptedPeer.h"
#include "tools/relay/Relay.h"

namespace {

namespace fs = std::filesystem;
using hydra::TPacketType;

// The stream is a temporary, so the file is closed, and its data written out, before the call
// returns.
void WriteFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string AllByteValues(size_t n) {
    std::string s(n, '\0');
    // Each block of 256 bytes starts 3 higher than the one before (byte 0 is 0, byte 256 is 3,
    // byte 512 is 6), so a block lost, repeated or put at the wrong offset shows up in a
    // comparison. The pattern repeats after 65536 bytes.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + i / 256 * 3) & 0xFF);
    return s;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One kelvo-xfer hydra instance: its directories and log.
struct TStation {
    TStation(const fs::path& root, const std::string& name) : Dir(root / name) {
        fs::create_directories(Dir / "out");
        fs::create_directories(Dir / "in");
        fs::create_directories(Dir / "partial");
    }

    std::vector<std::string> Args(const std::vector<std::string>& extra) const {
        std::vector<std::string> argv = {KELVO_XFER_PROGRAM,
                                         "hydra",
                                         "--stdio",
                                         "--speed",
                                         "115200",
                                         "--recv",
                                         (Dir / "in").string(),
                                         "--partial",
                                         (Dir / "partial").string(),
                                         "--log",
                                         (Dir / "xfer.log").string()};
        // With an empty out directory the option is left out and the station has nothing to send.
        if (!fs::is_empty(Dir / "out")) {
            argv.push_back("--send");
            argv.push_back((Dir / "out").string());
        }
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    std::string Log() const { return TestFileText(Dir / "xfer.log"); }
    std::string In(const std::string& name) const { return TestFileText(Dir / "in" / name); }
    // Counts whatever lies in the directory, so a stray extra file shows as well.
    size_t Received() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(Dir / "in"), fs::directory_iterator{}));
    }

    fs::path Dir;
};

// Everything a harness wrote to its standard output, up to its end.
std::string ReadToEnd(int fd) {
    std::string got;
    char buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The minute applies to each wait, not to the whole read; time-out, error and end of input
        // all end the loop with what came so far.
        if (::poll(&p, 1, 60000) != 1) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// The port has a listening socket on loopback; asked of the kernel, since a probe would take the
// one connection the listener serves.
bool IsListening(uint16_t port) {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    char wanted[32];
    // The kernel lists ports as four upper-case hex digits between a colon and a blank, so 24554
    // is looked for as ":5FEA ". State 0A means listening.
    std::snprintf(wanted, sizeof wanted, ":%04X ", port);
    while (std::getline(tcp, line))
        if (line.find(wanted) != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
    return false;
}

struct TRunResult {
    int ExitA = -1;
    int ExitB = -1;
};

// Runs A (the caller) and B through the relay; during, when given, is called once the relay runs
// and may stop it, which hangs the line up for both.
TRunResult RunPair(const TStation& a, const TStation& b, const TRelayRules& aToB, const TRelayRules& bToA,
                   const std::function<void(TRelay&)>& during = {}) {
    // End 0 of each pair belongs to the relay and end 1 to a child, which gets it as standard
    // input and output.
    int pairA[2], pairB[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairA), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pairB), 0);
    // Held by pointer so that the sockets can be closed in mid-session. They are declared before
    // the relay, which uses the bare descriptors and is therefore destroyed first.
    auto relayA = std::make_unique<plat::UniqueFd>(pairA[0]);
    auto relayB = std::make_unique<plat::UniqueFd>(pairB[0]);
    plat::UniqueFd childA(pairA[1]), childB(pairB[1]);
    auto relay = std::make_unique<TRelay>(TRelayEnd{relayA->get(), relayA->get()},
                                          TRelayEnd{relayB->get(), relayB->get()}, aToB, bToA);
    relay->Start();
    ChildOptions oa, ob;
    oa.StdioFd = childA.get();
    ob.StdioFd = childB.get();
    ChildProcess xa(a.Args({"--caller"}), {}, oa);
    ChildProcess xb(b.Args({"--answerer"}), {}, ob);
    // With these copies open, a child's exit would not reach the relay as end of input.
    childA.reset();
    childB.reset();
    if (during) {
        during(*relay);
        // The relay goes before the descriptors it uses; closing those then hangs up on both
        // children.
        relay.reset();
        relayA.reset();
        relayB.reset();
    }
    TRunResult r;
    // The waits run one after the other, so B has A's time plus 30 seconds.
    r.ExitA = xa.WaitExit(std::chrono::seconds(150)).value_or(-1);
    r.ExitB = xb.WaitExit(std::chrono::seconds(30)).value_or(-1);
    return r;
}

class HydraXferTest : public ::testing::Test {
protected:
    // The set covers names with blanks, empty files and long files in both directions. Skipping 7
    // bytes makes answer.bin start at value 7, so it is no prefix of A's data.
    void SetUp() override {
        WriteFile(A.Dir / "out/all bytes.bin", AllByteValues(60000));
        WriteFile(A.Dir / "out/empty", "");
        WriteFile(A.Dir / "out/with blank.txt", AllByteValues(1500));
        WriteFile(B.Dir / "out/answer.bin", AllByteValues(45000).substr(7));
        WriteFile(B.Dir / "out/zero", "");
        WriteFile(B.Dir / "out/b blank", "short");
    }

    void ExpectAllDelivered() {
        for (const auto& [from, to] : {std::pair{&A, &B}, std::pair{&B, &A}}) {
            EXPECT_EQ(to->Received(), 3u) << to->Log();
            for (const auto& entry : fs::directory_iterator(from->Dir / "out"))
                EXPECT_EQ(to->In(entry.path().filename()), TestFileText(entry.path())) << entry.path();
            EXPECT_NE(from->Log().find("Result: OkiDoki"), std::string::npos) << from->Log();
        }
    }

    // Declared first because the stations build their directories under it.
    TempDir root_;
    TStation A{root_.Path(), "a"};
    TStation B{root_.Path(), "b"};
};

TEST_F(HydraXferTest, BothDirectionsComplete) {
    TRunResult r = RunPair(A, B, {}, {});
    EXPECT_EQ(r.ExitA, 0) << A.Log();
    EXPECT_EQ(r.ExitB, 0) << B.Log();
    ExpectAllDelivered();
    EXPECT_NE(A.Log().find("Hydra transfer protocol complete"), std::string::npos);
    EXPECT_NE(B.Log().find("Other's AppInfo=\"Tamrel mailer,1.0b3:22,\""), std::string::npos) << B.Log();
}

TEST_F(HydraXferTest, FlippedBytesAndALostBurstAreResent) {
    TRelayRules aToB, bToA;
    // Both directions get the same flips; only the way from A to B also loses 300 bytes at 30000,
    // well inside the 61500 file bytes A has to send.
    aToB.FlipEvery = bToA.FlipEvery = 5 * 1024;
    aToB.FlipMask = bToA.FlipMask = 0x21;
    aToB.DropAt = 30000;
    aToB.DropCount = 300;
    TRunResult r = RunPair(A, B, aToB, bToA);
    EXPECT_EQ(r.ExitA, 0) << A.Log();
    EXPECT_EQ(r.ExitB, 0) << B.Log();
    ExpectAllDelivered();
    // The receivers asked again, and the senders went back.
    EXPECT_GE(Count(B.Log(), "Bad packet at"), 1u) << B.Log();
    EXPECT_GE(Count(A.Log(), "Resending from offset"), 1u) << A.Log();
    EXPECT_GE(Count(A.Log(), "Bad packet at") + Count(A.Log(), "Block CRC error"), 1u) << A.Log();
}

TEST_F(HydraXferTest, ACutSessionResumesFromThePartialFile) {
    fs::remove_all(B.Dir / "out");
    fs::create_directories(B.Dir / "out");
    fs::remove_all(A.Dir / "out");
    fs::create_directories(A.Dir / "out");
    const std::string big = AllByteValues(400000);
    WriteFile(A.Dir / "out/big.bin", big);
    TRelayRules slow;
    // The limit keeps 400000 bytes from passing before the wait below sees 200000 and returns,
    // which is when RunPair cuts the line.
    slow.RateBps = 200000;
    TRunResult first = RunPair(A, B, slow, {}, [](TRelay& relay) {
        EXPECT_TRUE(
            WaitUntil([&] { return relay.BytesOut(TRelay::AToB) >= 200000; }, std::chrono::seconds(30)));
    });
    EXPECT_EQ(first.ExitB, 1);
    // An unfinished file must stay out of the in directory and lie in partial, as an exact prefix
    // of the source.
    EXPECT_EQ(B.Received(), 0u);
    ASSERT_TRUE(fs::exists(B.Dir / "partial/big.bin")) << B.Log();
    auto kept = fs::file_size(B.Dir / "partial/big.bin");
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, big.size());
    EXPECT_EQ(TestFileText(B.Dir / "partial/big.bin"), big.substr(0, kept));

    // The same directories are used again, so the partial file is there to resume from; both logs
    // must name its length as the offset.
    TRunResult second = RunPair(A, B, {}, {});
    EXPECT_EQ(second.ExitA, 0) << A.Log();
    EXPECT_EQ(second.ExitB, 0) << B.Log();
    EXPECT_EQ(B.In("big.bin"), big);
    EXPECT_NE(A.Log().find("Transmitting from offset " + std::to_string(kept)), std::string::npos) << A.Log();
    EXPECT_NE(B.Log().find("Resuming big.bin (400000 bytes) from offset " + std::to_string(kept)),
              std::string::npos)
        << B.Log();
    EXPECT_FALSE(fs::exists(B.Dir / "partial/big.bin"));
}

TEST_F(HydraXferTest, BothDirectionsCompleteOverTcp) {
    const uint16_t port = FreeTcpPort();
    struct TRun {
        plat::UniqueFd Output;
        std::unique_ptr<ChildProcess> Xfer;
    };
    auto start = [](const TStation& station, const std::vector<std::string>& transport) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        TRun run;
        run.Output.reset(pair[0]);
        // Closed when the lambda returns, which leaves the child as the holder of this end;
        // ReadToEnd then sees the end once it exits.
        plat::UniqueFd theirs(pair[1]);
        std::vector<std::string> argv = station.Args(transport);
        // The summary goes to standard output: the session has the socket.
        std::erase(argv, std::string("--stdio"));
        ChildOptions options;
        options.StdioFd = theirs.get();
        run.Xfer = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, options);
        return run;
    };
    TRun b = start(B, {"--listen", "127.0.0.1:" + std::to_string(port)});
    // A starts only when B listens, or its connection could be refused.
    ASSERT_TRUE(WaitUntil([&] { return IsListening(port); }));
    TRun a = start(A, {"--connect", "127.0.0.1:" + std::to_string(port)});
    const std::string outA = ReadToEnd(a.Output.get());
    const std::string outB = ReadToEnd(b.Output.get());
    EXPECT_EQ(a.Xfer->WaitExit().value_or(-1), 0) << outA << A.Log();
    EXPECT_EQ(b.Xfer->WaitExit().value_or(-1), 0) << outB << B.Log();
    // A sends 60000 + 0 + 1500 = 61500 bytes; B sends 45000 - 7 = 44993, plus 0 and 5, which makes
    // 44998.
    EXPECT_NE(outA.find("sent 3 files 61500 bytes, received 3 files 44998 bytes, "), std::string::npos)
        << outA;
    EXPECT_NE(outB.find("sent 3 files 44998 bytes, received 3 files 61500 bytes, "), std::string::npos)
        << outB;
    ExpectAllDelivered();
}

// One harness against the scripted peer, over a socket as its standard input and output.
struct TScriptedRun {
    TScriptedRun(const TStation& station, const std::vector<std::string>& extra) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Line.reset(pair[0]);
        plat::UniqueFd theirs(pair[1]);
        ChildOptions options;
        options.StdioFd = theirs.get();
        Xfer = std::make_unique<ChildProcess>(station.Args(extra), std::map<std::string, std::string>{},
                                              options);
        Peer = std::make_unique<THydraScriptedPeer>(Line.get(), Line.get());
    }

    // The peer's end of the batch, then END for the harness's END: false when it never came.
    bool EndTheSession() {
        // An FInfo of a single zero byte, in place of a file, tells that the batch is over.
        Peer->Send(TPacketType::FInfo, {0});
        return WaitUntil(
            [&] {
                Peer->Poll();
                bool ended = false;
                for (const auto& [type, data] : Peer->Received) {
                    // The harness's own end of batch is acknowledged whenever it comes, even
                    // repeated; a real offer is left unanswered here.
                    if (type == TPacketType::FInfo && data.size() <= 1)
                        Peer->SendWord(TPacketType::FInfoAck, 0);
                    if (type == TPacketType::End && !ended) {
                        Peer->Send(TPacketType::End, {});
                        ended = true;
                    }
                }
                // Packets already answered must not be answered again on the next pass.
                Peer->Received.clear();
                return ended;
            },
            std::chrono::seconds(30));
    }

    // Declared first, so it is closed last: Peer uses the bare descriptor.
    plat::UniqueFd Line;
    std::unique_ptr<ChildProcess> Xfer;
    std::unique_ptr<THydraScriptedPeer> Peer;
};

// A refused file is no successful session, whatever made the offer unusable: the harness is told
// of the refusal and says so in its exit status.
TEST_F(HydraXferTest, ARefusedOfferIsNoSuccess) {
    std::vector<uint8_t> badSize = THydraScriptedPeer::FInfo("bad size", 0);
    // Offset 8 is the first digit of the size field, and z is no hex digit.
    badSize[8] = 'z';
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"a name of 4000 bytes", THydraScriptedPeer::FInfo(std::string(4000, 'n'), 100)},
        {"a size that is no number", badSize},
    };
    fs::remove_all(B.Dir / "out");
    fs::create_directories(B.Dir / "out");
    for (const auto& [what, offer] : cases) {
        SCOPED_TRACE(what);
        // The cases share one station, so a log left by one could otherwise satisfy the checks of
        // the next.
        fs::remove(B.Dir / "xfer.log");
        TScriptedRun run(B, {"--answerer"});
        ASSERT_TRUE(run.Peer->Open());
        run.Peer->Send(TPacketType::FInfo, offer);
        std::optional<std::vector<uint8_t>> ack = run.Peer->WaitFor(TPacketType::FInfoAck);
        ASSERT_TRUE(ack) << B.Log();
        EXPECT_EQ(THydraScriptedPeer::WordOf(*ack), -1) << "the offer was not refused";
        ASSERT_TRUE(run.EndTheSession()) << B.Log();
        // The protocol itself ends well, hence OkiDoki in the log, while the exit status 1 reports
        // the refusal.
        EXPECT_EQ(run.Xfer->WaitExit().value_or(-1), 1) << B.Log();
        EXPECT_NE(B.Log().find("Result: OkiDoki"), std::string::npos) << B.Log();
        EXPECT_EQ(B.Received(), 0u);
    }
}

// A file of 2 GiB (sparse: no data is written) is not offered over Hydra and stays where it is,
// while the others go.
TEST_F(HydraXferTest, AFileOfTwoGibibytesIsNotOffered) {
    fs::remove_all(A.Dir / "out");
    fs::create_directories(A.Dir / "out");
    const fs::path huge = A.Dir / "out/huge.bin";
    WriteFile(huge, "");
    // 1 << 31 is 2147483648, one more than a signed 32-bit number holds; the wide type keeps the
    // shift itself from overflowing.
    fs::resize_file(huge, uintmax_t{1} << 31);
    WriteFile(A.Dir / "out/small.txt", AllByteValues(3000));
    TScriptedRun run(A, {"--caller"});
    ASSERT_TRUE(run.Peer->Open());
    std::vector<std::string> offered;
    for (;;) {
        std::optional<std::vector<uint8_t>> offer = run.Peer->WaitFor(TPacketType::FInfo);
        ASSERT_TRUE(offer) << A.Log();
        // One byte or none is the end of the batch; a real offer has its name behind 40 bytes of
        // fixed fields.
        if (offer->size() <= 1) break;
        const std::string name(reinterpret_cast<const char*>(offer->data()) + 40);
        offered.push_back(name);
        if (name != "small.txt") {
            // Taken later: whatever happens, no data of it moves.
            run.Peer->SendWord(TPacketType::FInfoAck, -2);
            continue;
        }
        // Zero accepts the file from its start; the Eof then carries its length, 3000.
        run.Peer->SendWord(TPacketType::FInfoAck, 0);
        std::optional<std::vector<uint8_t>> eof = run.Peer->WaitFor(TPacketType::Eof);
        ASSERT_TRUE(eof) << A.Log();
        EXPECT_EQ(THydraScriptedPeer::WordOf(*eof), 3000);
        run.Peer->Send(TPacketType::EofAck, {});
    }
    run.Peer->SendWord(TPacketType::FInfoAck, 0);
    ASSERT_TRUE(run.EndTheSession()) << A.Log();
    // The log is read after the exit, when the harness adds nothing more to it.
    run.Xfer->WaitExit();
    EXPECT_EQ(offered, std::vector<std::string>{"small.txt"});
    EXPECT_NE(A.Log().find("huge.bin over Hydra: 2147483648 bytes do not fit"), std::string::npos) << A.Log();
    EXPECT_NE(A.Log().find("Result: OkiDoki"), std::string::npos) << A.Log();
    EXPECT_EQ(fs::file_size(huge), uintmax_t{1} << 31);
}

} // namespace
