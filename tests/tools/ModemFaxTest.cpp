/*
 * Plays a scripted two-page fax call to a terminal that acts as the receiving fax program, once
 * for each of two fax command classes. The dialogue is the same in both classes, and a table
 * supplies the response texts that differ. The terminal picks the class, answers the ring, asks
 * for page after page and then for the end of the call. A separate test pins down how page bytes
 * are escaped on the way to the terminal.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/DteTerminal.h"
#include "tests/support/modem/FaxCallPlayer.h"
#include "tests/support/modem/ModemSim.h"

namespace {

struct TFaxClass {
    const char* Name;
    const char* Class;
    const char* Connect;
    const char* StationId;
    const char* Dcs;
    const char* Pts;
    const char* Hangup;
    // When set, +FCFR and the session parameters come again before the CONNECT of each page.
    bool Fcfr;
};

constexpr TFaxClass faxClasses[] = {
    {"Class2", "2", "+FCON", "+FTSI:", "+FDCS:", "+FPTS:", "+FHNG:0", true},
    {"Class20", "2.0", "+FCO", "+FCI:", "+FCS:", "+FPS:", "+FHS:00", false},
};

std::string Line(const std::string& text) {
    return "\r\n" + text + "\r\n";
}

class ModemFaxTest : public ::testing::TestWithParam<TFaxClass> {};

TEST_P(ModemFaxTest, PlaysAFaxCallToTheReceivingDte) {
    const TFaxClass& c = GetParam();
    TempDir dir;
    // Page data with DLE bytes in it, which the modem must double.
    const std::string pages[] = {std::string("\x00\x10\x01\x10\x10page one", 14), "page two\x10\x03"};
    std::ofstream(dir / "p1.g3", std::ios::binary) << pages[0];
    std::ofstream(dir / "p2.g3", std::ios::binary) << pages[1];
    std::string error;
    auto scenario = TModemScenario::Parse(
        "modem\n  ring-interval 50ms\ncall fax\n  ring 2\n  fax " + std::string(c.Class) +
            " id \"+7 095 1234567\" dcs 1,5,0,2,0,0,0,0 " + dir / "p1.g3" + " " + dir / "p2.g3" + "\n",
        error);
    ASSERT_TRUE(scenario) << error;
    TModemSim sim(std::move(*scenario));
    TDteTerminal dte(sim.SlavePath());
    dte.Send("ATE0\r");
    dte.ReadUntil("OK\r\n");
    dte.Send(std::string("AT+FCLASS=") + c.Class + ";+FCR=1;+FLID=\"KELVO\"\r");
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), Line("OK"));

    sim.PlayCall("fax");
    EXPECT_EQ(dte.ReadUntil("RING\r\n"), Line("RING"));
    dte.Send("ATA\r");
    const std::string dcs = std::string(c.Dcs) + "1,5,0,2,0,0,0,0";
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), Line(c.Connect) +
                                           Line(std::string(c.StationId) + "\"+7 095 1234567\"") + Line(dcs) +
                                           Line("OK"));
    EXPECT_TRUE(WaitUntil([&] { return sim.Dcd(); }));

    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        dte.Send("AT+FDR\r");
        EXPECT_EQ(dte.ReadUntil("CONNECT\r\n"), (c.Fcfr ? Line("+FCFR") + Line(dcs) : "") + Line("CONNECT"));
        // DC2 is the receiver's signal that it is ready for the page data.
        dte.Send("\x12");
        // Page one has 14 bytes, three of them DLE: 14 + 3 + 2 for the end mark makes 19.
        EXPECT_EQ(dte.ReadUpTo(StuffFaxData(pages[page]).size()), StuffFaxData(pages[page]));
        // +FET:0 announces another page, +FET:2 says that this was the last one.
        EXPECT_EQ(dte.ReadUntil("OK\r\n"),
                  Line(std::string(c.Pts) + "1") + Line(page == 0 ? "+FET:0" : "+FET:2") + Line("OK"));
    }
    // With no page left, the same command brings the hang-up status in place of CONNECT.
    dte.Send("AT+FDR\r");
    EXPECT_EQ(dte.ReadUntil("OK\r\n"), Line(c.Hangup) + Line("OK"));
    EXPECT_TRUE(WaitUntil([&] { return !sim.Dcd(); }));
    EXPECT_TRUE(sim.SawEvent("fax page 2"));
    EXPECT_TRUE(sim.SawEvent("fax done"));
}

INSTANTIATE_TEST_SUITE_P(BothClasses, ModemFaxTest, ::testing::ValuesIn(faxClasses),
                         [](const auto& param) { return std::string(param.param.Name); });

TEST(FaxDataTest, DleIsDoubledAndTheEndMarked) {
    EXPECT_EQ(StuffFaxData(""), "\x10\x03");
    // The literal is split because "\x10b" would be read as one longer hex escape.
    EXPECT_EQ(StuffFaxData("a\x10"
                           "b\x10\x10"),
              "a\x10\x10"
              "b\x10\x10\x10\x10\x10\x03");
}

} // namespace
