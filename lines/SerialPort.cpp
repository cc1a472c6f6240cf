/*
 * Drives a serial line through one device object shared by three threads: input and output threads
 * move the data, and a status thread watches the modem lines, the lamps and the line-error counts.
 * After the device is lost the port stays usable but silent: reads wait, writes are swallowed and
 * DCD reads as down. Before the device is released or its speed changes the workers are parked,
 * and they resume after the status has been read again. OpenSerialPort puts a port together from a
 * path, line settings and an optional modem-line channel.
 */
#include "lines/SerialPort.h"

#include <algorithm>
#include <cerrno>

#include "config/ini/RegSwitches.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "platform/Errors.h"

namespace {

constexpr int MaxAttempts = 10;
constexpr int32_t MinReadSize = 512;

// What a terminal call gives for a device without modem lines, such as a pty.
bool NoModemLines(int err) {
    return err == ENOTTY || err == EINVAL;
}

uint32_t ErrorCode(int err) {
    return plat::WinErrorFromErrno(err);
}

// Unsigned, so a counter that wraps still counts right: from 0xFFFFFFFF to 1 gives 2.
uint32_t Delta(uint32_t now, uint32_t before) {
    return now - before;
}

} // namespace

// Runs call until it succeeds. AnyFailure tries up to 10 times whatever the error, Interrupted
// does so just for EINTR and EAGAIN; after that the failure goes to GlobalFail. A device that is
// gone ends it at once with false, so callers go on with a lost line.
template <typename Call> bool TSerialPort::RetryCall(Retry rule, const char* text, Call call) {
    for (int attempt = 1;; ++attempt) {
        if (call()) return true;
        int err = errno;
        if (plat::IsDeviceGoneError(err)) {
            DeviceLost();
            return false;
        }
        bool interrupted = err == EINTR || err == EAGAIN;
        if (attempt >= MaxAttempts || (rule == Retry::Interrupted && !interrupted))
            GlobalFail("%s %d", text, ErrorCode(err));
        CheckCommErrors();
    }
}

TSerialInThread::TSerialInThread(TSerialPort& port) : TInThread(port), serial_(port) {}

int32_t TSerialInThread::Read(uint8_t* buffer, int32_t size) {
    if (serial_.deviceGone_) {
        // Nothing more will come; wait to be released or closed instead of spinning.
        WaitEvtInf(serial_.wakeEvent_);
        return 0;
    }
    // The wake event goes along so that a stop or release can end a read that has no data.
    plat::IoOutcome io = serial_.Device().Read(buffer, size, serial_.wakeEvent_.Descriptor());
    if (io.Error != 0) {
        if (!plat::IsDeviceGoneError(io.Error))
            GlobalFail("TSerialInThread.Read ReadFile Error %d", ErrorCode(io.Error));
        serial_.DeviceLost();
    }
    return io.Count;
}

TSerialOutThread::TSerialOutThread(TSerialPort& port) : TOutThread(port), serial_(port) {}

int32_t TSerialOutThread::Write(const uint8_t* buffer, int32_t size) {
    // The bytes of a lost line go nowhere; the buffer drains so that writers do not stall.
    if (serial_.deviceGone_) return size;
    plat::IoOutcome io = serial_.Device().Write(buffer, size, serial_.wakeEvent_.Descriptor());
    if (io.Error != 0) {
        if (!plat::IsDeviceGoneError(io.Error))
            GlobalFail("TSerialOutThread.Write WriteFile Error %d", ErrorCode(io.Error));
        serial_.DeviceLost();
        return size;
    }
    return io.Count;
}

void TSerialStatusThr::InvokeExec() {
    if (Port.Released()) {
        if (Port.Park(Port.statusParkedEvent_)) SetEvt(Port.statusParkedEvent_);
        return;
    }
    int linesFd = -1;
    bool idle = false;
    {
        std::lock_guard guard(Port.statusLock_);
        Port.ReadStatus();
        Port.UpdateLamps();
        linesFd = Port.Device().ModemLinesFd();
        idle = !Port.dcd_;
    }
    Port.CheckCommErrors();
    if (linesFd >= 0) {
        // The simulated modem sends each change of its lines: an idle line costs nothing until
        // then. Its device counts no line errors to be read at intervals.
        TWaitHandle waits[] = {Port.wakeEvent_, TWaitHandle::Readable(linesFd)};
        WaitEvtArr(waits, INFINITE_WAIT);
        return;
    }
    // Without a call the line errors do not matter; the lines' next change (a ring, the modem's
    // carrier, DSR or CTS) ends the wait, and so does the port's stop or release.
    if (idle && !Port.noLineWait_ && !Terminated && !Port.Released()) {
        switch (Port.lineWaiter_.Wait(Port.handle_)) {
        case plat::ModemLineWaiter::Outcome::Changed:
        case plat::ModemLineWaiter::Outcome::Interrupted:
            return;
        case plat::ModemLineWaiter::Outcome::Unsupported:
            Port.noLineWait_ = true;
            break;
        case plat::ModemLineWaiter::Outcome::Failed:
            break;
        }
    }
    // During a call, or where line changes cannot be waited for, the lines and error counts are
    // polled.
    WaitEvt(Port.wakeEvent_, PollMs);
}

TSerialPort::TSerialPort(plat::SerialDevice device, bool ignoreCarrier,
                         const std::optional<TKeptSerialLine>& kept)
    : device_(std::move(device)), ignoreCarrier_(ignoreCarrier) {
    handle_ = device_->Fd();
    AttachThreads(std::make_unique<TSerialInThread>(*this), std::make_unique<TSerialOutThread>(*this));
    // Errors counted before we opened the device are not ours.
    device_->GetErrorCounts(lastCounts_);
    // Puts back the setting that KeepLineAtClose switched off on the port before.
    if (kept)
        RetryCall(Retry::AnyFailure, "TSerialPort.SetCommState Error",
                  [&] { return device_->SetHangUpOnClose(kept->HangUpOnClose); });
    // A new port starts with DTR dropped. A kept line's DTR is up (the device's open raises it, a
    // channel's modem kept it) and stays so: dropping it would end the call.
    dtr_ = kept ? 1 : 0;
    RetryCall(Retry::Interrupted, "TSerialPort.SetLine EscapeCommFunction Error",
              [&] { return device_->SetDtr(dtr_ != 0); });
    {
        std::lock_guard guard(statusLock_);
        ReadStatus();
        UpdateLamps();
    }
    // Made only now, so that a failure above leaves no thread that never ran to be destroyed.
    status_ = std::make_unique<TSerialStatusThr>(*this);
    status_->SetPriority(plat::ThreadPriority::BelowNormal);
    status_->SetSuspended(false);
    StartThreads();
    // The status thread already runs, so the lock is needed. The session starts with the live DCD
    // as its carrier.
    std::lock_guard guard(statusLock_);
    carrier_ = dcd_.load();
}

TSerialPort::~TSerialPort() {
    status_->Terminated = true;
    ShutdownPort();
}

// Call with statusLock_ held. The first try is made outside RetryCall, because a device without
// modem lines would fail there in the end, though it is a normal case here.
void TSerialPort::ReadStatus() {
    plat::ModemLines lines;
    bool known = device_->GetModemLines(lines);
    if (!known) {
        int err = errno;
        if (plat::IsDeviceGoneError(err)) {
            DeviceLost();
        } else if (!NoModemLines(err)) {
            RetryCall(Retry::AnyFailure, "TSerialPort.ReadStatus GetCommModemStatus Error",
                      [&] { return device_->GetModemLines(lines); });
            // Also set when RetryCall found the device gone; deviceGone_ then keeps DCD down
            // below.
            known = true;
        }
    }
    // "Ignore carrier" reads as a line that is up. A pty or a virtual modem has no modem lines:
    // its carrier is what the modem's results said, or a line that is always up would never be
    // free for a call.
    if (!known) {
        lines.Cts = lines.Dsr = true;
        lines.Dcd = resultCarrier_;
    }
    if (ignoreCarrier_) lines.Cts = lines.Dsr = lines.Dcd = true;
    cts_ = lines.Cts;
    dsr_ = lines.Dsr;
    ring_ = lines.Ring;
    // Last, so that a lost line shows no carrier even with ignoreCarrier_.
    dcd_ = lines.Dcd && !lineLost_ && !deviceGone_;
}

// Compares the device's running counts with those of the last call and reports a rise as one
// error: Frame going from 3 to 5 gives a single CE_FRAME. Returns the bytes waiting for input, or
// 0 once the device is gone.
int32_t TSerialPort::CheckCommErrors() {
    if (deviceGone_) return 0;
    plat::LineErrorCounts counts;
    if (device_->GetErrorCounts(counts)) {
        uint32_t mask = 0;
        {
            // Comparing and storing are one step, as several threads come here; otherwise one rise
            // could be reported twice.
            std::lock_guard guard(countsLock_);
            if (Delta(counts.Frame, lastCounts_.Frame)) mask |= CE_FRAME;
            if (Delta(counts.Overrun, lastCounts_.Overrun)) mask |= CE_OVERRUN;
            if (Delta(counts.Parity, lastCounts_.Parity)) mask |= CE_RXPARITY;
            if (Delta(counts.Break, lastCounts_.Break)) mask |= CE_BREAK;
            if (Delta(counts.BufferOverrun, lastCounts_.BufferOverrun)) mask |= CE_RXOVER;
            lastCounts_ = counts;
        }
        if (mask != 0)
            AddComError(std::make_unique<TComError>(mask, 0, static_cast<uint32_t>(device_->InputQueued()),
                                                    static_cast<uint32_t>(device_->OutputQueued())));
    }
    return device_->InputQueued();
}

int32_t TSerialPort::InQueueSize() {
    // An empty queue still gives 512, so that a read has room for what arrives next.
    return std::clamp(CheckCommErrors(), MinReadSize, InBufSize);
}

void TSerialPort::DeviceLost() {
    // Input, output and status threads may all notice the loss; the exchange lets the first one
    // report it.
    if (deviceGone_.exchange(true)) return;
    LoseLine(CE_IOE);
}

void TSerialPort::SetBPS(int32_t speed) {
    ReleaseDevice();
    RetryCall(Retry::AnyFailure, "TSerialPort.SetBPS SetCommState Error", [&] {
        // Taken inside the call, so it is free again while RetryCall checks line errors between
        // attempts.
        std::lock_guard guard(settingsLock_);
        return device_->SetSpeed(speed);
    });
    ReacquireDevice();
}

void TSerialPort::SetResultCarrier(bool up) {
    // Stored before the status is read, since ReadStatus takes DCD from it when the device has no
    // modem lines.
    resultCarrier_ = up;
    // A released device is read again when it comes back.
    if (Released()) return;
    std::lock_guard guard(statusLock_);
    ReadStatus();
    UpdateLamps();
}

void TSerialPort::SetDTR(int state) {
    std::lock_guard guard(statusLock_);
    if (state == dtr_) return;
    RetryCall(Retry::Interrupted, "TSerialPort.SetLine EscapeCommFunction Error",
              [&] { return device_->SetDtr(state != 0); });
    dtr_ = state;
    UpdateLamps();
}

TKeptSerialLine TSerialPort::KeepLineAtClose() {
    TKeptSerialLine kept;
    RetryCall(Retry::AnyFailure, "TSerialPort.SetCommState Error", [&] {
        std::lock_guard guard(settingsLock_);
        // Read before it is switched off; the next port on this line gets it as kept and restores
        // it.
        kept.HangUpOnClose = device_->HangsUpOnClose();
        return device_->SetHangUpOnClose(false);
    });
    return kept;
}

void TSerialPort::StopDevice() {
    // Terminated before the wake-ups, so the thread sees it when it returns. It may be in either
    // wait: wakeEvent_ ends the timed one and the channel's, Interrupt the one on the modem lines.
    status_->Terminated = true;
    SetEvt(wakeEvent_);
    lineWaiter_.Interrupt();
    status_->WaitFor();
    status_.reset();
}

void TSerialPort::CloseDevice() {
    // Cleared before the descriptor is closed, as the system may give the same number to another
    // file.
    handle_ = -1;
    device_.reset();
}

void TSerialPort::Purge(uint32_t flags) {
    device_->Flush((flags & 2) != 0, (flags & 1) != 0);
}

void TSerialPort::RestoreTimeouts() {
    RetryCall(Retry::AnyFailure, "TSerialPort.SetTimeouts SetCommTimeouts Error", [&] {
        std::lock_guard guard(settingsLock_);
        return device_->RestoreOpenSettings();
    });
}

void TSerialPort::SetWorkTimeouts() {
    RetryCall(Retry::AnyFailure, "TSerialPort.SetTimeouts SetCommTimeouts Error", [&] {
        std::lock_guard guard(settingsLock_);
        return device_->RestoreWorkSettings();
    });
}

void TSerialPort::ReleaseDevice() {
    ParkWorkers(true);
    RestoreTimeouts();
}

void TSerialPort::ReacquireDevice() {
    {
        std::lock_guard guard(statusLock_);
        ReadStatus();
        UpdateLamps();
        // The session's carrier is taken anew, since the line may have changed while the device
        // was released.
        carrier_ = dcd_.load();
    }
    ResumeWorkers(true);
}

bool SetCommParams(plat::SerialDevice& device, int32_t speed, int dataBits, int parity, int stopBits,
                   bool ctsRts, bool xonXoff) {
    return device.Apply(plat::SerialLineSettings{speed, dataBits, parity, stopBits, ctsRts, xonXoff});
}

namespace {

std::string RegistryText(const std::string& name) {
    THklmKey key = OpenHklmKey(RegSwitchesKey);
    // A key that cannot be opened reads as an empty value, which the callers take as not
    // configured.
    if (key == InvalidHklmKey) return std::string();
    std::string text = RegReadStr(key, name);
    CloseHklmKey(key);
    return text;
}

} // namespace

std::string SerialDevicePath(int32_t portNumber) {
    std::string path = RegistryText(Format("COM%d", portNumber));
    // Without a configured path COM1 becomes /dev/ttyS0, as the device names count from 0.
    return path.empty() ? Format("/dev/ttyS%d", portNumber - 1) : path;
}

std::string SerialModemLinesPath(int32_t portNumber) {
    return RegistryText(Format("COM%dLines", portNumber));
}

std::unique_ptr<TSerialPort> OpenSerialPort(const std::string& path, const plat::SerialLineSettings& settings,
                                            bool ignoreCarrier, std::string& error,
                                            const std::string& lockDir, const std::string& modemLinesPath,
                                            const std::optional<TKeptSerialLine>& kept) {
    std::optional<plat::SerialDevice> device = plat::SerialDevice::Open(path, lockDir, error);
    if (!device) return nullptr;
    if (!modemLinesPath.empty()) {
        std::optional<plat::ModemLineChannel> lines = plat::ModemLineChannel::Connect(modemLinesPath, error);
        if (!lines) return nullptr;
        // Attached before the port is built, because its constructor already reads the modem
        // lines.
        device->UseModemLines(std::move(*lines));
    }
    if (!SetCommParams(*device, settings.Speed, settings.DataBits, settings.Parity, settings.StopBits,
                       settings.CtsRts, settings.XonXoff)) {
        error = Format("Cannot set the line of %s: %s", path, plat::SystemErrorText(ErrorCode(errno)));
        return nullptr;
    }
    auto port = std::make_unique<TSerialPort>(std::move(*device), ignoreCarrier, kept);
    port->SetSpeed(settings.Speed);
    return port;
}
