/*
 * Checks a simulated modem through its pty, byte for byte, the way a terminal program would see
 * it. A scenario text sets the modem's profile and scripts what happens to a dialled number or an
 * incoming call; the test then types AT commands and compares the replies, the carrier state and
 * the logged events. Most tests switch the echo off first so that replies can be matched exactly.
 * The last test leaves the modem out and covers the scenario parser, with its error messages, and
 * the matching of dial patterns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/ParsedScenario.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/DteTerminal.h"
#include "tests/support/modem/ModemSim.h"

namespace {

using namespace std::chrono_literals;

// The guard time of "+++" is real time: the escape needs that much silence around it.
void LetGuardTimePass(std::chrono::milliseconds guard) {
    // Half as much again as the guard time, so 60 ms becomes 90 ms and timer jitter does not cut
    // the silence short.
    std::this_thread::sleep_for(guard + guard / 2);
}

TEST(ModemSimTest, AnswersTheAtDialogue) {
    const struct {
        const char* name;
        // Scenario text for the modem's settings; empty leaves the defaults, with the echo on.
        std::string profile;
        std::string sent;
        // Everything the terminal receives, echo included. "ATE0\rAT\r" gives the echo of ATE0,
        // its OK, and then just an OK for the unechoed AT. Verbose results are framed by CR LF on
        // both sides, while numeric ones end in a bare CR. Register values come as three digits.
        std::string expected;
    } cases[] = {
        {"echo and verbose result", "", "AT\r", "AT\r\r\nOK\r\n"},
        {"lower case", "", "at\r", "at\r\r\nOK\r\n"},
        {"echo off", "", "ATE0\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"numeric results", "", "ATE0V0\rAT\r", "ATE0V0\r0\r0\r"},
        {"quiet", "", "ATQ1\rAT\r", "ATQ1\rAT\r"},
        {"reset brings echo back", "", "ATE0\rATZ\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\nAT\r\r\nOK\r\n"},
        {"identity", "modem\n ident \"Test modem 1\"\n", "ATE0\rATI\r",
         "ATE0\r\r\nOK\r\n\r\nTest modem 1\r\n\r\nOK\r\n"},
        {"unknown command", "", "ATE0\rAT#Q\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n"},
        {"unknown command taken", "modem\n unknown ok\n", "ATE0\rAT#Q\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"registers", "modem\n register 12 7\n", "ATE0\rATS12?S0=2S0?\r",
         "ATE0\r\r\nOK\r\n\r\n007\r\n\r\n002\r\n\r\nOK\r\n"},
        {"register out of range", "", "ATE0\rATS0=256\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n"},
        {"result set out of range", "", "ATE0\rATX5\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n"},
        {"a whole init string", "", "ATE0\rAT &F E0 V1 Q0 X4 &C1 &D2 S0=0 \\N3 %C1 M1 L2\r",
         "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"repeat last", "", "ATE0\rATS7?\rA/", "ATE0\r\r\nOK\r\n\r\n050\r\n\r\nOK\r\n\r\n050\r\n\r\nOK\r\n"},
        {"backspace", "", "ATE0\rATX\b\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"not a command", "", "ATE0\rhello\rAT\r", "ATE0\r\r\nOK\r\n\r\nOK\r\n"},
        {"answer without a call", "", "ATE0\rATA\r", "ATE0\r\r\nOK\r\n\r\nNO CARRIER\r\n"},
        {"online without a call", "", "ATE0\rATO\r", "ATE0\r\r\nOK\r\n\r\nNO CARRIER\r\n"},
        {"fax classes", "", "ATE0\rAT+FCLASS=?\r", "ATE0\r\r\nOK\r\n\r\n0,1,2,2.0\r\n\r\nOK\r\n"},
        {"fax class set", "", "ATE0\rAT+FCLASS=2.0;+FCLASS?\r", "ATE0\r\r\nOK\r\n\r\n2.0\r\n\r\nOK\r\n"},
        {"fax class refused", "", "ATE0\rAT+FCLASS=3\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n"},
        {"receive without a fax call", "", "ATE0\rAT+FDR\r", "ATE0\r\r\nOK\r\n\r\nERROR\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh modem for each case, because echo, result format and registers would carry over.
        TModemSim sim(Scenario(c.profile));
        TDteTerminal dte(sim.SlavePath());
        dte.Send(c.sent);
        EXPECT_EQ(dte.ReadUpTo(c.expected.size()), c.expected);
        // Thirty silent milliseconds show that nothing follows the expected text. The read above
        // stops at the expected length and would miss extra bytes.
        EXPECT_EQ(dte.ReadUpTo(1, 30ms), "");
    }
}

TEST(ModemSimTest, DialGivesTheScriptedResult) {
    // "2*" serves any number that starts with 2, 999 has no section at all, and 104 gives no
    // result, so that the dial can be interrupted below.
    TModemScenario scenario = Scenario(R"(
dial 100
  result BUSY
dial 101
  result "NO CARRIER"
dial 102
  result "NO DIALTONE"
dial 103
  wait 30ms
  result RINGING
  wait 30ms
  connect 33600/ARQ/V34/LAPM/V42BIS
dial 2*
  connect 2400
dial 104
  silence
)");
    const struct {
        const char* name;
        std::string sent;
        // The result set changes what a scripted result looks like. X0 cuts "CONNECT 2400" down to
        // "CONNECT", X2 turns BUSY into NO CARRIER, and V0 sends CONNECT as 1 while RINGING stays
        // a word.
        std::string expected;
        bool carrier;
    } cases[] = {
        {"busy", "ATDT100\r", "\r\nBUSY\r\n", false},
        {"no carrier", "ATDP 101\r", "\r\nNO CARRIER\r\n", false},
        {"no dial tone", "ATD102\r", "\r\nNO DIALTONE\r\n", false},
        {"ringing then connect", "ATDT103\r", "\r\nRINGING\r\n\r\nCONNECT 33600/ARQ/V34/LAPM/V42BIS\r\n",
         true},
        {"pattern", "ATDT2-555\r", "\r\nCONNECT 2400\r\n", true},
        {"basic result set", "ATX0DT2\r", "\r\nCONNECT\r\n", true},
        {"busy in a set without it", "ATX2D100\r", "\r\nNO CARRIER\r\n", false},
        {"numeric", "ATV0D103\r", "RINGING\r1\r", true},
        {"nobody there", "ATD999\r", "\r\nNO CARRIER\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TModemSim sim(scenario);
        TDteTerminal dte(sim.SlavePath());
        dte.Send("ATE0\r");
        ASSERT_EQ(dte.ReadUntil("OK\r\n"), "ATE0\r\r\nOK\r\n");
        dte.Send(c.sent);
        EXPECT_EQ(dte.ReadUpTo(c.expected.size()), c.expected);
        EXPECT_EQ(dte.ReadUpTo(1, 30ms), "");
        // Polled, since the carrier may change a little after the result text has arrived.
        EXPECT_EQ(WaitUntil([&] { return sim.Dcd() == c.carrier; }), true);
    }

    // A key pressed while the modem dials stops the dial.
    TModemSim sim(scenario);
    TDteTerminal dte(sim.SlavePath());
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send("ATD104\r");
    // The key must not be sent before the dial has begun, or there would be nothing for it to
    // stop.
    ASSERT_TRUE(WaitUntil([&] { return sim.SawEvent("dial 104"); }));
    dte.Send("\r");
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_TRUE(sim.SawEvent("abort"));
}

TEST(ModemSimTest, WaitsForCarrierAsLongAsS7) {
    // The scripted wait is far longer than the one second set in S7, so the register is what ends
    // the dial.
    TModemSim sim(Scenario("dial 5\n  wait 10s\n"));
    TDteTerminal dte(sim.SlavePath());
    auto start = std::chrono::steady_clock::now();
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send("ATS7=1D5\r");
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    // The clock started before ATE0, so the measured time covers slightly more than the wait for
    // the carrier. The bound stays a little under the full second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

TEST(ModemSimTest, IncomingCallRingsUntilAnswered) {
    // The calls differ in how long the caller rings: "three" leaves room to answer at the second
    // ring, "short" stops after one.
    TModemScenario scenario = Scenario(R"(
modem
  ring-interval 40ms
call three
  ring 3
  connect 9600/ARQ
call short
  ring 1
)");
    {
        // Answered by the DTE after two rings.
        TModemSim sim(scenario);
        TDteTerminal dte(sim.SlavePath());
        dte.Send("ATE0\r");
        dte.ReadUntil("OK\r\n");
        sim.PlayCall("three");
        EXPECT_EQ(dte.ReadUntil("RING\r\n"), "\r\nRING\r\n");
        EXPECT_EQ(dte.ReadUntil("RING\r\n"), "\r\nRING\r\n");
        dte.Send("ATA\r");
        // Searched, not compared: with 40 ms between rings, a third RING can slip in before ATA is
        // handled.
        EXPECT_NE(dte.ReadUntil("CONNECT 9600/ARQ\r\n").find("CONNECT 9600/ARQ\r\n"), std::string::npos);
        EXPECT_TRUE(WaitUntil([&] { return sim.Dcd(); }));
        EXPECT_TRUE(sim.SawEvent("answer"));
    }
    {
        // Answered by the modem itself at the second ring.
        TModemSim sim(scenario);
        TDteTerminal dte(sim.SlavePath());
        // S0=2 asks the modem to answer at the second ring.
        dte.Send("ATE0S0=2\r");
        dte.ReadUntil("OK\r\n");
        sim.PlayCall("three");
        // The whole exchange in one comparison: exactly two rings, then the connect text.
        EXPECT_EQ(dte.ReadUntil("CONNECT 9600/ARQ\r\n"), "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 9600/ARQ\r\n");
    }
    {
        // Not answered: the caller gives up after its rings.
        TModemSim sim(scenario);
        TDteTerminal dte(sim.SlavePath());
        sim.PlayCall("short");
        EXPECT_EQ(dte.ReadUntil("RING\r\n"), "\r\nRING\r\n");
        // ATA must wait until the caller has given up, since here it has to find no call to
        // answer.
        EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("unanswered"); }));
        dte.Send("ATA\r");
        // The echo was left on in this block, so ATA itself comes back ahead of the result.
        EXPECT_NE(dte.ReadUntil("NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);
    }
}

TEST(ModemSimTest, EscapeNeedsItsGuardTimesThenHangsUp) {
    TModemSim sim(Scenario(R"(
modem
  register 12 3
dial 1
  connect 33600
)"));
    // Matches register 12 in the scenario: 3 fiftieths of a second.
    const auto guard = 60ms;
    TDteTerminal dte(sim.SlavePath());
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send("ATD1\r");
    ASSERT_NE(dte.ReadUntil("CONNECT 33600\r\n").find("CONNECT"), std::string::npos);

    // Without silence before it, "+++" is data.
    dte.Send("data+++");
    // DataFromDte() keeps growing over the call, so the next check sees these seven bytes again in
    // front of the new ones.
    ASSERT_TRUE(WaitUntil([&] { return sim.DataFromDte() == "data+++"; }));
    LetGuardTimePass(guard);
    EXPECT_FALSE(sim.SawEvent("escape"));
    // Nor with a byte right after it.
    dte.Send("+++x");
    ASSERT_TRUE(WaitUntil([&] { return sim.DataFromDte() == "data++++++x"; }));
    LetGuardTimePass(guard);
    EXPECT_FALSE(sim.SawEvent("escape"));

    // This time there is silence on both sides: the pause above comes before it, and the test
    // sends nothing until OK arrives.
    dte.Send("+++");
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_TRUE(sim.SawEvent("escape"));
    // The escape only switches to command mode; the call stays up, which is why ATO can go back to
    // it.
    EXPECT_TRUE(sim.Dcd());
    dte.Send("ATO\r");
    EXPECT_EQ(dte.ReadUntil("CONNECT 33600\r\n"), "\r\nCONNECT 33600\r\n");
    // Back on line, the next escape needs its own silence in front.
    LetGuardTimePass(guard);
    dte.Send("+++");
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    dte.Send("ATH\r");
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !sim.Dcd(); }));
    EXPECT_TRUE(sim.SawEvent("hangup"));
}

TEST(ModemSimTest, ScriptedCallInjectsExpectsAndDrops) {
    // The steps under a section run in order. In this raw string \r stays a backslash and an r,
    // and the scenario parser turns it into a carriage return.
    TModemSim sim(Scenario(R"(
dial 1
  connect 14400
  inject "**EMSI_REQA77E\r"
  expect "**EMSI_INQ" 5s
  inject "hello"
  drop after 4 bytes
dial 2
  connect 14400
  drop after 50ms
call idle
  connect 2400
)"));
    TDteTerminal dte(sim.SlavePath());
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send("ATD1\r");
    EXPECT_EQ(dte.ReadUntil("EMSI_REQA77E\r"), "\r\nCONNECT 14400\r\n**EMSI_REQA77E\r");
    // The awaited text sits in the middle of other bytes, so the step has to search the stream and
    // not just its start.
    dte.Send("junk**EMSI_INQC816\r");
    EXPECT_EQ(dte.ReadUntil("hello"), "hello");
    // With these, the four bytes that the drop step waits for have arrived at the latest.
    dte.Send("1234");
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    // Checked without polling: the carrier has to be down by the time NO CARRIER can be read.
    EXPECT_FALSE(sim.Dcd());

    // The same modem dials again after the dropped call. Here time alone ends the call, with no
    // byte sent.
    dte.Send("ATD2\r");
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "\r\nCONNECT 14400\r\n\r\nNO CARRIER\r\n");

    // A CONNECT without a ring: the modem went on line by itself.
    sim.PlayCall("idle");
    EXPECT_EQ(dte.ReadUntil("CONNECT 2400\r\n"), "\r\nCONNECT 2400\r\n");
    EXPECT_TRUE(WaitUntil([&] { return sim.Dcd(); }));
    // Drops the call from the test's side; the scenario has no step for it.
    sim.DropCarrier();
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

TEST(ModemSimTest, ProgramOnTheDataChannelEndsTheCall) {
    // The shell reads one line, answers and exits, and its exit is what ends the call.
    TModemSim sim(Scenario("dial 1\n  connect 2400\n  exec /bin/sh -c \"read line; echo got $line\"\n"));
    TDteTerminal dte(sim.SlavePath());
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send("ATD1\r");
    ASSERT_EQ(dte.ReadUntil("CONNECT 2400\r\n"), "\r\nCONNECT 2400\r\n");
    dte.Send("ping\n");
    // The program's last output has to come out ahead of NO CARRIER, with its line feed unchanged.
    EXPECT_EQ(dte.ReadUntil("NO CARRIER\r\n"), "got ping\n\r\nNO CARRIER\r\n");
    EXPECT_FALSE(sim.Dcd());
}

TEST(ModemScenarioTest, RefusesWhatItCannotRead) {
    // Each message starts with the number of the offending line, counted from 1. For a repeated
    // section or name that is the second one, not the first.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"wait 1s\n", "line 1: \"wait\" outside a dial or call section"},
        {"dial 1\n  wait soon\n", "line 2: bad step \"wait\""},
        {"dial 1\n  inject \"open\n", "line 2: unclosed quote or bad escape"},
        {"dial 1\n  inject \"\\q\"\n", "line 2: unclosed quote or bad escape"},
        {"dial 1\nmodem\n", "line 2: \"modem\" comes once, before the sections"},
        {"modem\n  register 300 1\n", "line 2: bad modem setting \"register\""},
        {"call a\ncall a\n", "line 2: a second call named a"},
        {"call a at later\n", "line 1: bad duration later"},
        {"call a\n  fax 3 page.g3\n", "line 2: fax class is 2 or 2.0"},
        {"call a\n  fax 2 dcs 1,x page.g3\n", "line 2: bad number list 1,x"},
        {"call a\n  fax 2 id \"X\"\n", "line 2: a fax call needs a page file"},
        {"dial 1\n  ring 0\n", "line 2: bad step \"ring\""},
        {"dial 1 twice\n", "line 1: \"dial PATTERN [once]\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(TModemScenario::Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    std::string error;
    auto s = TModemScenario::Parse(
        "# test\nmodem\n  rate 11520 # 115200 baud\ncall a at 1.5s\n  inject \"\\x10\\x03 \\\"q\\\"\"\n",
        error);
    ASSERT_TRUE(s) << error;
    // At ten bits on the wire for each byte, 115200 baud carries 11520 bytes a second; the comment
    // after # is ignored.
    EXPECT_EQ(s->Profile.RateBps, 11520);
    ASSERT_EQ(s->Calls.size(), 1u);
    EXPECT_EQ(s->Calls[0].At, std::chrono::milliseconds(1500));
    // The \x and \" escapes are decoded by the parser, which leaves six bytes: DLE, ETX, a space
    // and a q in quotes.
    EXPECT_EQ(s->Calls[0].Steps.at(0).Text, "\x10\x03 \"q\"");
    EXPECT_TRUE(MatchesDialPattern("7*-*5", "7-095-5"));
    // The pattern has to cover the whole number, and this one goes on with a 6 after the last 5.
    EXPECT_FALSE(MatchesDialPattern("7*5", "7-0956"));
}

} // namespace
