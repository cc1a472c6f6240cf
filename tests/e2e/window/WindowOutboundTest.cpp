// The outbound as a user sees and changes it: a tree of flow lists and packets made before the
// start shows in the Outbound view; a click on the Size header puts the largest node first; the
// SmartMenu, opened by Space and walked by arrow keys, turns that node's mail to Hold on disk,
// and crashmail's lister reads the outbound so changed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/e2e/window/WindowStation.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"

namespace fs = std::filesystem;

namespace {

// The colour of a closed node's folder in the outline.
constexpr uint32_t FolderColour = 0xF0D060;
// The Size header and the outline's first row in the window of 900 by 600 pixels.
constexpr std::pair<int, int> SizeHeader{150, 62};
constexpr std::pair<int, int> FirstRow{60, 80};

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Listing(const fs::path& dir) {
    std::string names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
        names += entry.path().filename().string() + " ";
    return names;
}

// The flavours crashmail's lister gives each node of the outbound, one per flow list or packet.
std::multimap<std::string, std::string> ListedFlavours(const fs::path& outb, const std::string& scratch) {
    const int fd = ::open(scratch.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0) return {};
    {
        ChildProcess lister({ProgramPath("crashlistout"), outb.string(), "ZONE", "2"}, {},
                            {.StdioFd = fd, .WorkDir = {}});
        EXPECT_EQ(lister.WaitExit(std::chrono::seconds(30)), 0);
    }
    ::close(fd);
    std::multimap<std::string, std::string> listed;
    std::istringstream in(TestFileText(scratch));
    const std::regex row("^(Crash|Direct|Normal|Hold)\\s+(\\S+)\\s.*$");
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_match(line, m, row)) listed.emplace(m[2], m[1]);
    return listed;
}

} // namespace

TEST(WindowOutbound, TheTreeIsShownSortedAndItsFirstNodeChangedToHoldByTheSmartMenu) {
    SKIP_WITHOUT_WINDOW_TOOLS();
    if (!HaveProgram("crashlistout")) GTEST_SKIP() << "crashlistout (package crashmail) is not installed";
    TWindowStation window;
    TStation& station = window.Station;
    const fs::path outb = fs::path(station.Home()) / "out";
    const fs::path files = fs::path(station.Home()) / "files";
    WriteFile(files / "report.zip", std::string(1000, 'z'));
    WriteFile(files / "big.zip", std::string(60000, 'b'));
    // 2:5020/1 (net 0x139C) comes first by its address: a crash packet and a crash flow list.
    // 2:5020/2 comes first by size: a normal flow list of the largest file, to be killed once
    // sent. 2:5020/3: a normal packet.
    WriteFile(outb / "139C0001.CUT", std::string(300, 'c'));
    const std::string reportList = (files / "report.zip").string() + "\r\n";
    WriteFile(outb / "139C0001.CLO", reportList);
    const std::string bigList = "^" + (files / "big.zip").string() + "\r\n";
    WriteFile(outb / "139C0002.FLO", bigList);
    WriteFile(outb / "139C0003.OUT", std::string(200, 'o'));
    ASSERT_TRUE(window.Start());
    TXDisplay& display = window.Display;

    display.Keys(window.Main, {"ctrl+Tab"});
    ASSERT_TRUE(window.ShowsView(OutboundTitle));
    // The manager's first round sends the whole tree at once: one folder shown is all of them.
    ASSERT_TRUE(WaitUntil([&] { return display.PixelsOfColour(window.Main, FolderColour) > 0; },
                          std::chrono::seconds(30)))
        << "the outline shows no node";
    EXPECT_TRUE(display.Screenshot("outbound-view"));
    display.Click(window.Main, SizeHeader.first, SizeHeader.second);
    EXPECT_TRUE(display.Screenshot("outbound-by-size"));

    // The first row, now the largest node, and the SmartMenu by Space: from its end, Up to "All
    // Files of 2:5020/2" past "Entire Outbound", Right into its actions, down past Finalise and
    // the two other flavours (Normal, the files' own, is disabled and skipped) to Hold.
    display.Click(window.Main, FirstRow.first, FirstRow.second);
    const size_t shown = display.ProgramWindows().size();
    display.Keys(window.Main, {"space"});
    ASSERT_TRUE(display.WaitForProgramWindows(shown + 1)) << "Space opened no SmartMenu";
    display.Keys(window.Main, {"Up", "Up", "Right"});
    ASSERT_TRUE(display.WaitForProgramWindows(shown + 2)) << "the node's selection has no actions";
    display.Keys(window.Main, {"Down", "Down", "Down", "Down"});
    EXPECT_TRUE(display.Screenshot("outbound-smartmenu"));
    display.Keys(window.Main, {"Return"});

    // The hold flow list takes the line with its file and its prefix, the normal one is gone.
    EXPECT_TRUE(WaitUntil(
        [&] { return !fs::exists(outb / "139C0002.FLO") && ReadFile(outb / "139C0002.HLO") == bigList; },
        std::chrono::seconds(30)))
        << "the node's mail did not turn to Hold: " << Listing(outb);
    EXPECT_TRUE(fs::exists(files / "big.zip"));
    // The node first by its address kept its mail: the sort chose the row.
    EXPECT_EQ(ReadFile(outb / "139C0001.CLO"), reportList);
    EXPECT_TRUE(fs::exists(outb / "139C0001.CUT"));

    const std::multimap<std::string, std::string> expected = {
        {"2:5020/1", "Crash"}, {"2:5020/1", "Crash"}, {"2:5020/2", "Hold"}, {"2:5020/3", "Normal"}};
    EXPECT_EQ(ListedFlavours(outb, station.Scratch("crashlistout.txt")), expected)
        << TestFileText(station.Scratch("crashlistout.txt"));
    EXPECT_TRUE(display.Screenshot("outbound-changed"));

    window.ExitByMenu();
}
