#pragma once
// A port that forwards to an inner port, which it owns: the base of the link layer that slides
// in between a session and its device port. Reading and writing are the subclass's.

#include <memory>

#include "lines/Port.h"

class TMapPort : public TPort {
public:
    explicit TMapPort(std::unique_ptr<TPort> inner) : inner_(std::move(inner)) {}

    void SetCarrier(bool value) override { inner_->SetCarrier(value); }
    bool Carrier() override { return inner_->Carrier(); }
    void SetRemoteAddr(const std::string& value) override { inner_->SetRemoteAddr(value); }
    void SetPortNumber(int32_t value) override { inner_->SetPortNumber(value); }
    void SetPortIndex(int32_t value) override { inner_->SetPortIndex(value); }
    void SetSpeed(int32_t value) override { inner_->SetSpeed(value); }
    std::string RemoteAddr() override { return inner_->RemoteAddr(); }
    int32_t PortNumber() override { return inner_->PortNumber(); }
    int32_t PortIndex() override { return inner_->PortIndex(); }
    int32_t Speed() override { return inner_->Speed(); }
    void SetCarrierEvent(const THandle* event) override { inner_->SetCarrierEvent(event); }
    void SetErrorEvent(const THandle* event) override { inner_->SetErrorEvent(event); }
    TColl* ComErrors() override { return inner_->ComErrors(); }
    void LockComErrors() override { inner_->LockComErrors(); }
    void UnlockComErrors() override { inner_->UnlockComErrors(); }
    uint32_t Lamps() override { return inner_->Lamps(); }
    int Handle() override { return inner_->Handle(); }
    const THandle& InputEvent() override { return inner_->InputEvent(); }
    const THandle& OutEmptyEvent() override { return inner_->OutEmptyEvent(); }
    bool DCD() override { return inner_->DCD(); }

    TPort* Inner() const { return inner_.get(); }
    // Hands the inner port back, so that the wrapper can be freed without it.
    [[nodiscard]] std::unique_ptr<TPort> TakeInner() { return std::move(inner_); }

private:
    std::unique_ptr<TPort> inner_;
};
