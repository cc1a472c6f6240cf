/*
 * Makes pseudo-terminals for tests, either straight from the kernel or by running socat as a child
 * and waiting for its two links. Programs are looked up in a fixed list of directories, so PATH
 * plays no part. A socat pair lasts as long as its object, whose destructor ends the child.
 */
#include "tests/support/ports/PtyPair.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/WaitFor.h"

TPty OpenRawPty() {
    TPty pty;
    pty.Master = plat::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.Master || ::grantpt(pty.Master.get()) != 0 || ::unlockpt(pty.Master.get()) != 0)
        throw std::runtime_error("cannot make a pty");
    char name[128];
    if (::ptsname_r(pty.Master.get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    pty.SlavePath = name;
    pty.Slave = plat::UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // A fresh pty slave echoes and works by lines; raw mode makes bytes pass unchanged and at
    // once.
    termios t{};
    if (!pty.Slave || ::tcgetattr(pty.Slave.get(), &t) != 0)
        throw std::runtime_error("cannot open the pty slave");
    ::cfmakeraw(&t);
    ::tcsetattr(pty.Slave.get(), TCSANOW, &t);
    return pty;
}

std::string ProgramPath(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin", "/usr/sbin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

bool HaveProgram(const std::string& name) {
    return !ProgramPath(name).empty();
}

std::unique_ptr<TSocatPtyPair> TSocatPtyPair::Start(const std::string& dir) {
    std::string socat = ProgramPath("socat");
    if (socat.empty()) return nullptr;
    std::string a = dir + "/ptyA", b = dir + "/ptyB";
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{socat, "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    // The links appear only after socat has made its ptys, so both paths existing means they can
    // be opened.
    if (!WaitUntil([&] { return std::filesystem::exists(a) && std::filesystem::exists(b); })) return nullptr;
    return std::unique_ptr<TSocatPtyPair>(new TSocatPtyPair(std::move(child), a, b));
}

TSocatPtyPair::~TSocatPtyPair() {
    socat_->Signal(SIGTERM);
    // A child still running five seconds after SIGTERM is killed.
    if (!socat_->WaitExit(std::chrono::seconds(5))) socat_->Signal(SIGKILL);
}
