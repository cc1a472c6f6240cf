#pragma once
// A port without threads or a device, for driving a protocol step by step: the test (or a fuzz
// target) feeds the bytes the remote sends and reads back what the protocol wrote. Output never
// waits, so OutUsed is always 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Events.h"
#include "core/coll/xColl.h"
#include "lines/Port.h"

class TMemoryPort final : public TPort {
public:
    void Feed(std::string_view bytes) { inputText_.append(bytes); }
    // Everything written since the last call.
    std::string TakeOutput() { return std::exchange(output_, {}); }
    [[nodiscard]] size_t Unread() const { return inputText_.size() - readAt_; }
    bool LiveDcd = true;

    void SetCarrier(bool value) override { carrier_ = value; }
    bool Carrier() override { return carrier_; }
    void SetRemoteAddr(const std::string& value) override { remoteAddr_ = value; }
    void SetPortNumber(int32_t) override {}
    void SetPortIndex(int32_t) override {}
    void SetSpeed(int32_t value) override { speed_ = value; }
    std::string RemoteAddr() override { return remoteAddr_; }
    int32_t PortNumber() override { return 0; }
    int32_t PortIndex() override { return 0; }
    int32_t Speed() override { return speed_; }
    void SetCarrierEvent(const THandle*) override {}
    void SetErrorEvent(const THandle*) override {}
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override {}
    void UnlockComErrors() override {}
    uint32_t Lamps() override { return 0; }
    int Handle() override { return -1; }
    const THandle& InputEvent() override { return SetEvent(); }
    const THandle& OutEmptyEvent() override { return SetEvent(); }
    int32_t OutUsed() override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        if (count > 0) output_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    bool CharReady() override { return readAt_ < inputText_.size(); }
    void Flush() override {}
    void PutChar(uint8_t b) override { output_.push_back(static_cast<char>(b)); }
    bool GetChar(uint8_t& b) override {
        if (readAt_ >= inputText_.size()) return false;
        b = static_cast<uint8_t>(inputText_[readAt_++]);
        return true;
    }
    bool DCD() override { return LiveDcd; }
    TStringColl* LogMessages() override { return nullptr; }

private:
    // One event for every port, always set, so that a wait on it returns at once; a fuzz run
    // makes and closes no descriptor for it.
    static const THandle& SetEvent() {
        static const THandle event = CreateEvt(true);
        return event;
    }

    std::string inputText_;
    size_t readAt_ = 0;
    std::string output_;
    std::string remoteAddr_;
    int32_t speed_ = 115200;
    bool carrier_ = true;
    TColl errors_;
};
