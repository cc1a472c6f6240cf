#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "config/ini/RegSwitches.h"
#include "core/io/Registry.h"
#include "lines/SerialPort.h"
#include "platform/UucpLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/PortReads.h"
#include "tests/support/ports/PtyPair.h"

namespace {

std::string AllByteValues(int rounds) {
    std::string s;
    for (int r = 0; r < rounds; ++r)
        for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 1000);
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
    }
}

speed_t OutputSpeed(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return ::cfgetospeed(&t);
}

class SerialPortTest : public ::testing::Test {
protected:
    std::unique_ptr<TSerialPort> Open(const std::string& path, int32_t speed = 115200) {
        std::string error;
        plat::SerialLineSettings settings;
        settings.Speed = speed;
        auto port = OpenSerialPort(path, settings, false, error, locks_.Path().string());
        EXPECT_TRUE(port) << error;
        return port;
    }

    TempDir locks_;
};

TEST_F(SerialPortTest, EveryByteValuePassesBothWaysUnchanged) {
    TPty pty = OpenRawPty();
    auto port = Open(pty.SlavePath);
    ASSERT_TRUE(port);
    // A pty has no modem lines: CTS and DSR read as up, DCD as the modem's results tell it.
    EXPECT_FALSE(port->DCD());
    EXPECT_FALSE(port->Carrier());
    EXPECT_EQ(port->Lamps() & (LampCTS | LampDSR | LampDCD), LampCTS | LampDSR);
    port->SetResultCarrier(true);
    EXPECT_TRUE(port->DCD());
    EXPECT_EQ(port->Lamps() & (LampCTS | LampDSR | LampDCD), LampCTS | LampDSR | LampDCD);
    port->SetResultCarrier(false);
    EXPECT_FALSE(port->DCD());

    std::string bytes = AllByteValues(8);
    WriteAll(pty.Master.get(), bytes);
    EXPECT_EQ(TakeChars(*port, bytes.size()), bytes);
    ASSERT_EQ(port->Write(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(ReadExactly(pty.Master.get(), bytes.size()), bytes);

    port->SetDTR(1);
    port->SetDTR(1);
    EXPECT_EQ(port->DTR(), 1);
}

TEST_F(SerialPortTest, RefusesWhatIsNotASerialDevice) {
    TempDir dir;
    std::ofstream(dir / "regular") << "x";
    std::filesystem::create_directory(dir / "directory");
    ::mkfifo((dir / "fifo").c_str(), 0600);
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {dir / "regular", dir / "regular is not a character device"},
        {dir / "directory", "Cannot open " + (dir / "directory")},
        {dir / "fifo", dir / "fifo is not a character device"},
        {"/dev/null", "/dev/null is not a serial device"},
        {dir / "missing", "Cannot open " + (dir / "missing")},
    };
    for (const auto& c : cases) {
        std::string error;
        auto port = OpenSerialPort(c.path, plat::SerialLineSettings{}, false, error, locks_.Path().string());
        EXPECT_FALSE(port) << c.path;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
}

TEST_F(SerialPortTest, LockOfADeadProcessIsTakenOverOneOfALiveProcessRefusesThePort) {
    TPty pty = OpenRawPty();
    std::string lockPath =
        (locks_.Path() / plat::UucpLockFileName(pty.SlavePath.substr(std::string("/dev/").size()))).string();

    // A process that has ended leaves its PID behind.
    ChildProcess gone({ProgramPath("true")});
    ASSERT_TRUE(gone.WaitExit());
    std::ofstream(lockPath) << "      " << gone.Pid() << "\n";
    {
        auto port = Open(pty.SlavePath);
        ASSERT_TRUE(port);
        EXPECT_EQ(plat::UucpLockOwner(lockPath), ::getpid());
    }
    EXPECT_FALSE(std::filesystem::exists(lockPath));

    ChildProcess live({ProgramPath("sleep"), "30"});
    std::ofstream(lockPath) << "      " << live.Pid() << "\n";
    std::string error;
    auto port =
        OpenSerialPort(pty.SlavePath, plat::SerialLineSettings{}, false, error, locks_.Path().string());
    EXPECT_FALSE(port);
    EXPECT_NE(error.find("busy"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(live.Pid())), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(lockPath));
    live.Signal(SIGKILL);
}

TEST_F(SerialPortTest, ReleaseParksTheBlockedReaderAndReacquireResumesIt) {
    TPty pty = OpenRawPty();
    const speed_t openSpeed = OutputSpeed(pty.Slave.get());
    auto port = Open(pty.SlavePath, 9600);
    ASSERT_TRUE(port);
    EXPECT_EQ(OutputSpeed(port->Handle()), B9600);

    // Nothing waits: the input thread is blocked in its read.
    port->ReleaseDevice();
    EXPECT_EQ(OutputSpeed(port->Handle()), openSpeed);
    // The door owns the descriptor alone now.
    WriteAll(pty.Master.get(), "door");
    EXPECT_EQ(ReadExactly(port->Handle(), 4), "door");
    EXPECT_FALSE(port->CharReady());

    port->ReacquireDevice();
    EXPECT_EQ(OutputSpeed(port->Handle()), B9600);
    WriteAll(pty.Master.get(), "back");
    EXPECT_EQ(TakeChars(*port, 4), "back");
}

bool HangsUpOnClose(int fd) {
    termios t{};
    return ::tcgetattr(fd, &t) == 0 && (t.c_cflag & HUPCL) != 0;
}

// A port that keeps its line at close leaves the device without the hang-up on close (HUPCL), so
// that DTR stays up for the program that opens it next; the port that takes the line back sets
// the hang-up again, so that its own close ends the call. A pty holds the flag, though it has no
// DTR to drop.
TEST_F(SerialPortTest, KeptLineClosesWithoutHangUpAndThePortTakingItBackHangsUpAgain) {
    TPty pty = OpenRawPty();
    termios t{};
    ASSERT_EQ(::tcgetattr(pty.Slave.get(), &t), 0);
    t.c_cflag |= HUPCL;
    ASSERT_EQ(::tcsetattr(pty.Slave.get(), TCSANOW, &t), 0);

    auto port = Open(pty.SlavePath);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->DTR(), 0);
    const TKeptSerialLine kept = port->KeepLineAtClose();
    EXPECT_TRUE(kept.HangUpOnClose);
    EXPECT_FALSE(HangsUpOnClose(pty.Slave.get()));
    port.reset();
    EXPECT_FALSE(HangsUpOnClose(pty.Slave.get()));

    std::string error;
    port = OpenSerialPort(pty.SlavePath, plat::SerialLineSettings{}, false, error, locks_.Path().string(),
                          std::string(), kept);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->DTR(), 1);
    EXPECT_TRUE(HangsUpOnClose(pty.Slave.get()));
    WriteAll(pty.Master.get(), "back");
    EXPECT_EQ(TakeChars(*port, 4), "back");
    port.reset();
    EXPECT_TRUE(HangsUpOnClose(pty.Slave.get()));

    // A line that did not hang up at close before is given back as it was.
    port = Open(pty.SlavePath);
    ASSERT_TRUE(port);
    port->KeepLineAtClose();
    port.reset();
    port = OpenSerialPort(pty.SlavePath, plat::SerialLineSettings{}, false, error, locks_.Path().string(),
                          std::string(), TKeptSerialLine{false});
    ASSERT_TRUE(port) << error;
    port.reset();
    EXPECT_FALSE(HangsUpOnClose(pty.Slave.get()));
}

TEST_F(SerialPortTest, SpeedsWithoutAConstantAreSet) {
    TPty pty = OpenRawPty();
    auto port = Open(pty.SlavePath, 33600);
    ASSERT_TRUE(port);
    EXPECT_EQ(plat::LineSpeed(port->Handle()), 33600);
    port->SetBPS(28800);
    EXPECT_EQ(plat::LineSpeed(port->Handle()), 28800);
    port->SetBPS(57600);
    EXPECT_EQ(plat::LineSpeed(port->Handle()), 57600);
    WriteAll(pty.Master.get(), "ok");
    EXPECT_EQ(TakeChars(*port, 2), "ok");
}

TEST_F(SerialPortTest, VanishedDeviceIsALostLineNotAFailure) {
    TPty pty = OpenRawPty();
    auto port = Open(pty.SlavePath);
    ASSERT_TRUE(port);
    port->SetResultCarrier(true);
    ASSERT_TRUE(WaitUntil([&] { return port->DCD(); }));
    pty.Master.reset();
    pty.Slave.reset();
    // The thread that finds the device gone marks it so first and counts the lost line after:
    // both are waited for, and the count is read under its lock, which is always let go.
    auto errors = [&] {
        port->LockComErrors();
        const int64_t count = port->ComErrors()->Count();
        const uint32_t first = count > 0 ? port->ComErrors()->At<TComError>(0)->Errors : 0;
        port->UnlockComErrors();
        return std::pair{count, first};
    };
    EXPECT_TRUE(WaitUntil([&] { return port->DeviceGone() && !port->DCD() && errors().first > 0; }));
    EXPECT_EQ(errors(), (std::pair<int64_t, uint32_t>{1, CE_IOE}));
    // The session writes on into the void until it notices; the port still closes.
    port->Write("lost", 4);
    EXPECT_TRUE(WaitUntil([&] { return port->OutUsed() == 0; }));
    port->SetCarrier(false);
    EXPECT_FALSE(port->DCD());
}

// ZModem by lrzsz across a socat pty pair: one program on the far end, the other on our serial
// port's descriptor while the port lends it out, as it does to a door.
class LrzszTest : public SerialPortTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LrzszTest, FileCrossesIntact) {
    const bool weSend = GetParam();
    for (const char* program : {"socat", "sz", "rz"})
        if (!HaveProgram(program))
            GTEST_SKIP() << program << " is not installed (Debian packages socat, lrzsz)";
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "in");
    std::string content;
    for (int i = 0; i < 200000; ++i) content.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
    std::ofstream(dir / "out/payload.bin", std::ios::binary) << content;

    auto pair = TSocatPtyPair::Start(dir.Path().string());
    ASSERT_TRUE(pair) << "socat did not make its pty pair";
    auto port = Open(pair->PathA());
    ASSERT_TRUE(port);
    port->ReleaseDevice();

    plat::UniqueFd far(::open(pair->PathB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(far);
    std::vector<std::string> sz = {ProgramPath("sz"), "-b", "-q", (dir / "out/payload.bin")};
    std::vector<std::string> rz = {ProgramPath("rz"), "-b", "-y", "-q"};
    ChildOptions sender{weSend ? port->Handle() : far.get(), dir / "out"};
    ChildOptions receiver{weSend ? far.get() : port->Handle(), dir / "in"};
    ChildProcess rzProcess(rz, {}, receiver);
    ChildProcess szProcess(sz, {}, sender);
    far.reset();
    // sz ends once rz has closed the file and said so. rz then waits for sz's last "OO", which
    // it often misses on a pty and waits for without end: it is ended by its pid instead.
    EXPECT_EQ(szProcess.WaitExit(std::chrono::seconds(60)), 0);
    std::string received = TestFileText(dir / "in/payload.bin");
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content) << "the received file differs";
    if (!rzProcess.WaitExit(std::chrono::seconds(2))) rzProcess.Signal(SIGTERM);
    EXPECT_TRUE(rzProcess.WaitExit(std::chrono::seconds(10)));
    port->ReacquireDevice();
}

INSTANTIATE_TEST_SUITE_P(BothWays, LrzszTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "WeSend" : "WeReceive"; });

} // namespace

namespace {

// Carries bytes between a socket and a port through the port's own buffers and threads, as a
// protocol on the line thread would.
class TPortPump {
public:
    TPortPump(TPort& port, int socket) : port_(port), socket_(socket), thread_([this] { Run(); }) {}
    ~TPortPump() {
        stop_ = true;
        thread_.join();
    }

private:
    void Run() {
        char buf[1024];
        std::string block;
        while (!stop_) {
            uint8_t b;
            // One write per block: a byte a time would make the far program read a byte a time.
            block.clear();
            while (block.size() < 4096 && port_.GetChar(b)) block.push_back(static_cast<char>(b));
            if (!block.empty()) WriteAll(socket_, block);
            pollfd fds[2] = {{socket_, POLLIN, 0}, {port_.InputEvent().Descriptor(), POLLIN, 0}};
            if (::poll(fds, 2, block.empty() ? 5 : 0) > 0 && (fds[0].revents & POLLIN)) {
                ssize_t n = ::read(socket_, buf, sizeof buf);
                if (n > 0) {
                    WaitUntil([&] { return port_.OutUsed() + n <= TDevicePort::PortOutBufSize; });
                    port_.Write(buf, static_cast<int32_t>(n));
                }
            }
        }
    }

    TPort& port_;
    int socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(SerialPortTest, ZmodemRunsThroughThePortThreads) {
    for (const char* program : {"socat", "sz", "rz"})
        if (!HaveProgram(program))
            GTEST_SKIP() << program << " is not installed (Debian packages socat, lrzsz)";
    TempDir dir;
    std::filesystem::create_directory(dir / "in");
    std::string content;
    for (int i = 0; i < 60000; ++i) content.push_back(static_cast<char>((i * 151 + i / 5) & 0xFF));
    std::ofstream(dir / "payload.bin", std::ios::binary) << content;

    auto pair = TSocatPtyPair::Start(dir.Path().string());
    ASSERT_TRUE(pair) << "socat did not make its pty pair";
    auto port = Open(pair->PathA());
    ASSERT_TRUE(port);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    plat::UniqueFd ours(fds[0]), theirs(fds[1]);
    plat::UniqueFd far(::open(pair->PathB().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(far);

    TPortPump pump(*port, ours.get());
    ChildProcess rz({ProgramPath("rz"), "-b", "-y", "-q"}, {}, ChildOptions{theirs.get(), dir / "in"});
    ChildProcess sz({ProgramPath("sz"), "-b", "-q", (dir / "payload.bin")}, {},
                    ChildOptions{far.get(), dir.Path()});
    theirs.reset();
    far.reset();
    EXPECT_EQ(sz.WaitExit(std::chrono::seconds(60)), 0);
    std::string received = TestFileText(dir / "in/payload.bin");
    EXPECT_EQ(received.size(), content.size());
    EXPECT_TRUE(received == content) << "the received file differs";
    if (!rz.WaitExit(std::chrono::seconds(2))) rz.Signal(SIGTERM);
    EXPECT_TRUE(rz.WaitExit(std::chrono::seconds(10)));
}

} // namespace

namespace {

TEST(SerialDevicePathTest, ComNumberMapsToADeviceUnlessTheRegistryNamesOne) {
    TempDir dir;
    ScopedEnv registry("KELVO_REGISTRY", dir / "registry.ini");
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(SerialDevicePath(4), "/dev/ttyS3");
    THklmKey key = CreateHklmKey(RegSwitchesKey);
    ASSERT_NE(key, InvalidHklmKey);
    ASSERT_TRUE(RegWriteStr(key, "COM2", "/dev/ttyUSB0"));
    CloseHklmKey(key);
    EXPECT_EQ(SerialDevicePath(2), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS2");
}

} // namespace
