/*
 * Holds what transfer protocols share: the batches, the question channel to the engine and the
 * choice of direction for a one-way pass. Start makes the batches and NextStep drives the pass
 * until it finishes. A one-way pass then turns its Status into a Result and drops its batches, so
 * batch data must be read before that last step and Result after it.
 */
#include "protocols/Protocol.h"

#include "core/base/xBase.h"

TBaseProtocol::~TBaseProtocol() {
    if (TxBatch) TxBatch->Stream.reset();
    if (RxBatch) RxBatch->Stream.reset();
    // Qualified because virtual dispatch no longer reaches a derived override from here.
    TBaseProtocol::ReleaseBatches();
}

void TBaseProtocol::ReleaseBatches() {
    TxBatch.reset();
    RxBatch.reset();
}

// The callback answers by overwriting EventText. Without a callback the question itself comes back
// as the answer.
std::string TBaseProtocol::Ask(TProtocolEvent event, std::string text) {
    EventText = std::move(text);
    if (LogFile) LogFile->LogFile(*this, event);
    return EventText;
}

uint32_t TOneWayProtocol::WaitTime() {
    return TimerInstalled(Timer) ? TimerLeftMs(Timer) : WaitUnlimited;
}

void TOneWayProtocol::Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive,
                            TGetNextFileFn getNextFile, TFinishSendFn finishSend) {
    // NextStep picks the direction by which of these two is set, so both are emptied first, and
    // InitReceive or InitTransmit has to store its own.
    FAcceptFile = nullptr;
    FGetNextFile = nullptr;
    if (acceptFile) {
        RxBatch = std::make_unique<TBatch>();
        InitReceive(std::move(acceptFile), std::move(finishReceive));
    } else if (getNextFile) {
        TxBatch = std::make_unique<TBatch>();
        InitTransmit(std::move(getNextFile), std::move(finishSend));
    }
    Result = TProtocolResult::Ok;
    ErrorCount = 0;
}

bool TOneWayProtocol::NextStep() {
    bool finished;
    if (FAcceptFile) {
        finished = ReceiveStep();
    } else if (FGetNextFile) {
        finished = TransmitStep();
    } else {
        GlobalFail("TOneWayProtocol.NextStep both FAcceptFile and FGetNextFile are unassigned");
    }
    if (finished) {
        ResultFromStatus();
        ReleaseBatches();
    }
    return finished;
}

void TOneWayProtocol::ResultFromStatus() {
    // A Result set earlier wins: RetryOrAbort in Zmodem cancels, which gives CancelledHere, yet
    // its FatalError is kept instead of becoming Aborted.
    if (Result != TProtocolResult::Ok) return;
    switch (Status) {
    case TStatus::TimedOut:
        Result = TProtocolResult::FatalTimeout;
        break;
    case TStatus::CancelledByRemote:
        Result = TProtocolResult::AbortedByRemote;
        break;
    case TStatus::CancelledHere:
        Result = TProtocolResult::Aborted;
        break;
    case TStatus::CarrierLost:
        Result = TProtocolResult::CarrierLost;
        break;
    default:
        break;
    }
}

void TBiDirProtocol::Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive,
                           TGetNextFileFn getNextFile, TFinishSendFn finishSend) {
    FAcceptFile = std::move(acceptFile);
    FFinishReceive = std::move(finishReceive);
    FGetNextFile = std::move(getNextFile);
    FFinishSend = std::move(finishSend);
    Result = TProtocolResult::Ok;
    ErrorCount = 0;
    TxBatch = std::make_unique<TBatch>();
    RxBatch = std::make_unique<TBatch>();
}
