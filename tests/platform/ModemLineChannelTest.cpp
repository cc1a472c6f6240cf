#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

#include "platform/ModemLineChannel.h"
#include "platform/SerialDevice.h"
#include "tests/support/TempDir.h"

namespace {

using namespace plat;

class ModemLineChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "lines";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
        listen_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::bind(listen_.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(listen_.get(), 1), 0);
    }

    void Send(std::initializer_list<uint8_t> states) {
        for (uint8_t s : states) ASSERT_EQ(::send(modem_.get(), &s, 1, MSG_NOSIGNAL), 1);
    }

    TempDir dir_;
    std::string path_;
    UniqueFd listen_;
    UniqueFd modem_;
};

TEST_F(ModemLineChannelTest, CarriesLinesOneWayAndDtrTheOther) {
    std::string error;
    std::optional<ModemLineChannel> channel = ModemLineChannel::Connect(path_, error);
    ASSERT_TRUE(channel) << error;
    modem_ = UniqueFd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(modem_);

    ModemLines lines;
    channel->Read(lines);
    EXPECT_FALSE(lines.Dcd || lines.Dsr || lines.Cts || lines.Ring);

    // The newest state counts; a ring in between is not lost.
    const uint8_t up = ModemLineBits::Cts | ModemLineBits::Dsr;
    Send({up, up | ModemLineBits::Ring, up | ModemLineBits::Dcd});
    channel->Read(lines);
    EXPECT_TRUE(lines.Cts && lines.Dsr && lines.Dcd && lines.Ring);
    channel->Read(lines);
    EXPECT_TRUE(lines.Cts && lines.Dsr && lines.Dcd);
    EXPECT_FALSE(lines.Ring);

    ASSERT_TRUE(channel->SetDtr(true));
    ASSERT_TRUE(channel->SetDtr(false));
    uint8_t dtr[2] = {9, 9};
    ASSERT_EQ(::recv(modem_.get(), dtr, sizeof dtr, MSG_WAITALL), 2);
    EXPECT_EQ(dtr[0], DtrRaisedByte);
    EXPECT_EQ(dtr[1], DtrDroppedByte);

    // The modem hears whether the channel's close will drop DTR; a new channel's does.
    EXPECT_TRUE(channel->HangsUpOnClose());
    ASSERT_TRUE(channel->SetHangUpOnClose(false));
    EXPECT_FALSE(channel->HangsUpOnClose());
    ASSERT_TRUE(channel->SetHangUpOnClose(true));
    EXPECT_TRUE(channel->HangsUpOnClose());
    ASSERT_EQ(::recv(modem_.get(), dtr, sizeof dtr, MSG_WAITALL), 2);
    EXPECT_EQ(dtr[0], KeepDtrAtCloseByte);
    EXPECT_EQ(dtr[1], DropDtrAtCloseByte);

    // A modem that has gone reads as one switched off, and takes DTR without complaint.
    modem_.reset();
    channel->Read(lines);
    EXPECT_FALSE(lines.Dcd || lines.Dsr || lines.Cts || lines.Ring);
    EXPECT_TRUE(channel->SetDtr(true));
}

TEST_F(ModemLineChannelTest, NoOneListeningIsAnError) {
    listen_.reset();
    std::string error;
    EXPECT_FALSE(ModemLineChannel::Connect(path_, error));
    EXPECT_EQ(error.rfind("Cannot reach the modem lines at " + path_, 0), 0u) << error;
    EXPECT_FALSE(ModemLineChannel::Connect(std::string(200, 'x'), error));
    EXPECT_EQ(error.rfind("Modem lines socket name is empty or too long", 0), 0u) << error;
}

// A port waits on the descriptor instead of reading the lines at intervals: it turns readable
// with a state the modem sent and is quiet once that is read; a modem that has gone leaves none
// to wait on (its socket would read as ready for ever).
TEST_F(ModemLineChannelTest, TheDescriptorTellsOfEachChangeUntilTheModemHasGone) {
    std::string error;
    std::optional<ModemLineChannel> channel = ModemLineChannel::Connect(path_, error);
    ASSERT_TRUE(channel) << error;
    modem_ = UniqueFd(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(modem_);
    auto changed = [&](int boundMs) {
        pollfd p{channel->Fd(), POLLIN, 0};
        return ::poll(&p, 1, boundMs) == 1;
    };
    ModemLines lines;
    ASSERT_GE(channel->Fd(), 0);
    EXPECT_FALSE(changed(0));
    Send({ModemLineBits::Dcd});
    EXPECT_TRUE(changed(5000));
    channel->Read(lines);
    EXPECT_TRUE(lines.Dcd);
    EXPECT_FALSE(changed(0));
    modem_.reset();
    EXPECT_TRUE(changed(5000));
    channel->Read(lines);
    EXPECT_FALSE(lines.Dcd);
    EXPECT_EQ(channel->Fd(), -1);
}

} // namespace
