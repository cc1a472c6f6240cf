// Two copies of the program on two bridged simulated modems: A's crash mail for B makes a poll,
// A dials B, B's modem answers by itself, and the two run an EMSI session with files going both
// ways. The node override's NONIAGARA keeps the call off BinkP.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/BridgedStations.h"
#include "tests/e2e/LineEvents.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

constexpr auto SessionBound = std::chrono::seconds(90);

// A permanent event of the station's line whose atom makes the line call again a second after
// a failed call, instead of after the configured minutes.
void RedialSoon(TCfgContainer& cfg) {
    auto event = NewEvent(cfg, "redial soon", "* * * * *");
    event->Permanent = true;
    event->Atoms->Add(NumberAtom(PollIntervalAtom, 1));
    AddToFirstLine(cfg, std::move(event));
}

// A type-2 packet from 2:5020/2 to 2:5020/1 holding one message.
std::string MailPacket() {
    auto word = [](std::string& s, int v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    std::string pkt;
    for (int v : {2, 1, 2026, 11, 17, 12, 0, 0, 0, 2, 5020, 5020}) word(pkt, v);
    pkt += std::string(2, '\0') + std::string(8, '\0'); // product, revision; password
    for (int v : {2, 2, 0, 0x100, 0, 0x1, 2, 2, 0, 0}) word(pkt, v);
    pkt += std::string(4, '\0');
    word(pkt, 2);
    for (int v : {2, 1, 5020, 5020, 0x0001, 0}) word(pkt, v);
    pkt += std::string("17 Dec 26  12:00:00") + '\0' + "Sysop" + '\0' + "Sysop" + '\0' + "Crash" + '\0' +
           "\x01INTL 2:5020/1 2:5020/2\rCrash mail over the modems.\r" + '\0';
    pkt += std::string(2, '\0');
    return pkt;
}

bool HoldsFileWith(const fs::path& dir, const std::string& bytes) {
    const std::vector<fs::path> files = FilesOf(dir);
    return std::any_of(files.begin(), files.end(),
                       [&](const fs::path& f) { return TestFileText(f) == bytes; });
}

} // namespace

// B's modem rings three times before it answers (S0=3); B's line leaves the answer to it.
TEST(EmsiOnModem, AnAnsweredCallRingsThreeTimesThenCarriesFilesBothWays) {
    TBridgedStations s("modem\n  ring-interval 300ms\n", "modem\n  register 0 3\n  ring-interval 300ms\n");
    const std::string toB(50000, 'b'), toA(30000, 'a');
    const std::string fileToB = TBridgedStations::PutFile(s.A, "files/to-b.bin", toB);
    const std::string fileToA = TBridgedStations::PutFile(s.B, "files/to-a.bin", toA);
    const std::string crashList =
        TBridgedStations::PutFile(s.A, std::string("out/") + AnswererOutName + ".clo", fileToB + "\r\n");
    const std::string normalList =
        TBridgedStations::PutFile(s.B, std::string("out/") + CallerOutName + ".flo", fileToA + "\r\n");
    ASSERT_TRUE(s.Start()) << s.Story();

    EXPECT_TRUE(WaitUntil([&] { return TestFileText(s.B.Home() + "/in/to-b.bin") == toB; }, SessionBound))
        << s.Story();
    EXPECT_TRUE(WaitUntil([&] { return TestFileText(s.A.Home() + "/in/to-a.bin") == toA; }, SessionBound))
        << s.Story();
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(crashList) && !fs::exists(normalList); })) << s.Story();
    EXPECT_TRUE(s.A.WaitForLog(ModemLineLog, "Establishing Hydra transfer protocol")) << s.Story();
    EXPECT_TRUE(s.B.WaitForLog(ModemLineLog, "Establishing Hydra transfer protocol")) << s.Story();

    // Three rings, then the modem's own answer.
    const std::vector<std::string> events = s.SimB->Events();
    const auto answer = std::find(events.begin(), events.end(), "answer");
    ASSERT_NE(answer, events.end()) << s.Story();
    EXPECT_EQ(std::count(events.begin(), answer, "ring"), 3) << s.Story();
    EXPECT_TRUE(s.A.WaitForLog("polls.log", std::string("-Poll/OK  ") + AnswererAddress)) << s.Story();
    s.Stop();
}

// A's modem finds the line busy at the first dial and gets no carrier at the second; the third
// reaches B. Each failure is counted on the poll, which A calls again after a second.
TEST(EmsiOnModem, ACrashPollIsRedialedAfterBusyAndNoCarrierUntilItsMailArrives) {
    TBridgedStations s("modem\n  ring-interval 300ms\n"
                       "dial * once\n  wait 200ms\n  result BUSY\n"
                       "dial * once\n  wait 200ms\n  result \"NO CARRIER\"\n",
                       AutoAnswer);
    const std::string mail = MailPacket();
    const std::string packet =
        TBridgedStations::PutFile(s.A, std::string("out/") + AnswererOutName + ".cut", mail);
    ASSERT_TRUE(s.Start(RedialSoon)) << s.Story();

    EXPECT_TRUE(WaitUntil([&] { return HoldsFileWith(fs::path(s.B.Home()) / "in", mail); }, SessionBound))
        << s.Story();
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(packet); })) << s.Story();
    EXPECT_TRUE(s.A.WaitForLog("polls.log", std::string("-Poll/OK  ") + AnswererAddress)) << s.Story();

    // The poll's life in order: made from the outbound, two failed dials counted, the session.
    const std::string polls = s.A.LogText("polls.log");
    const std::string node = AnswererAddress;
    size_t at = 0;
    for (const std::string& line :
         {"+Poll/Outb  " + node, "Dialing  " + node + "  (70955551234)", node + " - BUSY [1/99]",
          "Dialing  " + node, node + " - no connect [1/10]", "Dialing  " + node, node + " - session complete",
          "-Poll/OK  " + node}) {
        at = polls.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << s.Story();
        at += line.size();
    }
    std::vector<std::string> dials;
    for (const std::string& e : s.SimA->Events())
        if (e.starts_with("dial ")) dials.push_back(e);
    EXPECT_EQ(dials, std::vector<std::string>(3, "dial 70955551234")) << s.Story();
    EXPECT_TRUE(s.SimB->SawEvent("answer"));
    s.Stop();
}
