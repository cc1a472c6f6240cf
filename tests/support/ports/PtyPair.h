#pragma once
// Pseudo-terminal pairs for serial-port tests: one made in the process (the test holds the
// master, the port opens the slave by its path), or two linked by socat, as a real null-modem
// cable would link two serial ports.

#include <memory>
#include <optional>
#include <string>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"

struct TPty {
    plat::UniqueFd Master;
    // Kept open so that the master does not read end-of-file while no one else has the slave.
    plat::UniqueFd Slave;
    std::string SlavePath;
};

// A pty with its slave in raw mode.
TPty OpenRawPty();

// True when the program is on the PATH-less locations Debian installs to.
bool HaveProgram(const std::string& name);
std::string ProgramPath(const std::string& name);

class TSocatPtyPair {
public:
    // Starts socat with two raw pty ends linked as dir/ptyA and dir/ptyB; nothing when socat is
    // missing or the links do not appear in time.
    static std::unique_ptr<TSocatPtyPair> Start(const std::string& dir);
    ~TSocatPtyPair();

    const std::string& PathA() const { return pathA_; }
    const std::string& PathB() const { return pathB_; }
    pid_t Pid() const { return socat_->Pid(); }

private:
    TSocatPtyPair(std::unique_ptr<ChildProcess> socat, std::string a, std::string b)
        : socat_(std::move(socat)), pathA_(std::move(a)), pathB_(std::move(b)) {}

    std::unique_ptr<ChildProcess> socat_;
    std::string pathA_;
    std::string pathB_;
};
