#pragma once
// The serial port: a device port on a termios device, with a third worker thread ("Serial Port
// Status") that reads the modem lines and the driver's line-error counters every 50 ms while a
// call is up; an idle line waits for its lines to change instead (in the kernel for a device's
// own lines, on the channel for lines that come through one), where the device offers that.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "lines/DevicePort.h"
#include "platform/ModemLineWait.h"
#include "platform/SerialDevice.h"

class TSerialPort;

// A line whose port closed with the call kept up, for a program that opens the device itself;
// what the port that takes the line back after the program needs to know.
struct TKeptSerialLine {
    // The line hung up when its port closed; the port that takes it back does so again.
    bool HangUpOnClose = true;
};

class TSerialInThread : public TInThread {
public:
    explicit TSerialInThread(TSerialPort& port);

protected:
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    TSerialPort& serial_;
};

class TSerialOutThread : public TOutThread {
public:
    explicit TSerialOutThread(TSerialPort& port);

protected:
    int32_t Write(const uint8_t* buffer, int32_t size) override;

private:
    TSerialPort& serial_;
};

class TSerialStatusThr : public T_Thread {
public:
    static constexpr int32_t PollMs = 50;

    explicit TSerialStatusThr(TSerialPort& port) : T_Thread("Serial Port Status"), Port(port) {}

    TSerialPort& Port;

protected:
    void InvokeExec() override;
};

class TSerialPort : public TDevicePort {
public:
    // Takes the device opened and set up with SetCommParams. With ignoreCarrier DCD (and CTS,
    // DSR) read as raised. A device without modem lines has CTS and DSR raised and DCD as the
    // modem's results tell it (SetResultCarrier). A new port drops DTR; one that
    // takes a kept line back keeps it raised, so that the call goes on. The caller then sets the
    // speed, port index and port number.
    explicit TSerialPort(plat::SerialDevice device, bool ignoreCarrier = false,
                         const std::optional<TKeptSerialLine>& kept = std::nullopt);
    ~TSerialPort() override;

    void SetBPS(int32_t speed);
    // 0 drops DTR, 1 raises it.
    void SetDTR(int state);
    int DTR() const { return dtr_; }
    // From now on the port's close leaves DTR as it is instead of hanging up: the call goes on in
    // a program that opens the device itself.
    TKeptSerialLine KeepLineAtClose();
    // Status lock held by the caller.
    void ReadStatus();
    // The carrier as the modem's results tell it (up at CONNECT, down at NO CARRIER and at the
    // hang-up). A device without modem lines reads its DCD from it; one with lines ignores it.
    void SetResultCarrier(bool up);
    // Reports the line errors counted since the last call; returns the bytes waiting for input.
    int32_t CheckCommErrors();

    void StopDevice() override;
    void CloseDevice() override;
    void Purge(uint32_t flags) override;
    void RestoreTimeouts() override;
    void SetWorkTimeouts() override;
    int32_t InQueueSize() override;
    void ReleaseDevice() override;
    void ReacquireDevice() override;

    // The device failed for good (unplugged, the other end of a pty closed): a lost line.
    void DeviceLost();
    bool DeviceGone() const { return deviceGone_; }
    plat::SerialDevice& Device() { return *device_; }

protected:
    bool SpacesIo() const override { return true; }
    void WakeOwnWaits() override { lineWaiter_.Interrupt(); }

private:
    friend class TSerialInThread;
    friend class TSerialOutThread;
    friend class TSerialStatusThr;

    enum class Retry { AnyFailure, Interrupted };
    // Runs a device call by a retry rule; false when the device is gone. A failure that outlives
    // its retries raises the internal error with the text and the error code.
    template <typename Call> bool RetryCall(Retry rule, const char* text, Call call);

    std::optional<plat::SerialDevice> device_;
    bool ignoreCarrier_;
    std::atomic<bool> resultCarrier_{false};
    std::atomic<bool> deviceGone_{false};
    plat::LineErrorCounts lastCounts_;
    std::mutex countsLock_;
    // The line settings: changed by the session's thread, applied again by the input thread when
    // it comes back from a park.
    std::mutex settingsLock_;
    std::unique_ptr<TSerialStatusThr> status_;
    plat::ModemLineWaiter lineWaiter_;
    // The device has no wait for its lines: they are read at intervals.
    bool noLineWait_ = false;
};

// Sets the line of a device before a port is made on it; no retry.
bool SetCommParams(plat::SerialDevice& device, int32_t speed, int dataBits, int parity, int stopBits,
                   bool ctsRts, bool xonXoff);

// The device of COM port n (1-based): the registry store value "COMn" when there is one, else
// /dev/ttyS(n-1).
std::string SerialDevicePath(int32_t portNumber);

// Where the modem lines of COM port n come from when its device has none (a pseudo-terminal
// under a simulated modem): the socket that the registry store value "COMnLines" names; empty
// when the device's own lines are read.
std::string SerialModemLinesPath(int32_t portNumber);

// Opens the device, sets its line and makes the port; nil with a text in error when the device
// cannot be had (missing, not a terminal, busy). With modemLinesPath the modem lines and DTR go
// through that socket (see plat::ModemLineChannel), and a port whose socket cannot be reached is
// not opened. With kept the port takes back a line whose call was kept up.
std::unique_ptr<TSerialPort> OpenSerialPort(const std::string& path, const plat::SerialLineSettings& settings,
                                            bool ignoreCarrier, std::string& error,
                                            const std::string& lockDir = plat::DefaultLockDir,
                                            const std::string& modemLinesPath = std::string(),
                                            const std::optional<TKeptSerialLine>& kept = std::nullopt);
