// A session in which the harness refused an offered file is not a successful one, whichever
// protocol refused it: here a scripted Hydra sender offers files Hydra itself cannot take and
// then ends the batch and the session in good order.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "protocols/HydraCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using hydra::TPacketType;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A Hydra sender that offers one file, and takes the refusal: START, INIT without options, the
// offer, the end of its batch, FINFOACK to the harness's empty batch, END.
class THydraOfferer {
public:
    THydraOfferer(int fd, std::vector<uint8_t> offer) : fd_(fd), offer_(std::move(offer)) {}

    // Until the harness exits or the bound passes.
    void Run(ChildProcess& harness, std::chrono::seconds bound) {
        auto deadline = std::chrono::steady_clock::now() + bound;
        auto nextStart = std::chrono::steady_clock::now();
        while (harness.Running() && std::chrono::steady_clock::now() < deadline) {
            if (!started_ && std::chrono::steady_clock::now() >= nextStart) {
                Send(TPacketType::Start, {});
                nextStart += std::chrono::milliseconds(500);
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            uint8_t buf[4096];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n; ++i)
                if (decoder_.Feed(buf[i]) == hydra::TDecoder::TResult::Packet) Answer(decoder_.Type(), decoder_.Data());
        }
    }

    std::optional<int32_t> OfferAnswer;

private:
    void Send(TPacketType type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> out;
        hydra::EncodePacket(type, data, 0, last_, out);
        EXPECT_EQ(::write(fd_, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    }

    static int32_t Word(const std::vector<uint8_t>& data) {
        if (data.size() < 4) return 0;
        uint32_t word = 0;
        for (int i = 3; i >= 0; --i) word = word << 8 | data[static_cast<size_t>(i)];
        return static_cast<int32_t>(word);
    }

    void Answer(TPacketType type, const std::vector<uint8_t>& data) {
        switch (type) {
        case TPacketType::Start:
            if (!started_) {
                started_ = true;
                // Revision and program, no options possible or desired, no windows, no prefix.
                std::vector<uint8_t> init = Bytes("2B1AAB00Script 1.0");
                for (const char* field : {"", "", "", "0000000000000000", ""}) {
                    init.push_back(0);
                    for (const char* c = field; *c; ++c) init.push_back(static_cast<uint8_t>(*c));
                }
                init.push_back(0);
                Send(TPacketType::Init, init);
            }
            break;
        case TPacketType::Init: Send(TPacketType::InitAck, {}); break;
        case TPacketType::InitAck:
            if (!offered_) Send(TPacketType::FInfo, offer_);
            offered_ = true;
            break;
        case TPacketType::FInfoAck:
            if (!OfferAnswer) {
                OfferAnswer = Word(data);
                Send(TPacketType::FInfo, {0});
            }
            break;
        case TPacketType::FInfo: Send(TPacketType::FInfoAck, {0, 0, 0, 0}); break;
        case TPacketType::End:
            for (int i = 0; i < 3; ++i) Send(TPacketType::End, {});
            break;
        default: break;
        }
    }

    int fd_;
    std::vector<uint8_t> offer_;
    hydra::TDecoder decoder_;
    uint8_t last_ = 0;
    bool started_ = false;
    bool offered_ = false;
};

// The FINFO data: time, size and three unused words in hex, then the name and a NUL.
std::vector<uint8_t> Offer(const std::string& sizeHex, const std::string& name) {
    std::vector<uint8_t> data = Bytes("5F000000" + sizeHex + "000000000000000000000000" + name);
    data.push_back(0);
    return data;
}

TEST(XferRefusalTest, AFileThatHydraRefusesIsNoSuccessfulSession) {
    const std::map<std::string, std::vector<uint8_t>> cases = {
        {"a name of 4000 bytes", Offer("00000010", std::string(4000, 'n'))},
        {"a size that is no number", Offer("0000zz10", "file.bin")},
    };
    for (const auto& [what, offer] : cases) {
        SCOPED_TRACE(what);
        TempDir dir;
        fs::create_directory(dir / "in");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        plat::UniqueFd ours(pair[0]), theirs(pair[1]);
        ChildOptions options;
        options.StdioFd = theirs.get();
        ChildProcess harness({KELVO_XFER_PROGRAM, "hydra", "--stdio", "--recv", dir / "in", "--log", dir / "xfer.log"},
                             {}, options);
        theirs.reset();
        THydraOfferer peer(ours.get(), offer);
        peer.Run(harness, std::chrono::seconds(60));
        EXPECT_EQ(peer.OfferAnswer, -1) << "the offer was not refused";
        const std::string log = TestFileText(dir / "xfer.log");
        EXPECT_EQ(harness.WaitExit(std::chrono::seconds(20)), 1) << log;
        EXPECT_NE(log.find("Result: OkiDoki"), std::string::npos) << "the session itself should end well: " << log;
        EXPECT_TRUE(fs::is_empty(dir / "in"));
    }
}

} // namespace
