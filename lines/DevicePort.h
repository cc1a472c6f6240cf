#pragma once
// The body shared by the real devices: buffers on both sides and two worker threads ("Interface
// Input", "Interface Output") that move bytes between the device and the buffers, so that the
// session thread never waits on the device.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "lines/Port.h"

class TDevicePort;

class TInThread : public T_Thread {
public:
    explicit TInThread(TDevicePort& port) : T_Thread("Interface Input"), Port(port) {}

    int32_t Bytes = 0;
    bool Pending = false;
    TDevicePort& Port;

protected:
    void InvokeExec() override;
    // Reads at most size bytes from the device; 0 when there was nothing (or it was woken).
    virtual int32_t Read(uint8_t* buffer, int32_t size) = 0;

private:
    void HandOver();
};

class TOutThread : public T_Thread {
public:
    explicit TOutThread(TDevicePort& port) : T_Thread("Interface Output"), Port(port) {}

    bool Pending = false;
    TDevicePort& Port;
    int32_t Chunk = 0;

protected:
    void InvokeExec() override;
    // Writes what the device takes of the block; 0 when woken before it took anything.
    virtual int32_t Write(const uint8_t* buffer, int32_t size) = 0;

private:
    // False when nothing was taken: the buffer is empty or a batch is being written into it.
    bool TakeChunk();
    bool takeAtOnce_ = false;
};

class TDevicePort : public TPort {
public:
    static constexpr int32_t PortOutBufSize = 32768;
    // Several BinkP frames of 4 KiB each: the session thread is woken once for all of them.
    static constexpr int32_t InBufSize = 32768;
    static constexpr int32_t PutCharBufSize = 2048;
    // How long the lamps stay lit after the last byte: 5 ticks, 250 ms.
    static constexpr uint32_t LampTicks = 5;

    ~TDevicePort() override;
    TDevicePort(const TDevicePort&) = delete;
    TDevicePort& operator=(const TDevicePort&) = delete;

    void SetCarrier(bool value) override;
    bool Carrier() override { return carrier_; }
    void SetRemoteAddr(const std::string& value) override { remoteAddr_ = value; }
    void SetPortNumber(int32_t value) override { portNumber_ = value; }
    void SetPortIndex(int32_t value) override { portIndex_ = value; }
    void SetSpeed(int32_t value) override { speed_ = value; }
    std::string RemoteAddr() override { return remoteAddr_; }
    int32_t PortNumber() override { return portNumber_; }
    int32_t PortIndex() override { return portIndex_; }
    int32_t Speed() override { return speed_; }
    // Under the locks the status reading and AddComError take, since those threads run already.
    void SetCarrierEvent(const THandle* event) override {
        std::lock_guard guard(statusLock_);
        carrierEvent_ = event;
    }
    void SetErrorEvent(const THandle* event) override {
        std::lock_guard guard(errorLock_);
        errorEvent_ = event;
    }
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override { errorLock_.lock(); }
    void UnlockComErrors() override { errorLock_.unlock(); }
    uint32_t Lamps() override { return lamps_; }
    int Handle() override { return handle_; }
    const THandle& InputEvent() override { return inputEvent_; }
    const THandle& OutEmptyEvent() override { return outEmptyEvent_; }
    int32_t OutUsed() override { return outCount_; }
    bool OutputSent() override;
    int32_t Write(const void* buffer, int32_t count) override;
    bool CharReady() override;
    void Flush() override;
    void PutChar(uint8_t b) override;
    bool GetChar(uint8_t& b) override;
    int32_t GetBlock(uint8_t* buffer, int32_t count) override;
    void BeginOutputBatch() override;
    void EndOutputBatch() override;
    bool DCD() override { return dcd_; }
    TStringColl* LogMessages() override { return nullptr; }

    virtual void StopDevice() = 0;
    virtual void CloseDevice() = 0;
    virtual void Purge(uint32_t flags) = 0;
    virtual void RestoreTimeouts() = 0;
    virtual void SetWorkTimeouts() = 0;
    // The size of the next read.
    virtual int32_t InQueueSize() = 0;
    // Lends the device to another user (a door): returns once no worker thread touches it.
    virtual void ReleaseDevice() = 0;
    // Takes it back: returns once the worker threads run again.
    virtual void ReacquireDevice() = 0;

    // Bytes that GetChar returns before any device input.
    void PushHold(std::string_view text);
    // Accepted and ignored: the callers rely on nothing being purged.
    void PurgePort(uint32_t) {}
    void AddComError(std::unique_ptr<TComError> error);
    // The line is lost for the session (device gone, output overflow): DCD drops and stays down
    // until the session takes note by clearing its carrier flag.
    void LoseLine(uint32_t errorMask);
    // Status lock held by the caller.
    void UpdateLamps();

    // Lamp timers, read and cleared by "Lamps Fader" under the status lock.
    void LockStatus() { statusLock_.lock(); }
    void UnlockStatus() { statusLock_.unlock(); }
    uint32_t LampTimeLeftMs();
    void FadeExpiredLamps();

    bool Released() const { return released_; }

protected:
    TDevicePort();
    // Called by the subclass once its device is set up: the port owns the threads from now on.
    void AttachThreads(std::unique_ptr<TInThread> input, std::unique_ptr<TOutThread> output);
    void StartThreads();
    // The first thing every concrete port's destructor does: stops the threads and closes the
    // device while the subclass still exists.
    void ShutdownPort();

    // The worker threads park here while the device is released; false when the port closes.
    bool Park(const THandle& parkedEvent);
    void LightLamp(bool rx);
    // Serial ports space their reads and writes by a tick.
    virtual bool SpacesIo() const { return false; }
    // The most the output thread takes at once: a line's worth on a serial port; a socket takes
    // what waits, in one write.
    virtual int32_t OutChunkLimit() const { return SerialOutChunk; }
    // What the device takes of the block without a wait, written by the session thread while the
    // output thread has nothing on its way; 0 for devices that leave all writing to that thread.
    virtual int32_t SendAtOnce(const uint8_t*, int32_t) { return 0; }
    static constexpr int32_t SerialOutChunk = 1024;
    void SpaceIo(TickTimer& timer);

    void ParkWorkers(bool withStatus);
    // Ends the waits of the port's own threads that the wake event does not reach (a status
    // thread waiting in the kernel for a line change); called once the flags they look at are set.
    virtual void WakeOwnWaits() {}
    void ResumeWorkers(bool withStatus);

    std::string remoteAddr_;
    std::string holdText_;
    int32_t portNumber_ = 0;
    int32_t portIndex_ = 0;
    int32_t speed_ = 0;
    std::atomic<int32_t> outCount_{0};
    int32_t chunkCount_ = 0;
    // Moved by the session thread, looked at by the input thread.
    std::atomic<int32_t> readPos_{0};
    std::atomic<int32_t> frontLen_{0};
    int32_t queueLen_ = 0;
    // The input thread waits for the queue to be taken (under the input lock): only then does a
    // refill set the queue-empty event, which is otherwise two system calls at every hand-over.
    bool inputWaitsForRoom_ = false;
    int32_t holdPos_ = 0;
    int32_t holdLen_ = 0;
    std::atomic<uint32_t> lamps_{0};
    int32_t putCharCount_ = 0;
    // Output batches open and whether one of them owes the output thread its wake; under the
    // output lock.
    int32_t outBatchDepth_ = 0;
    bool outWakeDeferred_ = false;

    THandle queueEmptyEvent_;
    THandle outDataEvent_;
    THandle inParkedEvent_;
    THandle outParkedEvent_;
    THandle statusParkedEvent_;
    THandle deviceAvailableEvent_;
    // Set while the device is released or the port closes: ends every wait on the device.
    THandle wakeEvent_;
    // Set once when the port closes: ends a parked wait.
    THandle stopEvent_;

    TickTimer readSpacing_;
    TickTimer writeSpacing_;
    TickTimer rxLampTimer_;
    TickTimer txLampTimer_;

    // The session thread reads the front buffer while the input thread fills the queue from its
    // staging buffer, which a socket's read fills with what has come, up to a whole queue (a fast
    // link hands the session thread few large blocks rather than many small ones). Whole buffers
    // change places instead of being copied: the staging one with an empty queue, the queue with
    // a front that has been read.
    uint8_t inBuffers_[3][InBufSize] = {};
    uint8_t* front_ = inBuffers_[0];
    uint8_t* queue_ = inBuffers_[1];
    uint8_t* inStaging_ = inBuffers_[2];
    // The output buffer, and the chunk the output thread writes; a chunk of the whole buffer
    // changes places with the empty staging buffer.
    uint8_t outBuffers_[2][PortOutBufSize] = {};
    uint8_t* outBuf_ = outBuffers_[0];
    uint8_t* outStaging_ = outBuffers_[1];
    uint8_t putCharBuf_[PutCharBufSize] = {};

    std::unique_ptr<TInThread> inThread_;
    std::unique_ptr<TOutThread> outThread_;

    std::recursive_mutex inputLock_;
    std::recursive_mutex outputLock_;

    std::atomic<bool> carrier_{false};
    bool holdActive_ = false;
    bool inputPurge_ = false;
    bool ring_ = false;
    bool cts_ = false;
    bool dsr_ = false;
    int dtr_ = 0;
    bool txLamp_ = false;
    bool rxLamp_ = false;
    std::atomic<bool> dcd_{false};
    // Set by LoseLine; the status reading keeps DCD down while it is set.
    std::atomic<bool> lineLost_{false};

    std::recursive_mutex statusLock_;
    std::recursive_mutex errorLock_;
    TColl errors_;

    int handle_ = -1;
    const THandle* carrierEvent_ = nullptr;
    const THandle* errorEvent_ = nullptr;
    THandle inputEvent_;
    THandle outEmptyEvent_;
    std::atomic<bool> released_{false};

private:
    friend class TInThread;
    friend class TOutThread;

    void Refill();
    // Under the output lock, for bytes that the output thread has not been told of: sends them at
    // once where it can; true when the thread must be woken for the rest.
    bool HandOutLocked();
    bool shutDown_ = false;
};
