#include <algorithm>

#include "core/base/xBase.h"
#include "core/text/Format.h"
#include "core/threads/xThreads.h"
#include "protocols/RemoteText.h"
#include "protocols/SpeedHelpers.h"
#include "protocols/Zmodem.h"
#include "protocols/ZmodemFileInfo.h"

using zm::TFrame;
using zm::TFrameEnd;
using zm::THeader;
using zm::TRead;

namespace {

constexpr uint32_t MinBlock = 64;
constexpr uint32_t HalvedAbove = 256;
// The block size doubles after this many blocks without a ZRPOS.
constexpr uint32_t BlocksToGrow = 9;
constexpr uint32_t HandshakeRetries = 10;
constexpr uint32_t DataRetries = 20;
// Sizes and positions are 32-bit on the wire, and a ZRPOS at or above 2 GiB reads as negative.
constexpr uint32_t LargestFile = 0x7FFFFFFF;

} // namespace

void TZmodem::InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) {
    txDisposition_ = TDisposition::Normal;
    FGetNextFile = std::move(getNextFile);
    FFinishSend = std::move(finishSend);
    TxBatch->Reset();
    RetryCount = 0;
    ErrorCount = 0;
    Status = TStatus::Fine;
    Result = TProtocolResult::Ok;
    uint32_t speed = LineSpeed != 0 ? LineSpeed : static_cast<uint32_t>(std::max(Port.Speed(), 0));
    TxBatch->BlockSize = BlockSizesFromSpeed(speed, MinBlock, maxBlock_).Start;
    timeout_ = TimeoutFromSpeed(speed, MinTimeoutSecs, MaxTimeoutSecs);
    reader_.ResetScanner();
    state_ = TState::TxInitial;
}

bool TZmodem::OutputHasRoom() const {
    return Port.OutUsed() <= static_cast<int32_t>(maxBlock_);
}

bool TZmodem::TransmitStep() {
    CheckLine(TState::TxError);
    for (;;) {
        RunTransmit();
        Port.Flush();
        TState s = state_;
        if (s == TState::TxHandshake || s == TState::TxWaitAck || s == TState::TxDrainEof ||
            s == TState::TxDone)
            break;
        if (s == TState::TxSendData && !OutputHasRoom() && !HaveInput()) break;
        bool checking = s == TState::TxCheckFile || s == TState::TxCheckEof || s == TState::TxCheckFinish;
        if (checking && !HaveInput() && !TimerExpired(Timer)) break;
    }
    WantsDrain = state_ == TState::TxSendData || state_ == TState::TxDrainEof;
    return state_ == TState::TxDone;
}

void TZmodem::RunTransmit() {
    switch (state_) {
    case TState::TxInitial:
        Port.PutChar('r');
        Port.PutChar('z');
        Port.PutChar('\r');
        Port.Flush();
        state_ = TState::TxSendZRQI;
        break;
    case TState::TxSendZRQI:
        SendHex(THeader::WithPosition(TFrame::ZRQINIT, 0));
        RetryCount = 0;
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::TxHandshake;
        break;
    case TState::TxHandshake:
        TxHandshakeStep();
        break;
    case TState::TxGetFile:
        if (TxGetFileStep()) state_ = TState::TxStartFile;
        break;
    case TState::TxStartFile: {
        TBatch& tx = *TxBatch;
        zm::TFileInfo info{tx.FileName, tx.Size, tx.FileTime};
        fileInfo_ = zm::BuildFileInfo(info);
        state_ = TState::TxSendFile;
        break;
    }
    case TState::TxSendFile:
        TxSendFileData();
        RetryCount = 0;
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::TxCheckFile;
        break;
    case TState::TxCheckFile:
        TxCheckFileStep();
        break;
    case TState::TxStartData: {
        TBatch& tx = *TxBatch;
        bytesSinceZcrcw_ = 0;
        eofRepeats_ = 0;
        LastBlock = tx.Position >= tx.Size;
        if (LastBlock) {
            // Skipped to the end of a file that has data: the receiver refused it. An empty file
            // starts at its end and was delivered, and so was one whose data all went out: on a
            // noisy line a receiver that has it all asks for the end when our ZEOF was spoilt.
            if (tx.Size > 0 && tx.RestartOffset >= tx.Size) txDisposition_ = TDisposition::Refused;
            state_ = TState::TxSendEof;
            break;
        }
        if (tx.Stream->Seek(tx.Position, TSeekOrigin::Begin) != static_cast<int64_t>(tx.Position)) {
            if (FFinishSend) FFinishSend(*this, TSendDisposition::ReadError);
            Result = TProtocolResult::FatalError;
            state_ = TState::TxError;
            break;
        }
        RetryCount = 0;
        SendBinary(THeader::WithPosition(TFrame::ZDATA, tx.Position));
        state_ = TState::TxEscapeData;
        break;
    }
    case TState::TxEscapeData:
        TxEscapeDataStep();
        break;
    case TState::TxSendData:
        TxSendDataStep();
        break;
    case TState::TxWaitAck:
        TxAwaitAnswerStep(TState::TxStartData, false);
        break;
    case TState::TxSendEof:
        // The receiver's silence after the data is bounded as a wait of T with its retries is,
        // however the single waits grow.
        if (eofRepeats_ == 0) SetTimerSecs(eofDeadline_, Secs(DataRetries + 1));
        SendBinary(THeader::WithPosition(TFrame::ZEOF, TxBatch->Position));
        SetTimerSecs(Timer, DataWaitSecs());
        state_ = TState::TxDrainEof;
        break;
    case TState::TxDrainEof:
        TxDrainEofStep();
        break;
    case TState::TxCheckEof:
        TxAwaitAnswerStep(TState::TxSendEof, true);
        break;
    case TState::TxSendFinish:
        SendHex(THeader::WithPosition(TFrame::ZFIN, TxBatch->Position));
        SetTimerSecs(Timer, Secs(1));
        RetryCount = 0;
        state_ = TState::TxCheckFinish;
        break;
    case TState::TxCheckFinish:
        TxCheckFinishStep();
        break;
    case TState::TxError:
        if (!NoTxFile() && FFinishSend) FFinishSend(*this, TSendDisposition::Aborted);
        state_ = TState::TxCleanup;
        break;
    case TState::TxCleanup:
        state_ = TState::TxDone;
        break;
    default:
        break;
    }
}

void TZmodem::TxHandshakeStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::TxError;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        RetryOrAbort(TState::TxHandshake, TState::TxError, HandshakeRetries);
        if (state_ == TState::TxHandshake) {
            SendHex(THeader::WithPosition(TFrame::ZRQINIT, 0));
            SetTimerSecs(Timer, Secs(2));
        }
        Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r != TRead::Header) return;
    const THeader& h = reader_.Header();
    switch (h.Type) {
    case TFrame::ZRINIT:
        receiverBuffer_ = static_cast<uint32_t>(h.Data[0]) + 256u * h.Data[1];
        crc32_ = (h.ZF0() & zm::CANFC32) != 0;
        CheckType = crc32_ ? 4 : 3;
        escaper_.EscapeControls = (h.ZF0() & zm::ESCCTL) != 0;
        state_ = TState::TxGetFile;
        break;
    case TFrame::ZCHALLENGE: {
        THeader answer = h;
        answer.Type = TFrame::ZACK;
        SendHex(answer);
        break;
    }
    case TFrame::ZRQINIT:
        break;
    default:
        SendHex(THeader::WithPosition(TFrame::ZNAK, 0));
        break;
    }
}

bool TZmodem::TxGetFileStep() {
    TBatch& tx = *TxBatch;
    tx.Clear();
    if (FGetNextFile) FGetNextFile(*this);
    if (NoTxFile()) {
        state_ = TState::TxSendFinish;
        return false;
    }
    if (tx.Size > LargestFile) {
        Note(Format("Cannot send %s: %d bytes do not fit the 32-bit positions of ZModem (2 GiB or more)",
                    EscapeRemoteText(tx.FileName), tx.Size));
        if (FFinishSend) FFinishSend(*this, TSendDisposition::ReadError);
        return false;
    }
    txDisposition_ = TDisposition::Normal;
    resendReported_ = false;
    goodBlocks_ = 0;
    growths_.clear();
    acknowledged_ = 0;
    repositions_ = 0;
    return true;
}

void TZmodem::TxSendFileData() {
    out_.clear();
    zm::AppendBinaryHeader(out_, THeader::WithFlags(TFrame::ZFILE, 0, static_cast<uint8_t>(fileManagement_)),
                           crc32_, escaper_);
    zm::AppendSubpacket(out_, fileInfo_.data(), fileInfo_.size(), TFrameEnd::CrcW, crc32_, escaper_);
    SendRaw(out_);
}

void TZmodem::TxCheckFileStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::TxError;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        RetryOrAbort(TState::TxCheckFile, TState::TxError, HandshakeRetries);
        if (state_ == TState::TxCheckFile) {
            if (OutputHasRoom()) TxSendFileData();
            SetTimerSecs(Timer, Secs(2));
        }
        Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r != TRead::Header) return;
    const THeader& h = reader_.Header();
    switch (h.Type) {
    case TFrame::ZRPOS:
        HandleZrpos(h);
        break;
    case TFrame::ZSKIP:
    case TFrame::ZFERR:
        FileSkipped(h.Type);
        break;
    case TFrame::ZNAK:
        // The receiver could not read the offer: offer again at once.
        Report(TProtocolEvent::NakReceived);
        ++RetryCount;
        ++ErrorCount;
        if (RetryCount > HandshakeRetries) {
            Cancel();
            Result = TProtocolResult::FatalError;
            break;
        }
        if (OutputHasRoom()) TxSendFileData();
        SetTimerSecs(Timer, Secs(2));
        break;
    case TFrame::ZABORT:
    case TFrame::ZCAN:
        Status = TStatus::CancelledByRemote;
        state_ = TState::TxError;
        break;
    default:
        break;
    }
}

void TZmodem::FileSkipped(TFrame answer) {
    Status = TStatus::Skipped;
    // ZSKIP: the receiver has the file or will not take it; ZFERR: it cannot store it now.
    if (FFinishSend)
        FFinishSend(*this, answer == TFrame::ZSKIP ? TSendDisposition::Refused : TSendDisposition::Later);
    state_ = TState::TxGetFile;
}

void TZmodem::HandleZrpos(const THeader& h) {
    if (state_ != TState::TxCheckFile || RetryCount > 0) {
        RetryOrAbort(state_, TState::TxError, HandshakeRetries);
        if (state_ == TState::TxError) return;
    }
    if (NoTxFile()) return;
    TBatch& tx = *TxBatch;
    uint32_t p = static_cast<int32_t>(h.Position()) < 0 ? tx.Size : h.Position();
    if (!RepositionAllowed(std::min(p, tx.Size))) return;
    if (p > tx.Position) tx.RestartOffset = p;
    tx.Position = p;
    if ((resendReported_ || p != 0) && tx.RestartOffset < tx.Size) Report(TProtocolEvent::ResendingFrom);
    resendReported_ = true;
    UndoGrowthBeyond(p);
    if (tx.BlockSize > HalvedAbove) tx.BlockSize /= 2;
    goodBlocks_ = 0;
    if (tx.Stream->Seek(p, TSeekOrigin::Begin) != static_cast<int64_t>(p)) {
        if (FFinishSend) FFinishSend(*this, TSendDisposition::ReadError);
        Result = TProtocolResult::FatalError;
        state_ = TState::TxError;
        return;
    }
    state_ = TState::TxStartData;
}

// The retry count starts afresh with every ZDATA, so a receiver that asks for the same data again
// and again would keep us busy for ever: such requests are counted until new data is asked for
// or acknowledged.
bool TZmodem::RepositionAllowed(uint32_t p) {
    if (!resendReported_ || p > acknowledged_) {
        TakeAcknowledged(p);
        return true;
    }
    if (++repositions_ <= DataRetries) return true;
    Note(Format("The receiver asked %d times for offset %d or earlier without taking new data", repositions_,
                acknowledged_));
    Cancel();
    Result = TProtocolResult::FatalError;
    state_ = TState::TxError;
    return false;
}

void TZmodem::TakeAcknowledged(uint32_t p) {
    acknowledged_ = p;
    repositions_ = 0;
}

// The block size grows after nine blocks sent, but a full line and its buffers hold more than
// that: the ZRPOS for a spoilt block comes back after the size grew again, and on a noisy line it
// swung between two sizes too big to get through. A ZRPOS for data before a growth shows that
// the blocks it counted did not all arrive: the size goes back to what it was at the spoilt data.
void TZmodem::UndoGrowthBeyond(uint32_t p) {
    while (!growths_.empty() && growths_.back().Position > p) {
        TxBatch->BlockSize = growths_.back().Before;
        growths_.pop_back();
    }
    growths_.clear();
}

void TZmodem::TxEscapeDataStep() {
    TBatch& tx = *TxBatch;
    if (goodBlocks_ >= BlocksToGrow) {
        uint32_t grown = std::min(tx.BlockSize * 2, maxBlock_);
        if (grown != tx.BlockSize) growths_.push_back({tx.Position, tx.BlockSize});
        tx.BlockSize = grown;
        goodBlocks_ = 0;
    }
    uint32_t want = std::min({tx.BlockSize, maxBlock_, tx.Size - tx.Position});
    size_t n = tx.Stream->Read(DataBuffer.data(), want);
    if (n == 0) {
        if (FFinishSend) FFinishSend(*this, TSendDisposition::ReadError);
        // A file error, as when a seek fails: not an abort by the operator.
        Result = TProtocolResult::FatalError;
        Cancel();
        state_ = TState::TxError;
        return;
    }
    ++goodBlocks_;
    blockLength_ = static_cast<uint32_t>(n);
    if (tx.Position + blockLength_ >= tx.Size)
        frameEnd_ = TFrameEnd::CrcE;
    else if (receiverBuffer_ != 0 && bytesSinceZcrcw_ + blockLength_ >= receiverBuffer_)
        frameEnd_ = TFrameEnd::CrcW;
    else
        frameEnd_ = TFrameEnd::CrcG;
    out_.clear();
    zm::AppendSubpacket(out_, DataBuffer.data(), n, frameEnd_, crc32_, escaper_);
    SetTimerSecs(Timer, DataWaitSecs());
    state_ = TState::TxSendData;
}

void TZmodem::TxSendDataStep() {
    if (HaveInput()) {
        TRead r = ReadHeader();
        if (r == TRead::Cancelled) {
            state_ = TState::TxError;
            return;
        }
        if (r == TRead::Header) {
            TxAnswer(reader_.Header(), false);
            return;
        }
    }
    if (!OutputHasRoom()) {
        // A receiver that stopped reading keeps the output full: the data timer ends the send.
        if (TimerExpired(Timer)) {
            Result = TProtocolResult::FatalTimeout;
            state_ = TState::TxError;
        }
        return;
    }
    SendRaw(out_);
    TBatch& tx = *TxBatch;
    tx.Position += blockLength_;
    bytesSinceZcrcw_ += blockLength_;
    if (frameEnd_ == TFrameEnd::CrcE) {
        state_ = TState::TxSendEof;
    } else if (frameEnd_ == TFrameEnd::CrcW) {
        bytesSinceZcrcw_ = 0;
        SetTimerSecs(Timer, DataWaitSecs());
        state_ = TState::TxWaitAck;
    } else {
        state_ = TState::TxEscapeData;
    }
}

void TZmodem::TxAnswer(const THeader& h, bool eofStage) {
    switch (h.Type) {
    case TFrame::ZACK:
        if (!NoTxFile() && h.Position() > acknowledged_ && h.Position() <= TxBatch->Position)
            TakeAcknowledged(h.Position());
        if (!eofStage) state_ = TState::TxStartData;
        break;
    case TFrame::ZRPOS:
        HandleZrpos(h);
        break;
    case TFrame::ZSKIP:
    case TFrame::ZFERR:
        FileSkipped(h.Type);
        break;
    case TFrame::ZNAK:
        Report(TProtocolEvent::NakReceived);
        ++RetryCount;
        ++ErrorCount;
        break;
    case TFrame::ZABORT:
    case TFrame::ZCAN:
        Status = TStatus::CancelledByRemote;
        state_ = TState::TxError;
        break;
    case TFrame::ZRINIT:
        if (eofStage) {
            FinishSend();
            state_ = TState::TxGetFile;
            break;
        }
        [[fallthrough]];
    default:
        SendBinary(THeader::WithPosition(TFrame::ZNAK, 0));
        break;
    }
}

void TZmodem::FinishSend() {
    TSendDisposition d = txDisposition_ == TDisposition::Refused   ? TSendDisposition::Refused
                         : txDisposition_ == TDisposition::Skipped ? TSendDisposition::Later
                                                                   : TSendDisposition::Sent;
    if (FFinishSend) FFinishSend(*this, d);
}

// Waits for the receiver's answer to data or to ZEOF; silence or a damaged header goes back to
// retryState until the retries are spent.
void TZmodem::TxAwaitAnswerStep(TState retryState, bool eofStage) {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::TxError;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        if (eofStage && TimerExpired(eofDeadline_)) {
            Cancel();
            Result = TProtocolResult::FatalTimeout;
            state_ = TState::TxError;
            Report(TProtocolEvent::ProtocolTimeout);
            return;
        }
        if (eofStage) ++eofRepeats_;
        RetryOrAbort(retryState, TState::TxError, DataRetries);
        Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r == TRead::Header) TxAnswer(reader_.Header(), eofStage);
}

// A receiver whose ZRPOS was lost repeats it only after its own wait for data (2T here, ten
// seconds in rz), and every ZEOF that reaches it meanwhile starts that wait again: the wait for
// the answer to ZEOF doubles with each one left unanswered, up to 4T, longer than either.
uint32_t TZmodem::EofWaitSecs() const {
    return Secs(1u << std::min(eofRepeats_, 2u));
}

void TZmodem::TxDrainEofStep() {
    if (HaveInput()) {
        TRead r = ReadHeader();
        if (r == TRead::Cancelled) {
            state_ = TState::TxError;
        } else if (r == TRead::HeaderCrcError) {
            RetryOrAbort(TState::TxStartData, TState::TxError, DataRetries);
        } else if (r == TRead::Header) {
            TxAnswer(reader_.Header(), true);
        }
        return;
    }
    if (Port.OutUsed() == 0) {
        SetTimerMs(Timer, std::min(EofWaitSecs() * 1000, TimerLeftMs(eofDeadline_)));
        reader_.ResetScanner();
        state_ = TState::TxCheckEof;
    } else if (TimerExpired(Timer)) {
        Result = TProtocolResult::FatalTimeout;
        state_ = TState::TxError;
    }
}

void TZmodem::TxCheckFinishStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::TxCleanup;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        // A missing answer to ZFIN is no failure.
        Result = TProtocolResult::Ok;
        state_ = TState::TxCleanup;
        return;
    }
    if (r != TRead::Header) return;
    switch (reader_.Header().Type) {
    case TFrame::ZRINIT:
        state_ = TState::TxSendFinish;
        break;
    case TFrame::ZFIN:
        Report(TProtocolEvent::SendEndOfBatch);
        Port.PutChar('O');
        Port.PutChar('O');
        Port.Flush();
        state_ = TState::TxCleanup;
        break;
    default:
        break;
    }
}
