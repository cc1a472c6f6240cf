#pragma once
// The Niagara link layer: slid between a BinkP session and its serial device port, it cuts the
// byte stream into numbered, CRC-protected blocks, acknowledges the peer's blocks, resends lost or
// damaged ones and keeps the line alive, so that the session sees an error-free pipe. Input and
// output move only when Write or Flush runs the pump; the line thread flushes the port at least
// every 25 ms while the layer is in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/coll/xColl.h"
#include "core/threads/Ticks.h"
#include "lines/DevicePort.h"
#include "lines/MapPort.h"
#include "lines/NiagaraInput.h"
#include "lines/NiagaraParser.h"
#include "lines/NiagaraWire.h"

constexpr int32_t cNiagaraOutQueueSize = 32768;

class TNiagaraPort : public TMapPort {
public:
    // At most this many blocks are unacknowledged.
    static constexpr size_t MaxOutBlocks = 30;
    static constexpr size_t OutSlots = 31;
    // Blocks are written only while the device holds less than this, so that the acknowledgements
    // of the other direction are never stuck behind a long output queue.
    static constexpr int32_t DeviceOutLimit = 1024;
    static constexpr int32_t KeepAliveOutLimit = 512;
    // An idle line gets a block this often, and the oldest unacknowledged block is resent after it.
    static constexpr uint32_t ResendTicks = 20;
    // Four equal acks in a row, with our output drained and the oldest block out for a resend
    // period, mean that the peer is missing it.
    static constexpr int IdenticalAcksForResend = 3;
    static constexpr size_t BlocksResentOnIdenticalAcks = 3;
    // An acknowledgement that no block of ours carries goes alone at the flush that makes this
    // many since it fell due: about 100 ms at the line thread's pace.
    static constexpr int AckWaitFlushes = 5;

    TNiagaraPort(std::unique_ptr<TDevicePort> device, bool caller);

    // Blocks not yet written count 256, blocks written and not yet acknowledged 1, and the bytes
    // of the byte queue 1 each.
    int32_t OutUsed() override;
    // 0 when the bytes do not fit beside those already queued: a line error of the session.
    int32_t Write(const void* buffer, int32_t count) override;
    bool CharReady() override;
    void Flush() override;
    void PutChar(uint8_t b) override;
    bool GetChar(uint8_t& b) override;
    TStringColl* LogMessages() override { return &log_; }

    bool BlockReceived() const { return blockReceived_; }
    uint8_t ExpectedInput() const { return input_.Expected(); }
    size_t QueuedBlocks() const { return outCount_; }
    size_t QueuedBytes() const { return outQueueLen_; }
    bool LineLost() const { return lineLost_; }

private:
    struct TOutSlot {
        bool InUse = false;
        bool Sent = false;
        uint8_t Length = 0;
        uint8_t Seq = 0;
        // When the block was last written, in ticks.
        uint32_t SentTick = 0;
        std::array<uint8_t, NiagaraMaxData> Data{};
    };

    // Write runs it with flushing false, Flush with true.
    void Pump(bool flushing);
    void ReadInput();
    void MakeBlocks(bool flushing);
    bool WriteOutput(bool flushing);
    void WriteBlock(uint8_t seq, const uint8_t* data, size_t length);
    // The sequence of the oldest queued block; with none queued, of the next one to be made.
    uint8_t OldestOutSeq() const;
    void ProcessAck(uint8_t ack);
    void RemoveOutBlock(size_t index);
    bool ResendDue() const;
    void LoseLine(const std::string& why);

    TDevicePort& device_;
    bool caller_;
    TStringColl log_;
    TNiagaraParser parser_;
    TNiagaraInput input_;

    uint8_t lastAck_ = 0;
    uint8_t prevAck_ = 0;
    // The expected input sequence that the last block we wrote carried.
    uint8_t lastCarried_ = 0;
    uint8_t lastOutSeq_ = 0;
    size_t outCount_ = 0;
    size_t nextToSend_ = 0;
    int identicalAcks_ = 0;
    TickTimer resendTimer_;
    bool blockReceived_ = false;
    bool resendRequest_ = false;
    bool lastAckMovedNothing_ = false;
    // Flushes that found our acknowledgement due and no block to carry it.
    int ackWaitFlushes_ = 0;
    bool lineLost_ = false;
    uint8_t inXor_;
    uint8_t outXor_;

    // Slot indexes of the queued blocks, oldest first.
    std::array<uint8_t, MaxOutBlocks> outList_{};
    std::array<TOutSlot, OutSlots> outSlots_{};
    std::array<uint8_t, cNiagaraOutQueueSize> outQueue_{};
    size_t outQueueLen_ = 0;
    std::string wire_;
};

// The layer over a device port, for the side that called (true) or answered.
std::unique_ptr<TNiagaraPort> CreateNiagaraPort(std::unique_ptr<TDevicePort> device, bool caller);
// Puts the device port back in place of the layer over it and frees the layer.
void FreeNiagaraPort(std::unique_ptr<TPort>& port);
