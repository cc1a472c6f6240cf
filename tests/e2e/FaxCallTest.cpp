// A fax call on the station's modem line: the pages go into one TIFF file in the line's fax
// directory below the home, which libtiff reads whole. The modem answers by itself: with no event
// giving a number of rings the line leaves the answer to its modem, and learns of a fax call in
// its idle state from the connect text ("CONNECT FAX") or, from a modem that reports the call only
// with its fax responses, from the +FCON (+FCO) followed by OK.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/FaxPage.h"
#include "tests/e2e/ModemLine.h"
#include "tests/e2e/PeerFiles.h"
#include "tests/e2e/Station.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"

namespace fs = std::filesystem;

namespace {

bool HaveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

struct TFaxAnswerCase {
    const char* What;
    // The steps between the ring and the fax call's responses.
    const char* AfterRing;
    const char* FaxClass;
};

TEST(FaxCall, ACallTheModemAnswersIsReceivedIntoATiffInTheLinesFaxDirectory) {
    const TFaxAnswerCase cases[] = {
        {"Class 2.0 with CONNECT FAX", "  wait 1s\n  connect FAX\n", "2.0"},
        {"Class 2.0 with +FCO alone", "  wait 1s\n", "2.0"},
        {"Class 2 with +FCON alone", "  wait 1s\n", "2"},
    };
    for (const TFaxAnswerCase& c : cases) {
        SCOPED_TRACE(c.What);
        TStation station;
        for (auto [name, lines] : {std::pair{"page1.g3", 40}, std::pair{"page2.g3", 71}})
            std::ofstream(station.Scratch(name), std::ios::binary) << WhiteFaxPage(lines);
        TModemSim sim(ModemScenarioOf(std::string(AutoAnswer) + "call fax\n  ring 1\n" + c.AfterRing +
                                      "  fax " + c.FaxClass + " id \"+7 495 000 0000\" " +
                                      station.Scratch("page1.g3") + " " + station.Scratch("page2.g3") + "\n"),
                      station.Scratch("modem.lines"));
        PutComPortOnModem(station, sim);
        station.Configure(OpenModemLineAtStart);
        ASSERT_TRUE(station.Start());
        // The modem answered its initialisation: the line waits for calls.
        ASSERT_TRUE(station.WaitForLog(ModemLineLog, " OK\r\n")) << station.LogText(ModemLineLog);

        sim.PlayCall("fax");
        const fs::path faxDir = fs::path(station.Home()) / "INFAX";
        EXPECT_TRUE(WaitUntil([&] { return sim.SawEvent("fax done"); }, std::chrono::seconds(60)))
            << station.LogText(ModemLineLog);
        EXPECT_TRUE(station.WaitForLog(ModemLineLog, "     Station ID : +7 495 000 0000"))
            << station.LogText(ModemLineLog);
        ASSERT_TRUE(WaitUntil([&] { return FilesOf(faxDir).size() == 1; })) << station.LogText(ModemLineLog);
        station.Stop();
        EXPECT_FALSE(Holds(station.LogText(ModemLineLog), "Unexpected modem response"))
            << station.LogText(ModemLineLog);

        const fs::path tiff = FilesOf(faxDir).front();
        if (!HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo (package libtiff-tools) is not installed";
        const std::string info = station.Scratch("tiffinfo.txt");
        ASSERT_EQ(
            std::system(("timeout 30 tiffinfo -D '" + tiff.string() + "' >'" + info + "' 2>&1").c_str()), 0)
            << TestFileText(info);
        const std::string text = TestFileText(info);
        EXPECT_FALSE(Holds(text, "Error")) << text;
        for (const char* part : {"=== TIFF directory 0 ===", "=== TIFF directory 1 ===", "Image Length: 40",
                                 "Image Length: 71", "Image Width: 1728", "CCITT Group 3", "+7 495 000 0000"})
            EXPECT_TRUE(Holds(text, part)) << part << "\n" << text;
    }
}
