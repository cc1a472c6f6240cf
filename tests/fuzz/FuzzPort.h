#pragma once
// A port in memory for the targets that drive a protocol reader: what the fuzzer gives is the
// line's input, handed out as far as it has been fed; what the reader sends is kept. No device,
// no socket.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/coll/StringColl.h"
#include "lines/Port.h"

class TFuzzPort : public TPort {
public:
    // Makes more of the input readable.
    void Feed(std::string_view bytes) { input_.append(bytes); }
    [[nodiscard]] size_t Unread() const { return input_.size() - read_; }

    std::string Output;

    void SetCarrier(bool value) override { carrier_ = value; }
    bool Carrier() override { return carrier_; }
    void SetRemoteAddr(const std::string& value) override { remote_ = value; }
    void SetPortNumber(int32_t value) override { number_ = value; }
    void SetPortIndex(int32_t value) override { index_ = value; }
    void SetSpeed(int32_t value) override { speed_ = value; }
    std::string RemoteAddr() override { return remote_; }
    int32_t PortNumber() override { return number_; }
    int32_t PortIndex() override { return index_; }
    int32_t Speed() override { return speed_; }
    void SetCarrierEvent(const THandle*) override {}
    void SetErrorEvent(const THandle*) override {}
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override {}
    void UnlockComErrors() override {}
    uint32_t Lamps() override { return carrier_ ? LampDCD : 0; }
    int Handle() override { return -1; }
    const THandle& InputEvent() override { return noEvent_; }
    const THandle& OutEmptyEvent() override { return noEvent_; }
    int32_t OutUsed() override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        Output.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    bool CharReady() override { return Unread() > 0; }
    void Flush() override {}
    void PutChar(uint8_t b) override { Output.push_back(static_cast<char>(b)); }
    bool GetChar(uint8_t& b) override {
        if (Unread() == 0) return false;
        b = static_cast<uint8_t>(input_[read_++]);
        return true;
    }
    bool DCD() override { return carrier_; }
    TStringColl* LogMessages() override { return nullptr; }

private:
    std::string input_;
    size_t read_ = 0;
    bool carrier_ = true;
    std::string remote_;
    int32_t number_ = 0;
    int32_t index_ = 0;
    int32_t speed_ = 0;
    TColl errors_;
    THandle noEvent_;
};
