#pragma once
// The line as every session sees it: a byte pipe with a carrier flag, modem-status lamps, events
// that other threads wait on and a list of line errors. Serial ports, sockets and the link layer
// all stand behind this one interface.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/xBase.h"
#include "core/coll/xColl.h"

// Lamp bits; DTR is not a lamp.
constexpr uint32_t LampCTS = 0x10;
constexpr uint32_t LampDSR = 0x20;
constexpr uint32_t LampRING = 0x40;
constexpr uint32_t LampDCD = 0x80;
constexpr uint32_t LampTX = 0x100;
constexpr uint32_t LampRX = 0x200;

// The line-error bits of a TComError mask.
constexpr uint32_t CE_RXOVER = 0x1;
constexpr uint32_t CE_OVERRUN = 0x2;
constexpr uint32_t CE_RXPARITY = 0x4;
constexpr uint32_t CE_FRAME = 0x8;
constexpr uint32_t CE_BREAK = 0x10;
constexpr uint32_t CE_TXFULL = 0x100;
constexpr uint32_t CE_PTO = 0x200;
constexpr uint32_t CE_IOE = 0x400;
constexpr uint32_t CE_DNS = 0x800;
constexpr uint32_t CE_OOP = 0x1000;
constexpr uint32_t CE_MODE = 0x8000;

struct TComErrorName {
    uint32_t Mask;
    const char* Name;
};

// In the order the line log names them.
constexpr std::array<TComErrorName, 11> ComErrorNames = {{
    {CE_BREAK, "CE_BREAK"},
    {CE_DNS, "CE_DNS"},
    {CE_FRAME, "CE_FRAME"},
    {CE_IOE, "CE_IOE"},
    {CE_MODE, "CE_MODE"},
    {CE_OOP, "CE_OOP"},
    {CE_OVERRUN, "CE_OVERRUN"},
    {CE_PTO, "CE_PTO"},
    {CE_RXOVER, "CE_RXOVER"},
    {CE_RXPARITY, "CE_RXPARITY"},
    {CE_TXFULL, "CE_TXFULL"},
}};

// One line error. Socket ports put a socket error code in Errors.
class TComError : public TObject {
public:
    TComError(uint32_t errors, uint32_t flags, uint32_t inQue, uint32_t outQue)
        : Errors(errors), Flags(flags), InQue(inQue), OutQue(outQue) {}

    uint32_t Errors;
    uint32_t Flags;
    uint32_t InQue;
    uint32_t OutQue;
};

class TPort : public TObject {
public:
    // The session's carrier flag, which the session logic tests (not the live DCD).
    virtual void SetCarrier(bool value) = 0;
    virtual bool Carrier() = 0;
    virtual void SetRemoteAddr(const std::string& value) = 0;
    // The COM number (1-based) or the TCP port.
    virtual void SetPortNumber(int32_t value) = 0;
    // The COM index (0-based) or the TCP port.
    virtual void SetPortIndex(int32_t value) = 0;
    virtual void SetSpeed(int32_t value) = 0;
    virtual std::string RemoteAddr() = 0;
    virtual int32_t PortNumber() = 0;
    virtual int32_t PortIndex() = 0;
    virtual int32_t Speed() = 0;
    // Set whenever DCD changes; nil for none. The event stays the caller's and must outlive the
    // setting.
    virtual void SetCarrierEvent(const THandle* event) = 0;
    // Set whenever a TComError is added; nil for none, owned as the carrier event.
    virtual void SetErrorEvent(const THandle* event) = 0;
    // Read only between LockComErrors and UnlockComErrors.
    virtual TColl* ComErrors() = 0;
    virtual void LockComErrors() = 0;
    virtual void UnlockComErrors() = 0;
    virtual uint32_t Lamps() = 0;
    // The device descriptor (serial device or socket).
    virtual int Handle() = 0;
    // Manual reset, set while input may be waiting.
    virtual const THandle& InputEvent() = 0;
    // Manual reset, set once the output buffer has been emptied.
    virtual const THandle& OutEmptyEvent() = 0;
    virtual int32_t OutUsed() = 0;
    // True once everything written has gone to the device: OutUsed counts only what waits in the
    // buffer, not the block an output thread is still writing.
    virtual bool OutputSent() { return OutUsed() == 0; }
    // Appends a block to the output buffer; returns count, or 0 when it did not fit.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    virtual bool CharReady() = 0;
    // Moves the put-char buffer into the output buffer.
    virtual void Flush() = 0;
    virtual void PutChar(uint8_t b) = 0;
    virtual bool GetChar(uint8_t& b) = 0;
    // Takes up to count bytes that have arrived, as GetChar would give them; the count taken.
    // Ports with a buffer copy at once where a protocol reads long frames.
    virtual int32_t GetBlock(uint8_t* buffer, int32_t count);
    // Writes between the two reach the device's output thread together: it is woken once, at
    // the end, instead of at every write. Nested batches end with the outermost. Ports without
    // an output thread ignore them.
    virtual void BeginOutputBatch() {}
    virtual void EndOutputBatch() {}
    // The live carrier-detect state of the device.
    virtual bool DCD() = 0;
    // Link-layer lines waiting for the line log; nil for device ports.
    virtual TStringColl* LogMessages() = 0;
};

// One output batch for the life of the object.
class TOutputBatch {
public:
    explicit TOutputBatch(TPort& port) : port_(port) { port_.BeginOutputBatch(); }
    ~TOutputBatch() { port_.EndOutputBatch(); }
    TOutputBatch(const TOutputBatch&) = delete;
    TOutputBatch& operator=(const TOutputBatch&) = delete;

private:
    TPort& port_;
};

void PutString(TPort& port, std::string_view text);
