// The station calls binkd: mail waiting in the outbound makes a poll, the TCP/IP daemon takes it
// and calls binkd (reached through a TCP/IP node override) with the session password, files go
// both ways and the poll ends "OK". A session cut off by the death of binkd is resumed by the
// next one on both sides; a wrong password of ours moves nothing. A first configuration made
// from the station's old binkd.cfg, as the first-run wizard's import makes it, works the same.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "config/imports/AlienCfg.h"
#include "config/imports/BinkdStation.h"
#include "config/records/DaemonRecs.h"
#include "config/records/NodeRecs.h"
#include "config/wizard/StartWizData.h"
#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

// binkd as 2:5020/1 answers; the station is 2:5020/2.
class BinkdPolls : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
        for (const char* sub : {"out", "in", "insec", "intmp"}) fs::create_directories(Home(sub));
    }

    std::string Home(const std::string& name) const { return station_.Home() + "/" + name; }

    // nodeOptions go on binkd's line for the station ("-bw 20k" slows its session down).
    void MakeBinkd(const std::string& nodeOptions = "") {
        binkd_ = std::make_unique<TBinkdNode>(station_.Scratch("binkd"), "secret", ourPort_, nodeOptions);
    }

    // binkd answering; true once it listens. Its log is the sign: a probing connection would
    // be a session of its own.
    bool ServeBinkd() {
        const auto listening = [&] {
            size_t count = 0;
            for (size_t at = 0; (at = binkd_->Log().find("servmgr listen on", at)) != std::string::npos; ++at)
                ++count;
            return count;
        };
        const size_t before = listening();
        serving_ = binkd_->Serve();
        return WaitUntil([&] { return listening() > before; }, std::chrono::seconds(20));
    }

    // The station with its daemon on, binkd's host in a TCP/IP override of 2:5020/1 (with more
    // flags when given) and the password of that node.
    void ConfigureStation(const std::string& password, const std::string& moreFlags = "") {
        station_.Configure([&](TCfgContainer& cfg) {
            ConfigureBinkpDaemon(cfg, ourPort_, password);
            auto ovr = std::make_unique<TNodeOvr>();
            ovr->Addr = TFidoAddress{2, 5020, 1, 0};
            ovr->Ovr = "127.0.0.1:" + std::to_string(binkd_->Port) + ",CM,BND" + moreFlags;
            cfg.IPNodeOvrs->Add(std::move(ovr));
        });
    }

    // A crash flow list for 2:5020/1 (the poll) with a file sent and deleted, and a normal
    // packet that goes along.
    void PlaceCrashAndNormalMail(const std::string& crashFile, const std::string& packet) {
        WriteTestFile(Home("files/crash.bin"), crashFile);
        WriteTestFile(Home("out/139c0001.clo"), "^" + Home("files/crash.bin") + "\r\n");
        WriteTestFile(Home("out/139c0001.out"), packet);
    }

    // A file in binkd's outbound for the station.
    void OfferFromBinkd(const std::string& bytes) {
        WriteTestFile(station_.Scratch("binkd-files/from-binkd.bin"), bytes);
        binkd_->Flow({station_.Scratch("binkd-files/from-binkd.bin")});
    }

    std::string Diagnose() { return AllLogs(station_) + "==== binkd\n" + binkd_->Log(); }

    TStation station_;
    const uint16_t ourPort_ = FreeTcpPort();
    std::unique_ptr<TBinkdNode> binkd_;
    std::unique_ptr<ChildProcess> serving_;
};

std::string PollsLog(const TStation& station) {
    return station.LogText("polls.log");
}

// The number after the first match of the pattern in the log (thousands separators allowed);
// -1 when there is none.
long long OffsetAfter(const std::string& log, const std::string& text) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(text + "([0-9,]+)"))) return -1;
    std::string digits = m[1];
    std::erase(digits, ',');
    return std::stoll(digits);
}

TEST_F(BinkdPolls, CrashMailMakesAPollThatCallsBinkdAndMovesFilesBothWays) {
    MakeBinkd();
    const std::string crash = TestBytes(60000, 1), packet = TestBytes(3000, 2),
                      fromBinkd = TestBytes(45000, 3);
    PlaceCrashAndNormalMail(crash, packet);
    OfferFromBinkd(fromBinkd);
    ConfigureStation("secret");
    ASSERT_TRUE(ServeBinkd()) << binkd_->Log();
    ASSERT_TRUE(station_.Start());

    EXPECT_TRUE(station_.WaitForLog("polls.log", "-Poll/OK  2:5020/1", std::chrono::seconds(90)))
        << Diagnose();
    EXPECT_TRUE(Holds(PollsLog(station_), "+Poll/Outb  2:5020/1")) << PollsLog(station_);
    EXPECT_TRUE(DirHolds(binkd_->Inbound, crash)) << Diagnose();
    EXPECT_TRUE(DirHolds(binkd_->Inbound, packet)) << Diagnose();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(Home("insec"), fromBinkd); })) << Diagnose();
    EXPECT_TRUE(binkd_->FlowEmpty()) << binkd_->Log();
    for (const char* sent : {"out/139c0001.clo", "out/139c0001.out", "files/crash.bin"})
        EXPECT_FALSE(fs::exists(Home(sent))) << sent;
    EXPECT_TRUE(Holds(IpLineLogs(station_), "Password-protected session (auth=CRAM-MD5)")) << Diagnose();
    EXPECT_FALSE(Holds(AllLogs(station_), "secret"));
    station_.Stop();
}

// binkd's session is slowed to 20 KB/s each way and killed (-9) once both sides hold part of
// the other's file; the next session, with binkd started again at full speed, asks for the
// rest on both sides.
TEST_F(BinkdPolls, ASessionCutOffByTheDeathOfBinkdIsResumedByTheNextOne) {
    MakeBinkd("-bw 20k");
    const std::string toBinkd = TestBytes(4 << 20, 4), fromBinkd = TestBytes(4 << 20, 5);
    PlaceCrashAndNormalMail(toBinkd, TestBytes(2000, 6));
    OfferFromBinkd(fromBinkd);
    ConfigureStation("secret");
    ASSERT_TRUE(ServeBinkd()) << binkd_->Log();
    ASSERT_TRUE(station_.Start());

    // binkd keeps its partial copy in its inbound under a name of its own, the station in its
    // temporary inbound.
    const auto partOf = [](const std::string& dir) {
        uintmax_t largest = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
        return largest;
    };
    ASSERT_TRUE(WaitUntil([&] { return partOf(binkd_->Inbound) >= 40000 && partOf(Home("intmp")) >= 40000; },
                          std::chrono::seconds(90)))
        << Diagnose();
    const pid_t session = binkd_->SessionPid("receiving crash.bin");
    ASSERT_GT(session, 0) << binkd_->Log();
    ::kill(session, SIGKILL);
    serving_->Signal(SIGKILL);
    EXPECT_TRUE(serving_->WaitExit().has_value());
    EXPECT_TRUE(station_.WaitForLog("polls.log", "2:5020/1 - session aborted", std::chrono::seconds(60)))
        << Diagnose();
    const uintmax_t theirPart = partOf(binkd_->Inbound), ourPart = partOf(Home("intmp"));
    EXPECT_LT(theirPart, toBinkd.size());
    EXPECT_LT(ourPart, fromBinkd.size());

    // binkd again, without the limit, and the station started anew: its partial copy and the
    // list that names it outlive the program, and the new daemon polls at once.
    {
        std::string cfg = TestFileText(binkd_->Root + "/binkd.cfg");
        cfg.replace(cfg.find("-bw 20k "), 8, "");
        std::ofstream(binkd_->Root + "/binkd.cfg") << cfg;
        // What the killed binkd left: its pid file and its busy flag for the station.
        fs::remove(binkd_->Root + "/binkd.pid");
        fs::remove(binkd_->Root + "/outb/139c0002.bsy");
    }
    ASSERT_TRUE(ServeBinkd()) << binkd_->Log();
    station_.Stop();
    ASSERT_TRUE(station_.Start());
    EXPECT_TRUE(station_.WaitForLog("polls.log", "-Poll/OK  2:5020/1", std::chrono::seconds(90)))
        << Diagnose();
    EXPECT_TRUE(DirHolds(binkd_->Inbound, toBinkd)) << Diagnose();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(Home("insec"), fromBinkd); })) << Diagnose();

    // Each receiver asked for what it held, and each sender went on from there.
    const std::string ours = IpLineLogs(station_), theirs = binkd_->Log();
    EXPECT_EQ(OffsetAfter(ours, "Receiving from offset "), static_cast<long long>(ourPart)) << ours;
    EXPECT_EQ(OffsetAfter(theirs, "rcvd msg GET from-binkd.bin 4194304 [0-9]+ "),
              static_cast<long long>(ourPart))
        << theirs;
    const long long asked = OffsetAfter(theirs, "send message GET crash.bin 4194304 [0-9]+ ");
    EXPECT_GT(asked, 0) << theirs;
    EXPECT_EQ(OffsetAfter(ours, "Transmitting from offset "), asked) << ours;
    station_.Stop();
}

// The station calls with a password that binkd does not hold for it: binkd refuses the session,
// nothing moves either way and the mail stays for a later poll.
TEST_F(BinkdPolls, AWrongPasswordOfOursIsRefusedAndMovesNothing) {
    MakeBinkd();
    PlaceCrashAndNormalMail(TestBytes(20000, 7), TestBytes(1000, 8));
    OfferFromBinkd(TestBytes(20000, 9));
    ConfigureStation("mistaken7");
    ASSERT_TRUE(ServeBinkd()) << binkd_->Log();
    ASSERT_TRUE(station_.Start());

    EXPECT_TRUE(station_.WaitForLog("polls.log", "2:5020/1 - session aborted", std::chrono::seconds(90)))
        << Diagnose();
    EXPECT_TRUE(station_.WaitForLog("ipdaemon.log", "DISCONNECT To 127.0.0.1 - Aborted")) << Diagnose();
    EXPECT_TRUE(Holds(IpLineLogs(station_), "Err: Bad password")) << Diagnose();
    EXPECT_FALSE(Holds(PollsLog(station_), "-Poll/OK")) << PollsLog(station_);
    EXPECT_TRUE(DirectoryFiles(binkd_->Inbound).empty()) << binkd_->Log();
    EXPECT_TRUE(DirectoryFiles(binkd_->Root + "/inb-ns").empty()) << binkd_->Log();
    EXPECT_TRUE(DirectoryFiles(Home("in")).empty());
    EXPECT_TRUE(DirectoryFiles(Home("insec")).empty());
    EXPECT_FALSE(binkd_->FlowEmpty());
    for (const char* kept : {"out/139c0001.clo", "out/139c0001.out", "files/crash.bin"})
        EXPECT_TRUE(fs::exists(Home(kept))) << kept;
    EXPECT_FALSE(Holds(AllLogs(station_), "mistaken7"));
    station_.Stop();
}

// An uplink that must have CRAM-MD5 (binkd's "-md", the CRAM flag of its override) answered by
// a binkd that offers no challenge ("-m"), as anyone on its address could: the password never
// goes on the wire, the session ends with its reason logged and nothing moves.
TEST_F(BinkdPolls, AnUplinkThatMustHaveCramNeverGetsThePasswordInClear) {
    MakeBinkd();
    const std::string crash = TestBytes(20000, 31);
    PlaceCrashAndNormalMail(crash, TestBytes(1500, 32));
    ConfigureStation("secret", ",CRAM");
    serving_ = binkd_->Serve({"-m"});
    ASSERT_TRUE(
        WaitUntil([&] { return Holds(binkd_->Log(), "servmgr listen on"); }, std::chrono::seconds(20)))
        << binkd_->Log();
    ASSERT_TRUE(station_.Start());

    ASSERT_TRUE(WaitUntil([&] { return Holds(IpLineLogs(station_), "CRAM-MD5 authentication required"); },
                          std::chrono::seconds(90)))
        << Diagnose();
    // binkd (loglevel 6) logs every frame it receives: a password would be there ("rcvd msg PWD").
    EXPECT_TRUE(WaitUntil([&] { return Holds(binkd_->Log(), "done ("); }, std::chrono::seconds(20)))
        << binkd_->Log();
    EXPECT_FALSE(Holds(binkd_->Log(), "secret")) << binkd_->Log();
    EXPECT_FALSE(Holds(binkd_->Log(), "rcvd msg PWD")) << binkd_->Log();
    EXPECT_TRUE(Holds(IpLineLogs(station_), "Node 2:5020/1 requires CRAM-MD5")) << IpLineLogs(station_);
    EXPECT_FALSE(Holds(PollsLog(station_), "-Poll/OK  2:5020/1")) << PollsLog(station_);
    EXPECT_FALSE(DirHolds(binkd_->Inbound, crash)) << Diagnose();
    EXPECT_TRUE(fs::exists(Home("out/139c0001.clo")));
    station_.Stop();
}

// The station's own binkd.cfg of before, as a user would bring it to the first-run wizard: its
// address and names, and the node line of the peer with host, port and password.
TEST_F(BinkdPolls, AConfigurationImportedFromTheStationsBinkdCfgCallsThatNode) {
    MakeBinkd();
    const std::string oldCfg = station_.Scratch("old/binkd.cfg");
    WriteTestFile(oldCfg, "# the station before it moved\n"
                          "domain fidonet /var/spool/ftn/outb 2\n"
                          "address 2:5020/2@fidonet\n"
                          "sysname \"Imported Station\"\nlocation \"Loopback\"\nsysop \"Imported Sysop\"\n"
                          "nodeinfo 115200,TCP,BINKP\niport 24554\n"
                          "node 2:5020/1@fidonet 127.0.0.1:" +
                              std::to_string(binkd_->Port) + " secret # the uplink\n");
    // What the wizard's "Import nodes from another mailer..." does with a binkd.cfg.
    TStartWizAnswers answers;
    answers.TcpIp = true;
    const TBinkdStation own = ReadBinkdStation(oldCfg);
    answers.Addresses = own.Addresses;
    answers.StationName = own.Name;
    answers.Sysop = own.Sysop;
    answers.Location = own.Location;
    TImportDefaultAddr def = InitialImportAddr();
    std::string error;
    ASSERT_TRUE(DoImportAlienCfg(oldCfg, answers.Imported, int32_t(TImportKind::BinkD), def, &error))
        << error;
    ASSERT_EQ(answers.Imported.size(), 1u);
    StartWizAnswers = answers;
    // Only the listening port is the test's own: the usual ones may be taken on this machine.
    station_.Configure([&](TCfgContainer& cfg) {
        cfg.IPData->Ports->SetFromArray({"", "", std::to_string(ourPort_)});
    });
    StartWizAnswers.reset();

    const std::string crash = TestBytes(30000, 21), fromBinkd = TestBytes(25000, 22);
    PlaceCrashAndNormalMail(crash, TestBytes(1500, 23));
    OfferFromBinkd(fromBinkd);
    ASSERT_TRUE(ServeBinkd()) << binkd_->Log();
    ASSERT_TRUE(station_.Start());

    EXPECT_TRUE(station_.WaitForLog("polls.log", "-Poll/OK  2:5020/1", std::chrono::seconds(90)))
        << Diagnose();
    EXPECT_TRUE(DirHolds(binkd_->Inbound, crash)) << Diagnose();
    EXPECT_TRUE(WaitUntil([&] { return DirHolds(Home("insec"), fromBinkd); })) << Diagnose();
    const std::string line = IpLineLogs(station_);
    EXPECT_TRUE(Holds(line, "Password-protected session (auth=CRAM-MD5)")) << line;
    EXPECT_TRUE(Holds(binkd_->Log(), "Imported Station")) << binkd_->Log();
    station_.Stop();
}

} // namespace
