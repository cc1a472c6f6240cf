/*
 * Drives a serial port through termios, from opening it exclusively to putting its old settings
 * back on destruction. The object carries two sets of settings: saved_, as found at open, and
 * work_, the last ones the device accepted, so that the port can be lent out and taken back. A
 * speed without a B constant does not fit in work_; it is kept in customSpeed_ and set again after
 * work_ is applied. Once a modem line channel is given, it answers for the modem lines instead of
 * the device.
 */
#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace plat {
namespace {

struct SpeedCode {
    int32_t Speed;
    speed_t Code;
};

constexpr SpeedCode speedCodes[] = {
    {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

// Nothing means that the speed has to go through SetCustomSpeed.
std::optional<speed_t> SpeedConstant(int32_t speed) {
    for (const SpeedCode& s : speedCodes)
        if (s.Speed == speed) return s.Code;
    return std::nullopt;
}

// Reads errno, so it must run before another call can overwrite it.
std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The terminal a descriptor leads to, below /dev ("ttyS0", "pts/3"): names the UUCP lock after
// the device itself, whatever link the configuration named.
std::string DeviceNameOf(int fd, const std::string& path) {
    char target[256];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink adds no terminator, so the string is built from the length returned. If /proc gives
    // no answer, the configured path is used.
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    std::string name = n > 0 ? std::string(target, static_cast<size_t>(n)) : path;
    if (name.rfind("/dev/", 0) == 0) name.erase(0, 5);
    return name;
}

// Writes the flags only when the bit really changes, and leaves the other status flags as they
// are.
bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    int wanted = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool NoModemLines(int err) {
    return err == ENOTTY || err == EINVAL;
}

int ModemBits(int fd, int& bits) {
    return ::ioctl(fd, TIOCMGET, &bits);
}

} // namespace

std::optional<SerialDevice> SerialDevice::Open(const std::string& path, const std::string& lockDir,
                                               std::string& error) {
    // Open first and check the descriptor, so that a path swapped after a check cannot lead us
    // to another file; O_NONBLOCK also keeps a real modem port without carrier from blocking.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        error = ErrnoText("Cannot open " + path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = ErrnoText("Cannot examine " + path);
        return std::nullopt;
    }
    if (!S_ISCHR(st.st_mode)) {
        error = path + " is not a character device";
        return std::nullopt;
    }
    // tcgetattr doubles as the test for a terminal: character devices such as /dev/null fail here.
    termios saved{};
    if (::tcgetattr(fd.get(), &saved) != 0) {
        error = path + " is not a serial device";
        return std::nullopt;
    }
    std::string name = DeviceNameOf(fd.get(), path);
    // The lock is taken before the line is touched, so a port in use by another program that
    // honours the lock keeps its state. Later failures give the lock up as the local object goes.
    std::optional<UucpLock> lock = UucpLock::Take(lockDir, name, error);
    if (!lock) return std::nullopt;
    if (::ioctl(fd.get(), TIOCEXCL) != 0) {
        error = ErrnoText("Cannot take " + path + " exclusively");
        return std::nullopt;
    }
    return SerialDevice(std::move(fd), std::move(name), std::move(*lock), saved);
}

SerialDevice::~SerialDevice() {
    // The body runs before the members are destroyed, so settings and exclusive mode are put back
    // while the descriptor is still open. An object without a descriptor has nothing to restore.
    if (!fd_) return;
    ::tcsetattr(fd_.get(), TCSANOW, &saved_);
    ::ioctl(fd_.get(), TIOCNXCL);
}

bool SerialDevice::Apply(const SerialLineSettings& s) {
    // Built on the last accepted settings, so what is not set here carries over, such as the HUPCL
    // choice made by SetHangUpOnClose.
    termios t = work_;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // Any width other than 5, 6 or 7 becomes 8 bits.
    switch (s.DataBits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    // CMSPAR turns odd parity into mark and even parity into space, so 3 differs from 1, and 4
    // from 2, by that flag alone.
    switch (s.Parity) {
    case 1:
        t.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        t.c_cflag |= PARENB;
        break;
    case 3:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (s.Parity != 0) t.c_iflag |= INPCK;
    // termios has a single flag for this, so one and a half and two stop bits ask for the same
    // setting.
    if (s.StopBits != 0) t.c_cflag |= CSTOPB;
    if (s.CtsRts) t.c_cflag |= CRTSCTS;
    if (s.XonXoff) t.c_iflag |= IXON | IXOFF;
    // The status thread watches DCD; the driver must not hang up or block on it.
    t.c_cflag |= CLOCAL | CREAD;
    // With both at zero a read returns at once with what has arrived; waiting is left to poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // For 28800 there is no constant: 38400 goes into the termios as a placeholder, customSpeed_
    // becomes 28800, and SetCustomSpeed then sets the real rate. It has to come last, since
    // tcsetattr would overwrite it with the placeholder.
    std::optional<speed_t> code = SpeedConstant(s.Speed);
    ::cfsetispeed(&t, code.value_or(B38400));
    ::cfsetospeed(&t, code.value_or(B38400));
    if (::tcsetattr(fd_.get(), TCSANOW, &t) != 0) return false;
    // Recorded only once the device has accepted the settings, so a refusal leaves work_ as it
    // was.
    work_ = t;
    customSpeed_ = code ? 0 : s.Speed;
    return customSpeed_ == 0 || SetCustomSpeed(fd_.get(), customSpeed_);
}

// Changes the speed alone, in the same order as Apply: placeholder or constant first, custom rate
// after.
bool SerialDevice::SetSpeed(int32_t speed) {
    std::optional<speed_t> code = SpeedConstant(speed);
    termios t = work_;
    ::cfsetispeed(&t, code.value_or(B38400));
    ::cfsetospeed(&t, code.value_or(B38400));
    if (::tcsetattr(fd_.get(), TCSANOW, &t) != 0) return false;
    work_ = t;
    customSpeed_ = code ? 0 : speed;
    return customSpeed_ == 0 || SetCustomSpeed(fd_.get(), customSpeed_);
}

bool SerialDevice::RestoreOpenSettings() {
    // Whoever borrows the device expects a plain blocking terminal.
    return SetNonBlocking(fd_.get(), false) && ::tcsetattr(fd_.get(), TCSANOW, &saved_) == 0;
}

bool SerialDevice::RestoreWorkSettings() {
    // Undoes RestoreOpenSettings: non-blocking mode first, then the line settings. work_ holds
    // only the placeholder for a custom speed, so that speed is set again below.
    if (!SetNonBlocking(fd_.get(), true) || ::tcsetattr(fd_.get(), TCSANOW, &work_) != 0) return false;
    return customSpeed_ == 0 || SetCustomSpeed(fd_.get(), customSpeed_);
}

// On failure of the device's own query the caller's lines stay unchanged, and errno tells whether
// the device has any.
bool SerialDevice::GetModemLines(ModemLines& lines) {
    if (lines_) {
        lines_->Read(lines);
        return true;
    }
    int bits = 0;
    if (ModemBits(fd_.get(), bits) != 0) return false;
    lines.Cts = (bits & TIOCM_CTS) != 0;
    lines.Dsr = (bits & TIOCM_DSR) != 0;
    lines.Ring = (bits & TIOCM_RNG) != 0;
    lines.Dcd = (bits & TIOCM_CAR) != 0;
    return true;
}

bool SerialDevice::SetDtr(bool raised) {
    if (lines_) return lines_->SetDtr(raised);
    // TIOCMBIS and TIOCMBIC set or clear just the bits given, so RTS keeps its state.
    int bit = TIOCM_DTR;
    if (::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
    // A device without modem lines, such as a pseudo-terminal, has no DTR to change; that counts
    // as success.
    return NoModemLines(errno);
}

bool SerialDevice::SetHangUpOnClose(bool on) {
    // With a channel, the modem lines and what a close does to them are the channel's.
    auto withHangUp = [on](termios t) {
        t.c_cflag = on ? t.c_cflag | HUPCL : t.c_cflag & ~static_cast<tcflag_t>(HUPCL);
        return t;
    };
    if (lines_) return lines_->SetHangUpOnClose(on);
    // Starts from the settings now in force, so that only the one flag changes.
    termios now{};
    if (::tcgetattr(fd_.get(), &now) != 0) return false;
    now = withHangUp(now);
    if (::tcsetattr(fd_.get(), TCSANOW, &now) != 0) return false;
    // The flag must go into both copies: the destructor applies saved_ just before the close, and
    // RestoreWorkSettings applies work_. A flag set only on the device would be lost with either.
    saved_ = withHangUp(saved_);
    work_ = withHangUp(work_);
    return true;
}

bool SerialDevice::HangsUpOnClose() const {
    // saved_ is asked because its settings are the ones in force when the descriptor closes.
    return lines_ ? lines_->HangsUpOnClose() : (saved_.c_cflag & HUPCL) != 0;
}

bool SerialDevice::GetErrorCounts(LineErrorCounts& counts) const {
    serial_icounter_struct ic{};
    if (::ioctl(fd_.get(), TIOCGICOUNT, &ic) != 0) return false;
    counts.Frame = static_cast<uint32_t>(ic.frame);
    counts.Overrun = static_cast<uint32_t>(ic.overrun);
    counts.Parity = static_cast<uint32_t>(ic.parity);
    counts.Break = static_cast<uint32_t>(ic.brk);
    counts.BufferOverrun = static_cast<uint32_t>(ic.buf_overrun);
    return true;
}

// Bytes received but not yet read. 0 also stands for a failed query, as it does in OutputQueued.
int32_t SerialDevice::InputQueued() const {
    int n = 0;
    return ::ioctl(fd_.get(), FIONREAD, &n) == 0 ? n : 0;
}

int32_t SerialDevice::OutputQueued() const {
    int n = 0;
    return ::ioctl(fd_.get(), TIOCOUTQ, &n) == 0 ? n : 0;
}

// Discards queued bytes without sending or delivering them. tcflush takes one selector, so both
// directions need their own constant.
bool SerialDevice::Flush(bool input, bool output) {
    if (!input && !output) return true;
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::tcflush(fd_.get(), which) == 0;
}

} // namespace plat
