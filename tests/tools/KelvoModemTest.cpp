/*
 * Runs the modem program as a child process and talks to it over a socket pair: the tests read the
 * event lines it prints and write commands to it. In the first test two emulated modems are joined
 * by a bridge, and the test plays the terminal at both ends. Event lines queue in the socket until
 * they are asked for, so they have to be read in the order the program prints them. The second
 * test looks only at exit codes.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/modem/DteTerminal.h"

namespace {

// kelvo-modem with its standard input and output on a socket that the test holds.
class TModemProgram {
public:
    explicit TModemProgram(std::vector<std::string> args) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair");
        ours_ = plat::UniqueFd(fds[0]);
        // The parent's copy of the child's end closes when the constructor returns. While it
        // stayed open, the program's exit could not show up as end of file on ours_.
        plat::UniqueFd theirs(fds[1]);
        args.insert(args.begin(), KELVO_MODEM_PROGRAM);
        child_ = std::make_unique<ChildProcess>(args, std::map<std::string, std::string>{},
                                                ChildOptions{theirs.get(), {}});
    }

    // The next line it printed, without its end; empty when none came in time.
    std::string Line() {
        for (;;) {
            size_t eol = pending_.find('\n');
            if (eol != std::string::npos) {
                std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                return line;
            }
            pollfd p{ours_.get(), POLLIN, 0};
            char buf[1024];
            // The 5 seconds bound each wait for more bytes, not the whole line. A timeout, end of
            // file and a read error all end the loop, and a line cut short stays in pending_.
            ssize_t n = ::poll(&p, 1, 5000) > 0 ? ::read(ours_.get(), buf, sizeof buf) : 0;
            if (n <= 0) return std::string();
            pending_.append(buf, static_cast<size_t>(n));
        }
    }
    void Send(const std::string& text) {
        ASSERT_EQ(::write(ours_.get(), text.data(), text.size()), ssize_t(text.size()));
    }
    ChildProcess& Process() { return *child_; }

private:
    plat::UniqueFd ours_;
    std::unique_ptr<ChildProcess> child_;
    std::string pending_;
};

// Gives an empty string both when the prefix is missing and when nothing follows it, so one
// emptiness check covers both.
std::string AfterPrefix(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

TEST(KelvoModemTest, RunsABridgedPairAndTakesCommands) {
    TempDir dir;
    std::ofstream(dir / "b.scn") << "modem\n  ring-interval 50ms\ncall in\n  ring 1\n";
    TModemProgram modem(
        {"--bridge", "--lines", dir / "a.lines", "--link-b", dir / "modemB", "-", dir / "b.scn"});
    const std::string ptyA = AfterPrefix(modem.Line(), "A pty ");
    ASSERT_FALSE(ptyA.empty());
    EXPECT_EQ(modem.Line(), "A lines " + dir / "a.lines");
    EXPECT_FALSE(AfterPrefix(modem.Line(), "B pty ").empty());

    TDteTerminal a(ptyA), b(dir / "modemB");
    a.Send("ATE0DT1\r");
    EXPECT_EQ(b.ReadUntil("RING\r\n"), "\r\nRING\r\n");
    EXPECT_EQ(modem.Line(), "A dial 1");
    EXPECT_EQ(modem.Line(), "B call bridge");
    EXPECT_EQ(modem.Line(), "B ring");
    b.Send("ATH\r");
    // Searched, not compared: the echo of the first command is still unread on this terminal.
    EXPECT_NE(a.ReadUntil("NO CARRIER\r\n").find("NO CARRIER"), std::string::npos);

    modem.Send("call B in\n");
    EXPECT_NE(b.ReadUntil("RING\r\n").find("RING"), std::string::npos);
    modem.Send("quit\n");
    EXPECT_EQ(modem.Process().WaitExit(), 0);
}

TEST(KelvoModemTest, RefusesBadArguments) {
    TempDir dir;
    std::ofstream(dir / "bad.scn") << "dial 1\n  wait soon\n";
    // A wrong command line ends with 2, a scenario that does not parse with 1.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* why;
    } cases[] = {
        {{"--help"}, 0, "help"},
        {{"--speed", "1"}, 2, "unknown option"},
        {{"a.scn", "b.scn"}, 2, "two scenarios for one modem"},
        {{"--lines-b", "x"}, 2, "a second modem's option without --bridge"},
        {{dir / "bad.scn"}, 1, "a scenario it cannot read"},
    };
    for (const auto& c : cases) {
        TModemProgram modem(c.args);
        EXPECT_EQ(modem.Process().WaitExit(), c.status) << c.why;
    }
}

} // namespace
