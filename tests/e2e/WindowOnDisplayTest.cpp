// The program on a real X display: Xvfb with a tray host, the window found by its title from
// outside, minimized into the tray, and screenshots of its views kept as build artefacts for
// people to look at (never compared).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/e2e/DaemonStation.h"
#include "tests/e2e/Station.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PtyPair.h"
#include "tests/tools/BinkdNode.h"

namespace fs = std::filesystem;

namespace {

// What the command printed on its standard output.
std::string Output(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& scratch) {
    const int fd = ::open(scratch.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    if (fd < 0) return {};
    {
        ChildProcess command(argv, env, {.StdioFd = fd, .WorkDir = {}});
        (void)command.WaitExit(std::chrono::seconds(10));
    }
    ::close(fd);
    return TestFileText(scratch);
}

} // namespace

TEST(WindowOnDisplay, TheWindowIsMappedMinimizesIntoTheTrayAndItsViewsArePhotographed) {
    for (const char* program : {"Xvfb", "trayer", "xdotool", "import", "binkd"})
        if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
    // The server picks a free display itself and says which (its -displayfd), so that no other
    // X server of the machine is ever taken for ours.
    TempDir scratch;
    const std::string numberFile = scratch / "display";
    const int numberFd = ::open(numberFile.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0600);
    ASSERT_GE(numberFd, 0);
    ChildProcess xvfb(
        {ProgramPath("Xvfb"), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
        {.StdioFd = numberFd, .WorkDir = {}});
    ::close(numberFd);
    ASSERT_TRUE(WaitUntil([&] { return TestFileText(numberFile).find('\n') != std::string::npos; }))
        << "Xvfb did not start";
    const std::string display = ":" + TestFileText(numberFile).substr(0, TestFileText(numberFile).find('\n'));
    const std::map<std::string, std::string> x = {{"DISPLAY", display}};
    ChildProcess tray({ProgramPath("trayer"), "--edge", "top", "--align", "right", "--widthtype", "pixel",
                       "--width", "120"},
                      x);

    TStation station;
    const uint16_t port = FreeTcpPort();
    station.Configure([&](TCfgContainer& cfg) { ConfigureBinkpDaemon(cfg, port, "-"); });
    station.SetEnv("QT_QPA_PLATFORM", "xcb");
    station.SetEnv("DISPLAY", display);
    // On a display the platform plugin brings in the session bus library, whose allocations
    // outlive the program; they are the system's, not ours.
    std::ofstream(station.Scratch("lsan.supp")) << "leak:libdbus-1.so\n";
    station.SetEnv("LSAN_OPTIONS", "suppressions=" + station.Scratch("lsan.supp"));
    ASSERT_TRUE(station.Start());

    const std::string shots = std::string(KELVO_BINARY_DIR) + "/artefacts/window";
    fs::create_directories(shots);
    auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv = {ProgramPath("xdotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        return Output(argv, x, station.Scratch("xdotool.out"));
    };
    auto shoot = [&](const std::string& name) {
        ChildProcess import({ProgramPath("import"), "-window", "root", shots + "/" + name + ".png"}, x);
        EXPECT_EQ(import.WaitExit(std::chrono::seconds(20)), 0) << name;
    };

    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = xdotool({"search", "--onlyvisible", "--name", "^Tamrel \\[Main\\] - Poll Manager$"});
            return !window.empty();
        },
        std::chrono::seconds(30)))
        << station.LogText("traps.log");
    window = window.substr(0, window.find('\n'));
    shoot("polls-view");

    // Ctrl+Tab from the polls goes to the outbound, once more to the daemon.
    (void)xdotool({"windowactivate", "--sync", window});
    (void)xdotool({"key", "--window", window, "ctrl+Tab", "ctrl+Tab"});
    EXPECT_TRUE(WaitUntil([&] {
        return xdotool({"getwindowname", window}).rfind("Tamrel [Main] - TCP/IP Daemon", 0) == 0;
    })) << xdotool({"getwindowname", window});
    shoot("daemon-view");

    // binkd calls in with a file: its session's tab is the one after the daemon's.
    TBinkdNode binkd(station.Scratch("binkd"), "-", port);
    const std::string file = binkd.Root + "/session.bin";
    std::ofstream(file, std::ios::binary) << std::string(8 * 1024 * 1024, 's');
    binkd.Flow({file});
    auto call = binkd.Call();
    // The session is short on loopback: the picture is taken when the tab is caught in time.
    auto lineShown = [&] {
        const std::string title = xdotool({"getwindowname", window});
        for (const char* view : {"Poll Manager", "Outbound Manager", "TCP/IP Daemon"})
            if (title.find(view) != std::string::npos) return false;
        return title.rfind("Tamrel [Main] - ", 0) == 0;
    };
    if (WaitUntil([&] {
            if (lineShown()) return true;
            (void)xdotool({"key", "--window", window, "ctrl+Tab"});
            return lineShown();
        }))
        shoot("line-view");
    EXPECT_EQ(call->WaitExit(std::chrono::seconds(60)), 0) << binkd.Log();

    // A click on the tray icon minimizes the program: the window leaves the screen for the tray.
    // The icon is the program's one small window, embedded in the tray host.
    std::string icon;
    for (std::string rest = xdotool({"search", "--onlyvisible", "--classname", "kelvo"}); !rest.empty();) {
        const std::string id = rest.substr(0, rest.find('\n'));
        rest = rest.find('\n') == std::string::npos ? std::string() : rest.substr(rest.find('\n') + 1);
        const std::string geometry = xdotool({"getwindowgeometry", id});
        const size_t at = geometry.find("Geometry: ");
        if (id.empty() || id == window || at == std::string::npos) continue;
        if (std::atoi(geometry.c_str() + at + 10) <= 64) icon = id;
    }
    ASSERT_FALSE(icon.empty()) << xdotool({"search", "--classname", "kelvo"});
    (void)xdotool({"mousemove", "--window", icon, "4", "4"});
    (void)xdotool({"click", "1"});
    EXPECT_TRUE(WaitUntil([&] {
        return xdotool({"search", "--onlyvisible", "--name", "^Tamrel \\[Main\\]"}).empty();
    }));
    shoot("minimized");
    station.Stop();
}
