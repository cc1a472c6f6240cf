#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/Events.h"
#include "core/threads/Ticks.h"
#include "lines/DescriptorPort.h"
#include "lines/NiagaraPort.h"
#include "platform/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TelinkSender.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/NiagaraPeer.h"
#include "tools/relay/Relay.h"

namespace {

namespace fs = std::filesystem;

struct TFdPair {
    plat::UniqueFd A, B;
};

TFdPair SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {plat::UniqueFd(fds[0]), plat::UniqueFd(fds[1])};
}

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Our end of the link layer, passing bytes between it and a plain descriptor, as a session
// would use the layer.
class TLayerBridge {
public:
    TLayerBridge(std::unique_ptr<TNiagaraPort> layer, int plainFd)
        : layer_(std::move(layer)), fd_(plainFd), thread_([this] { Run(); }) {}
    ~TLayerBridge() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        char buf[1024];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) {
                ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) layer_->Write(buf, static_cast<int32_t>(n));
            }
            layer_->Flush();
            std::string out;
            uint8_t b;
            while (layer_->CharReady() && layer_->GetChar(b)) out.push_back(static_cast<char>(b));
            for (size_t done = 0; done < out.size();) {
                ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            WaitEvt(layer_->InputEvent(), 5);
        }
    }

    std::unique_ptr<TNiagaraPort> layer_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(XferNiagaraTest, Fts1ArrivesThroughTheLinkLayerOverANoisyLine) {
    StartTickThread();
    TempDir dir;
    fs::create_directory(dir / "in");
    TFdPair xferLine = SocketPair(), layerLine = SocketPair(), plain = SocketPair();
    TRelayRules clean, noisy;
    noisy.FlipEvery = 4096;
    TRelay relay({xferLine.B.get(), xferLine.B.get()}, {layerLine.B.get(), layerLine.B.get()}, clean, noisy);
    relay.Start();

    ChildOptions options;
    options.StdioFd = xferLine.A.get();
    ChildProcess xfer({KELVO_XFER_PROGRAM, "fts1", "--stdio", "--niagara", "--answerer", "--recv", dir / "in",
                       "--log", dir / "xfer.log", "--timeout", "30"},
                      {}, options);
    xferLine.A.reset();
    std::string result;
    {
        TLayerBridge bridge(
            CreateNiagaraPort(std::make_unique<TDescriptorPort>(std::move(layerLine.A)), true),
            plain.B.get());
        const TTelinkFile file{"0000fffe.pkt", std::string(58, 'h') + std::string(12000, 'm')};
        TTelinkOptions telink;
        telink.AckTimeoutMs = 3000;
        TTelinkSender sender(plain.A.get(), {file}, telink);
        EXPECT_TRUE(sender.Run()) << sender.Error;
        EXPECT_EQ(xfer.WaitExit(), 0);
        EXPECT_EQ(FileText(dir / "in/0000fffe.pkt"), file.Data);
    }
    relay.Stop();
    StopTickThread();
    const std::string log = FileText(dir / "xfer.log");
    EXPECT_NE(log.find("Block data CRC error, seq byte = "), std::string::npos) << log;
}

TEST(XferNiagaraTest, FortyFutureBlocksNeitherEndNorRestartTheProgram) {
    TempDir dir;
    fs::create_directory(dir / "in");
    TFdPair line = SocketPair();
    ChildOptions options;
    options.StdioFd = line.A.get();
    ChildProcess xfer({KELVO_XFER_PROGRAM, "fts1", "--stdio", "--niagara", "--answerer", "--recv", dir / "in",
                       "--timeout", "3"},
                      {}, options);
    line.A.reset();
    TNiagaraPeer peer(line.B.get(), true);
    for (int s = 2; s <= 41; ++s) peer.SendBlock(1, static_cast<uint8_t>(s), "junk");
    // The layer still answers, still waiting for block 1.
    peer.Poll();
    peer.TakeBlocks();
    EXPECT_TRUE(WaitUntil([&] {
        peer.Poll();
        for (const auto& b : peer.TakeBlocks())
            if (b.Ack == 1) return true;
        return false;
    }));
    EXPECT_TRUE(xfer.Running());
    // The session ends by its own time-out, as a failed session.
    EXPECT_EQ(xfer.WaitExit(), 1);
}

TEST(XferNiagaraTest, LinkLayerNeedsARoleAndALineTransport) {
    const std::vector<std::vector<std::string>> cases = {
        {"fts1", "--stdio", "--niagara", "--recv", "."},
        {"fts1", "--listen", "24554", "--niagara", "--recv", "."},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {KELVO_XFER_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess xfer(argv);
        EXPECT_EQ(xfer.WaitExit(), 2) << args[1];
    }
}

} // namespace
