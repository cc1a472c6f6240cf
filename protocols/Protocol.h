#pragma once
// The transfer-protocol bases. The line thread starts a protocol with four callbacks that tie it
// to the session's file lists and calls NextStep whenever input arrives, the output drains or the
// protocol's timer runs out. A protocol never opens or names a file: the callbacks hand it open
// streams and take them back.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"
#include "lines/Port.h"
#include "protocols/Batch.h"
#include "protocols/ProtocolEvents.h"
#include "protocols/ProtocolNames.h"

enum class TAcceptAnswer : uint8_t { Accept = 0, Refuse = 1, Delay = 2, Disconnect = 4 };
enum class TReceiveDisposition : uint8_t {
    Complete = 0,
    Refused = 1,
    Skipped = 2,
    WriteError = 3,
    Unfinished = 4
};
enum class TSendDisposition : uint8_t { Sent = 0, Refused = 1, Later = 2, ReadError = 3, Aborted = 4 };

// WaitTime when no timer is installed.
constexpr uint32_t WaitUnlimited = 0xFFFFFFFF;

class TBaseProtocol;
using TAcceptFileFn = std::function<TAcceptAnswer(TBaseProtocol&)>;
using TFinishReceiveFn = std::function<void(TBaseProtocol&, TReceiveDisposition)>;
using TGetNextFileFn = std::function<void(TBaseProtocol&)>;
using TFinishSendFn = std::function<void(TBaseProtocol&, TSendDisposition)>;

class TBaseProtocol : public TObject {
public:
    explicit TBaseProtocol(TPort& port) : Port(port) {}
    // Frees the streams of both batches, then the batches.
    ~TBaseProtocol() override;
    TBaseProtocol(const TBaseProtocol&) = delete;
    TBaseProtocol& operator=(const TBaseProtocol&) = delete;

    TPort& Port;
    TAcceptFileFn FAcceptFile;
    TGetNextFileFn FGetNextFile;
    TFinishReceiveFn FFinishReceive;
    TFinishSendFn FFinishSend;
    // Cleared before FFinishReceive hears of a complete file; the callback sets it when it could
    // not keep the file (no name left for it, a failed rename), so that the protocol does not
    // tell the sender to forget a file that was never stored.
    bool ReceivedFileNotKept = false;
    // The event atom "Accept CRAM Disabled" is active for the session.
    bool CramDisabled = false;
    // No password goes out or is taken in clear with this remote (a protocol with a challenge
    // reads it): without a challenge from it the caller ends the session, and the answerer
    // refuses a plain password. The answering side learns it from the remote's addresses.
    bool CramRequired = false;
    // While set the line thread also wakes the protocol when the port's output has drained.
    bool WantsDrain = false;
    uint32_t ErrorCount = 0;
    TProtocolResult Result = TProtocolResult::Ok;
    // Set by the engine; BinkP sends them as M_NUL lines.
    std::vector<std::string> StationLines;
    // Bits per second, set before Start.
    uint32_t LineSpeed = 0;
    uint32_t PassCount = 0;
    uint32_t ProtocolTimeout = 0;
    // Operator commands, read at the next step.
    std::atomic<bool> RefuseRequest{false};
    std::atomic<bool> SkipRequest{false};
    std::atomic<bool> AbortRequest{false};
    // This side called.
    bool Originator = false;
    // Argument and answer of the event callback.
    std::string EventText;
    std::unique_ptr<TBatch> TxBatch;
    std::unique_ptr<TBatch> RxBatch;
    TProtocolId Id = TProtocolId::Error;
    TProtocolEvents* LogFile = nullptr;

    virtual void ReleaseBatches();
    // Abort: the protocol's cancel sequence, status "cancelled here".
    virtual void Cancel() = 0;
    // Milliseconds until the earliest timer of the protocol runs out, WaitUnlimited for none.
    [[nodiscard]] virtual uint32_t WaitTime() = 0;
    virtual void Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
                       TFinishSendFn finishSend) = 0;
    virtual void GetStateText(std::string& text) = 0;
    // Announces the traffic; only BinkP has it.
    virtual void ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) = 0;
    [[nodiscard]] virtual bool IsBiDir() = 0;
    // Runs until the protocol must wait; true when it has finished.
    virtual bool NextStep() = 0;

    [[nodiscard]] bool NoTxFile() const { return !TxBatch || !TxBatch->Stream; }
    [[nodiscard]] bool NoRxFile() const { return !RxBatch || !RxBatch->Stream; }
    void ProtocolName(std::string& text) const { text = ProtocolIdName(Id); }
    [[nodiscard]] std::string_view Name() const { return ProtocolIdName(Id); }

protected:
    // Calls the event callback, if any, with text as the event text; returns the answer.
    std::string Ask(TProtocolEvent event, std::string text = {});
};

// One direction per pass: the session runs two.
class TOneWayProtocol : public TBaseProtocol {
public:
    enum class TStatus : uint8_t {
        Fine = 0,
        Skipped = 5,
        TimedOut = 8,
        BlockCheckError = 9,
        BlockTooLong = 10,
        CancelledByRemote = 13,
        CancelledHere = 14,
        EndOfFile = 15,
        CarrierLost = 18,
        DataEndCrcE = 19,
        DataEndCrcG = 20,
        DataEndCrcQ = 21,
        DataEndCrcW = 22,
        NoHeader = 26,
        HeaderReceived = 27,
    };

    using TBaseProtocol::TBaseProtocol;

    TickTimer Timer;
    uint32_t RetryCount = 0;
    std::vector<uint8_t> DataBuffer;
    // 3 CRC-16, 4 CRC-32.
    uint8_t CheckType = 3;
    uint32_t RunningCrc = 0;
    TStatus Status = TStatus::Fine;
    bool LastBlock = false;

    uint32_t WaitTime() override;
    // A pass receives when it has a receive callback, whatever else is given.
    void Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
               TFinishSendFn finishSend) override;
    bool IsBiDir() override { return false; }
    bool NextStep() override;

    virtual void InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) = 0;
    virtual void InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) = 0;
    virtual bool ReceiveStep() = 0;
    virtual bool TransmitStep() = 0;

private:
    void ResultFromStatus();
};

// Sends and receives at once.
class TBiDirProtocol : public TBaseProtocol {
public:
    using TBaseProtocol::TBaseProtocol;

    void Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
               TFinishSendFn finishSend) override;
    bool IsBiDir() override { return true; }
};
