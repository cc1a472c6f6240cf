#pragma once
// A serial device (a UART, a USB adapter, a pseudo-terminal) on termios: opened without becoming
// the controlling terminal, held exclusively (TIOCEXCL and the UUCP lock) and read and written
// through poll, so that a second descriptor (a wake event) can end any wait.

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DescriptorIo.h"
#include "platform/ModemLineChannel.h"
#include "platform/UniqueFd.h"
#include "platform/UucpLock.h"

namespace plat {

constexpr const char* DefaultLockDir = "/var/lock";

struct SerialLineSettings {
    int32_t Speed = 115200;
    int DataBits = 8;
    int Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int StopBits = 0; // 0 one, 1 one and a half, 2 two
    bool CtsRts = true;
    bool XonXoff = false;
};

struct ModemLines {
    bool Cts = false;
    bool Dsr = false;
    bool Ring = false;
    bool Dcd = false;
};

// Line errors counted by the driver since the device was opened.
struct LineErrorCounts {
    uint32_t Frame = 0;
    uint32_t Overrun = 0;
    uint32_t Parity = 0;
    uint32_t Break = 0;
    uint32_t BufferOverrun = 0;
};

class SerialDevice {
public:
    // Opens a character device that is a terminal, takes its UUCP lock in lockDir and TIOCEXCL
    // and saves its settings for Restore. Nothing, with a text in error, on failure.
    static std::optional<SerialDevice> Open(const std::string& path, const std::string& lockDir,
                                            std::string& error);

    SerialDevice(SerialDevice&&) noexcept = default;
    SerialDevice& operator=(SerialDevice&&) noexcept = default;
    ~SerialDevice();

    int Fd() const { return fd_.get(); }
    // The device as the kernel names it (for a symlink, the terminal it leads to).
    const std::string& DeviceName() const { return deviceName_; }

    // Raw 8-bit line with CLOCAL and CREAD; speeds without a B constant go through termios2.
    // False with errno set when the device refuses.
    bool Apply(const SerialLineSettings& settings);
    bool SetSpeed(int32_t speed);
    // Applies the settings saved at open (and blocking reads for whoever borrows the device), or
    // the last ones given to Apply.
    bool RestoreOpenSettings();
    bool RestoreWorkSettings();

    // From now on the modem lines are read from, and DTR written to, the channel instead of the
    // device: for a device that has none, named so by the configuration.
    void UseModemLines(ModemLineChannel channel) { lines_.emplace(std::move(channel)); }
    // False with errno set; ENOTTY and EINVAL mean the device has no modem lines (a pty without
    // a channel).
    bool GetModemLines(ModemLines& lines);
    // Readable when the modem lines may have changed (the channel's socket); -1 when no
    // descriptor tells it (a device's own lines, a channel whose modem has gone), so that the
    // lines are read at intervals.
    [[nodiscard]] int ModemLinesFd() const { return lines_ ? lines_->Fd() : -1; }
    // A device without modem lines takes it as done.
    bool SetDtr(bool raised);
    // Whether closing the device drops DTR (HUPCL, kept in the settings that the close restores):
    // off while the call goes on in a program that opens the device itself. On a channel, its
    // modem is told instead. False with errno set when the device refuses.
    bool SetHangUpOnClose(bool on);
    bool HangsUpOnClose() const;
    bool GetErrorCounts(LineErrorCounts& counts) const;
    int32_t InputQueued() const;
    int32_t OutputQueued() const;
    bool Flush(bool input, bool output);

    // See ReadArrived and WriteWhenReady.
    IoOutcome Read(void* buffer, int32_t size, int wakeFd) {
        return ReadArrived(fd_.get(), buffer, size, wakeFd);
    }
    IoOutcome Write(const void* buffer, int32_t size, int wakeFd) {
        return WriteWhenReady(fd_.get(), buffer, size, wakeFd);
    }

private:
    SerialDevice(UniqueFd fd, std::string deviceName, UucpLock lock, const termios& saved)
        : fd_(std::move(fd)), deviceName_(std::move(deviceName)), lock_(std::move(lock)), saved_(saved),
          work_(saved) {}

    UniqueFd fd_;
    std::string deviceName_;
    UucpLock lock_;
    termios saved_{};
    termios work_{};
    int32_t customSpeed_ = 0;
    std::optional<ModemLineChannel> lines_;
};

// Sets a speed that has no B constant (28800, 33600, ...) through termios2 and BOTHER.
bool SetCustomSpeed(int fd, int32_t speed);
// The output speed in bits per second, whether set by a B constant or not; -1 on failure.
int32_t LineSpeed(int fd);

} // namespace plat
