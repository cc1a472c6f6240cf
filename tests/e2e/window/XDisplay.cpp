#include "tests/e2e/window/XDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/WaitFor.h"

namespace {

// Every tool a command of this file runs; each is one Debian package of scripts/deps --test.
constexpr const char* Tools[] = {"Xvfb", "trayer", "xdotool", "import", "timeout"};

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The display number Xvfb writes to the descriptor once it accepts clients.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds bound) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        text.append(buffer, static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A word for the shell: every text of these commands is the test's own, quoted all the same.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string MissingWindowTools() {
    std::string missing;
    for (const char* tool : Tools)
        if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

TXDisplay::TXDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe for the display number";
        return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // The screen is larger than the window, so that nothing of it lies under the tray.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/bin/sh", "-c",
        "exec Xvfb -displayfd \"$0\" -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null",
        std::to_string(fds[1])});
    ::close(fds[1]);
    // A loaded machine takes its time to start a server.
    const std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(60));
    ::close(fds[0]);
    if (number.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return;
    }
    name_ = ":" + number;
    tray_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec trayer --edge bottom --align right --widthtype pixel --width 120 "
                                 "--height 28 --SetDockType true >/dev/null 2>&1"},
        std::map<std::string, std::string>{{"DISPLAY", name_}});
    // The tray is there once its window is: the program looks for it only once, at its start.
    up_ =
        WaitUntil([&] { return !Run("xdotool search --classname '^trayer$'").empty() || !tray_->Running(); },
                  std::chrono::seconds(60)) &&
        tray_->Running();
    if (!up_) ADD_FAILURE() << "the tray host did not start on " << name_;
}

TXDisplay::~TXDisplay() {
    for (auto* child : {&tray_, &server_})
        if (*child && (*child)->Running()) {
            (*child)->Signal(SIGTERM);
            if (!(*child)->WaitExit(std::chrono::seconds(10))) (*child)->Signal(SIGKILL);
        }
}

std::string TXDisplay::Run(const std::string& command) const {
    const std::string line = "DISPLAY=" + name_ + " timeout 30 " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

std::vector<std::string> TXDisplay::Windows(const std::string& titleRegex) const {
    return Lines(Run("xdotool search --onlyvisible --name " + Quoted(titleRegex)));
}

std::vector<std::string> TXDisplay::ProgramWindows() const {
    return Lines(Run("xdotool search --onlyvisible --classname '^kelvo$'"));
}

bool TXDisplay::WaitForProgramWindows(size_t count, std::chrono::milliseconds bound) const {
    return WaitUntil(
        [&] {
            const bool shown = ProgramWindows().size() >= count;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return shown;
        },
        bound);
}

std::string TXDisplay::WaitForWindow(const std::string& titleRegex, std::chrono::milliseconds bound) const {
    std::vector<std::string> found;
    (void)WaitUntil(
        [&] {
            found = Windows(titleRegex);
            if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return !found.empty();
        },
        bound);
    return found.empty() ? std::string() : found.front();
}

std::string TXDisplay::WaitForWindowTitled(const std::string& title, std::chrono::milliseconds bound) const {
    std::string found;
    (void)WaitUntil(
        [&] {
            // By the program's windows and their names as the user reads them: a title in Cyrillic
            // is matched whole, not by a pattern.
            for (const std::string& window : ProgramWindows())
                if (Title(window) == title) found = window;
            if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return !found.empty();
        },
        bound);
    return found;
}

bool TXDisplay::WaitWindowGone(const std::string& titleRegex, std::chrono::milliseconds bound) const {
    return WaitUntil(
        [&] {
            const bool gone = Windows(titleRegex).empty();
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return gone;
        },
        bound);
}

std::string TXDisplay::Title(const std::string& window) const {
    std::string title = Run("xdotool getwindowname " + window);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
}

bool TXDisplay::WaitForTitle(const std::string& window, const std::string& title,
                             std::chrono::milliseconds bound) const {
    return WaitUntil(
        [&] {
            const bool same = Title(window) == title;
            if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return same;
        },
        bound);
}

void TXDisplay::Keys(const std::string& window, const std::vector<std::string>& keys) const {
    std::string words;
    for (const std::string& key : keys) words += " " + Quoted(key);
    // No window manager gives the focus: the window takes it as a click would give it.
    (void)Run("xdotool windowfocus --sync " + window);
    (void)Run("xdotool key --delay 100 --clearmodifiers" + words);
}

void TXDisplay::Type(const std::string& window, const std::string& text) const {
    (void)Run("xdotool windowfocus --sync " + window);
    (void)Run("xdotool type --delay 50 " + Quoted(text));
}

void TXDisplay::Click(const std::string& window, int x, int y) const {
    (void)Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " click 1");
}

void TXDisplay::ClickOk(const std::string& dialog) const {
    constexpr int OkFromRight = 223, OkFromBottom = 22;
    const TGeometry size = Geometry(dialog);
    Click(dialog, size.Width - OkFromRight, size.Height - OkFromBottom);
}

bool TXDisplay::ClickTrayIcon() const {
    std::string icon;
    TGeometry at;
    // The icon is embedded some time after the window shows.
    (void)WaitUntil(
        [&] {
            icon = TrayIcon(at);
            if (icon.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return !icon.empty();
        },
        std::chrono::seconds(30));
    if (icon.empty()) return false;
    // A user's pause: two clicks within the double-click time would be one double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    (void)Run("xdotool mousemove --window " + icon + " " + std::to_string(at.Width / 2) + " " +
              std::to_string(at.Height / 2) + " click 1");
    return true;
}

std::string TXDisplay::TrayIcon(TGeometry& at) const {
    // The tray's panel, the largest window of the tray host, holds the icons; the program's icon
    // is the window of the program that lies inside it.
    TGeometry panel;
    for (const std::string& window : Lines(Run("xdotool search --class '^trayer$'"))) {
        const TGeometry g = Geometry(window);
        if (g.Width * g.Height > panel.Width * panel.Height) panel = g;
    }
    for (const std::string& window : Lines(Run("xdotool search --classname '^kelvo$'"))) {
        const TGeometry g = Geometry(window);
        const int x = g.X + g.Width / 2, y = g.Y + g.Height / 2;
        if (g.Width > 4 && x >= panel.X && x < panel.X + panel.Width && y >= panel.Y &&
            y < panel.Y + panel.Height) {
            at = g;
            return window;
        }
    }
    return {};
}

TXDisplay::TGeometry TXDisplay::Geometry(const std::string& window) const {
    // "Position: X,Y (screen: 0)" and "Geometry: WxH" on lines of their own.
    const std::string text = Run("xdotool getwindowgeometry " + window);
    TGeometry g;
    if (const size_t at = text.find("Position: "); at != std::string::npos)
        (void)std::sscanf(text.c_str() + at, "Position: %d,%d", &g.X, &g.Y);
    if (const size_t at = text.find("Geometry: "); at != std::string::npos)
        (void)std::sscanf(text.c_str() + at, "Geometry: %dx%d", &g.Width, &g.Height);
    return g;
}

bool TXDisplay::Screenshot(const std::string& name) const {
    const std::string shots = std::string(KELVO_BINARY_DIR) + "/artefacts/window";
    std::error_code error;
    std::filesystem::create_directories(shots, error);
    const std::string file = shots + "/" + name + ".png";
    // Written aside and renamed, so that a picture is never seen half written and two runs of
    // the scenario side by side never take each other's.
    const std::string aside = file + "." + std::to_string(::getpid());
    (void)Run("import -silent -window root png:" + Quoted(aside));
    std::filesystem::rename(aside, file, error);
    if (!error) return true;
    std::filesystem::remove(aside, error);
    return false;
}

int64_t TXDisplay::PixelsOfColour(const std::string& window, uint32_t rgb) const {
    const std::string image = Run("import -silent -window " + window + " -depth 8 ppm:-");
    // "P6", width, height, the largest value, one blank, then three bytes a pixel.
    std::istringstream header(image);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    header >> magic >> width >> height >> maxValue;
    if (magic != "P6" || maxValue != 255 || width <= 0 || height <= 0) return -1;
    const auto start = static_cast<size_t>(header.tellg()) + 1;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (image.size() < start + count * 3) return -1;
    int64_t same = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(image.data() + start + i * 3);
        if ((static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]) == rgb) ++same;
    }
    return same;
}
