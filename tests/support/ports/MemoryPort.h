#pragma once
// A port without threads or a device, for driving a protocol step by step: the test (or a fuzz
// target) feeds the bytes the remote sends and reads back what the protocol wrote. Input given
// at construction is held back and let through piece by piece, so that a stream arrives in
// pieces. Output never waits; OutUsed is what a test says the line still holds.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/Events.h"
#include "core/coll/xColl.h"
#include "lines/Port.h"

class TMemoryPort final : public TPort {
public:
    TMemoryPort() = default;
    // Input that arrives only as far as Release lets it through.
    explicit TMemoryPort(std::string_view held) : inputText_(held), held_(true) {}

    void Feed(std::string_view bytes) { inputText_.append(bytes); }
    // Lets count more of the held input arrive; false when all of it had arrived.
    bool Release(size_t count) {
        if (released_ >= inputText_.size()) return false;
        released_ = std::min(inputText_.size(), released_ + count);
        return true;
    }
    // Everything written since the last call.
    std::string TakeOutput() { return std::exchange(output_, {}); }
    [[nodiscard]] size_t Unread() const { return inputText_.size() - readAt_; }
    [[nodiscard]] size_t Read() const { return readAt_; }
    // The whole input, for a hook that changes the bytes still to come.
    [[nodiscard]] std::span<uint8_t> Input() {
        return {reinterpret_cast<uint8_t*>(inputText_.data()), inputText_.size()};
    }
    // Called with the offset of each byte before it is handed out, so that a target can change
    // the bytes still to come the moment the reader's state calls for it; once it gives false it
    // is called no more.
    std::function<bool(size_t)> BeforeGet;
    // Called each time the protocol looks for input, so that input can arrive at an exact moment
    // of a step.
    std::function<void()> BeforeReadyCheck;
    // False drops the output as it is written: a fuzz run never looks at it.
    bool KeepOutput = true;
    bool LiveDcd = true;
    // Output the line is taken to hold still, so that a protocol waits for its drain.
    int32_t PendingOut = 0;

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
    void SetCarrierEvent(const THandle* event) override { carrierEvent_ = event; }
    void SetErrorEvent(const THandle* event) override { errorEvent_ = event; }
    // The live DCD changes, as a modem's carrier does: the carrier event fires.
    void SetLiveDcd(bool value) {
        LiveDcd = value;
        if (carrierEvent_) SetEvt(*carrierEvent_);
    }
    // A line error, as the driver reports one: the error event fires.
    void AddComError(uint32_t errors, uint32_t inQue = 0, uint32_t outQue = 0) {
        (void)errors_.Insert(std::make_unique<TComError>(errors, 0, inQue, outQue));
        if (errorEvent_) SetEvt(*errorEvent_);
    }
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override {}
    void UnlockComErrors() override {}
    uint32_t Lamps() override { return 0; }
    int Handle() override { return -1; }
    const THandle& InputEvent() override { return SetEvent(); }
    const THandle& OutEmptyEvent() override { return SetEvent(); }
    int32_t OutUsed() override { return PendingOut; }
    int32_t Write(const void* buffer, int32_t count) override {
        if (KeepOutput && count > 0)
            output_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    bool CharReady() override {
        if (BeforeReadyCheck) BeforeReadyCheck();
        return readAt_ < Arrived();
    }
    void Flush() override {}
    void PutChar(uint8_t b) override {
        if (KeepOutput) output_.push_back(static_cast<char>(b));
    }
    bool GetChar(uint8_t& b) override {
        if (readAt_ >= Arrived()) return false;
        if (BeforeGet && !BeforeGet(readAt_)) BeforeGet = nullptr;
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
    [[nodiscard]] size_t Arrived() const { return held_ ? released_ : inputText_.size(); }

    std::string inputText_;
    bool held_ = false;
    size_t released_ = 0;
    size_t readAt_ = 0;
    std::string output_;
    std::string remoteAddr_;
    int32_t speed_ = 115200;
    bool carrier_ = true;
    TColl errors_;
    const THandle* carrierEvent_ = nullptr;
    const THandle* errorEvent_ = nullptr;
};
