#pragma once
// A line in memory for the protocol fuzz targets: the input is what the test puts in, the output
// is counted and dropped, the carrier stays up and the output is always drained.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Events.h"
#include "lines/Port.h"

class TMemoryPort final : public TPort {
public:
    TMemoryPort() : input_(CreateEvt(false)), outEmpty_(CreateEvt(true)) {}

    void Feed(const uint8_t* data, size_t size) {
        in_.insert(in_.end(), data, data + size);
        SetEvt(input_);
    }
    [[nodiscard]] uint64_t BytesOut() const { return out_; }

    void SetCarrier(bool value) override { carrier_ = value; }
    bool Carrier() override { return carrier_; }
    void SetRemoteAddr(const std::string&) override {}
    void SetPortNumber(int32_t) override {}
    void SetPortIndex(int32_t) override {}
    void SetSpeed(int32_t) override {}
    std::string RemoteAddr() override { return {}; }
    int32_t PortNumber() override { return 0; }
    int32_t PortIndex() override { return 0; }
    int32_t Speed() override { return 115200; }
    void SetCarrierEvent(const THandle*) override {}
    void SetErrorEvent(const THandle*) override {}
    TColl* ComErrors() override { return &errors_; }
    void LockComErrors() override {}
    void UnlockComErrors() override {}
    uint32_t Lamps() override { return LampDCD; }
    int Handle() override { return -1; }
    const THandle& InputEvent() override { return input_; }
    const THandle& OutEmptyEvent() override { return outEmpty_; }
    int32_t OutUsed() override { return 0; }
    int32_t Write(const void*, int32_t count) override {
        out_ += static_cast<uint64_t>(count > 0 ? count : 0);
        return count;
    }
    bool CharReady() override { return read_ < in_.size(); }
    void Flush() override {}
    void PutChar(uint8_t) override { ++out_; }
    bool GetChar(uint8_t& b) override {
        if (read_ >= in_.size()) {
            ResetEvt(input_);
            return false;
        }
        b = in_[read_++];
        return true;
    }
    bool DCD() override { return true; }
    TStringColl* LogMessages() override { return nullptr; }

private:
    THandle input_;
    THandle outEmpty_;
    TColl errors_;
    std::vector<uint8_t> in_;
    size_t read_ = 0;
    uint64_t out_ = 0;
    bool carrier_ = true;
};
