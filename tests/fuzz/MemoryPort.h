#pragma once
// A port over memory for the fuzz targets of the protocols: input is handed out only as far as
// the target has released it, so that a stream arrives in pieces; output is counted and dropped.

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/Events.h"
#include "lines/Port.h"

class TMemoryPort final : public TPort {
public:
    TMemoryPort(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Lets count more bytes arrive; false when the input is used up.
    bool Release(size_t count) {
        if (available_ >= size_) return false;
        available_ = std::min(size_, available_ + count);
        return true;
    }
    [[nodiscard]] size_t Read() const { return read_; }
    // Called with the offset of each byte before it is handed out, so that a target can change
    // the bytes still to come the moment the reader's state calls for it; once it gives false it
    // is called no more.
    std::function<bool(size_t)> BeforeGet;
    [[nodiscard]] uint64_t Written() const { return written_; }

    void SetCarrier(bool value) override { carrier_ = value; }
    bool Carrier() override { return carrier_; }
    void SetRemoteAddr(const std::string&) override {}
    void SetPortNumber(int32_t) override {}
    void SetPortIndex(int32_t) override {}
    void SetSpeed(int32_t) override {}
    std::string RemoteAddr() override { return "127.0.0.1"; }
    int32_t PortNumber() override { return 24554; }
    int32_t PortIndex() override { return 24554; }
    int32_t Speed() override { return 0; }
    void SetCarrierEvent(const THandle*) override {}
    void SetErrorEvent(const THandle*) override {}
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override {}
    void UnlockComErrors() override {}
    uint32_t Lamps() override { return LampDCD; }
    int Handle() override { return -1; }
    const THandle& InputEvent() override { return SetEvent(); }
    const THandle& OutEmptyEvent() override { return SetEvent(); }
    int32_t OutUsed() override { return 0; }
    int32_t Write(const void*, int32_t count) override {
        written_ += static_cast<uint64_t>(count);
        return count;
    }
    bool CharReady() override { return read_ < available_; }
    void Flush() override {}
    void PutChar(uint8_t) override { ++written_; }
    bool GetChar(uint8_t& b) override {
        if (read_ >= available_) return false;
        if (BeforeGet && !BeforeGet(read_)) BeforeGet = nullptr;
        b = data_[read_++];
        return true;
    }
    bool DCD() override { return true; }
    TStringColl* LogMessages() override { return nullptr; }

private:
    // One event for every port, always set, so that a wait on it returns at once; a run makes
    // and closes no descriptor for it.
    static const THandle& SetEvent() {
        static const THandle event = CreateEvt(true);
        return event;
    }

    const uint8_t* data_;
    size_t size_;
    size_t available_ = 0;
    size_t read_ = 0;
    uint64_t written_ = 0;
    bool carrier_ = true;
    TColl errors_;
};
