/*
 * Runs the receiving pass as a state machine: it invites a file with ZRINIT, takes the offer, asks
 * for data from a position with ZRPOS, writes the blocks and repeats until the sender finishes.
 * After InitReceive, ReceiveStep is called again and again; it runs states through RunReceive
 * until one has to wait for input, the timer or the output. RxBatch->Position binds the steps: it
 * moves on with the bytes written, and after trouble RxSync sends it so that the sender goes back
 * to it. RetryCount is shared by the states and set to 0 by a good block.
 */
#include <algorithm>
#include <cstring>

#include "core/base/xBase.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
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

constexpr uint32_t FileRetries = 10;
constexpr uint32_t HeaderRetries = 20;
constexpr uint32_t DataRetries = 19;
constexpr uint32_t CollectRetries = 9;

} // namespace

// Needed before the first ReceiveStep. acceptFile is called without a test and must be set;
// finishReceive may be empty. The deferred names and the remaining attention pauses are kept, as
// they hold for the whole session.
void TZmodem::InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) {
    rxDisposition_ = TDisposition::Normal;
    FAcceptFile = std::move(acceptFile);
    FFinishReceive = std::move(finishReceive);
    RxBatch->Reset();
    CheckType = 4;
    attention_.fill(0);
    attentionPausing_ = false;
    crc32_ = true;
    RetryCount = 0;
    ErrorCount = 0;
    Status = TStatus::Fine;
    Result = TProtocolResult::Ok;
    expectedPosition_ = 0;
    fileManagement_ = 5;
    RxBatch->StartTime = 0;
    RxBatch->BlockSize = 0;
    uint32_t speed = LineSpeed != 0 ? LineSpeed : static_cast<uint32_t>(std::max(Port.Speed(), 0));
    timeout_ = TimeoutFromSpeed(speed, MinTimeoutSecs, MaxTimeoutSecs);
    firstPass_ = PassCount == 0;
    reader_.ResetScanner();
    state_ = TState::RxRqstFile;
    SetTimerSecs(Timer, 1);
}

bool TZmodem::ReceiveStep() {
    CheckLine(TState::RxError);
    for (;;) {
        RunReceive();
        Port.Flush();
        TState s = state_;
        // RxDrainFIN would spin here until the output is empty, so it waits for the next call.
        if (!Running(TState::RxRqstFile, TState::RxDone) || s == TState::RxDrainFIN ||
            s == TState::RxWaitCancel || s == TState::RxDone)
            break;
        bool reading = s == TState::RxWaitFile || s == TState::RxCollectFile || s == TState::RxSendBlock ||
                       s == TState::RxStartData || s == TState::RxCollectData || s == TState::RxWaitEof ||
                       (s == TState::RxSync && attentionPausing_);
        // An expired timer keeps the loop going without input, because the timeout is handled
        // inside the state itself. States that do not read run on at once, so an accepted file
        // gets its ZRPOS in the same call.
        if (reading && !HaveInput() && !TimerExpired(Timer)) break;
    }
    WantsDrain = state_ == TState::RxDrainFIN;
    if (RxBatch) RxBatch->IncompleteBytes = state_ == TState::RxCollectData ? reader_.DataLength() : 0;
    return state_ == TState::RxDone;
}

void TZmodem::RunReceive() {
    switch (state_) {
    case TState::RxRqstFile:
        reader_.ResetCancel();
        SendHex(THeader::WithFlags(TFrame::ZRINIT, zm::CANFDX | zm::CANOVIO | zm::CANFC32));
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxWaitFile;
        break;
    case TState::RxWaitFile:
        RxWaitFileStep();
        break;
    case TState::RxCollectFile:
        RxSubpacketStep(TState::RxStartFile, TState::RxCollectFile);
        break;
    case TState::RxSendBlock:
        RxSubpacketStep(TState::RxSendInit, TState::RxWaitFile);
        break;
    case TState::RxSendInit: {
        // The attention string is written up to its NUL: a full field from the peer keeps its last
        // byte for the NUL.
        const auto& data = reader_.DataBytes();
        size_t n = std::min(data.size(), AttentionSize - 1);
        attention_.fill(0);
        std::copy_n(data.begin(), n, attention_.begin());
        escaper_.EscapeControls = (reader_.Header().ZF0() & zm::TESCCTL) != 0;
        SendHex(THeader::WithPosition(TFrame::ZACK, 0));
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxWaitFile;
        break;
    }
    case TState::RxSync:
        if (!AttentionPauseOver()) break;
        SendHex(THeader::WithPosition(TFrame::ZRPOS, RxBatch->Position));
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxStartData;
        break;
    case TState::RxStartFile:
        RxStartFileStep();
        break;
    case TState::RxStartData:
        RxStartDataStep();
        break;
    case TState::RxCollectData:
        RxCollectDataStep();
        break;
    case TState::RxWaitEof:
        RxWaitEofStep();
        break;
    case TState::RxEndOfFile:
        // Both numbers must agree before the file counts as finished; otherwise RxSync asks for
        // data from Position again. RefuseFile sets both to the size, so a refused file can end
        // here too.
        if (expectedPosition_ == RxBatch->Position) {
            FinishReceive();
            state_ = TState::RxRqstFile;
        } else {
            state_ = TState::RxSync;
        }
        break;
    case TState::RxSendFinish:
        SendHex(THeader::WithPosition(TFrame::ZFIN, 0));
        Report(TProtocolEvent::ReceiveEndOfBatch);
        SetTimerSecs(Timer, Secs(1));
        state_ = TState::RxDrainFIN;
        break;
    case TState::RxDrainFIN:
        // The peer's "OO" is not waited for.
        if (Port.OutUsed() == 0 || TimerExpired(Timer)) state_ = TState::RxCleanup;
        break;
    case TState::RxError:
        if (!NoRxFile() && FFinishReceive) FFinishReceive(*this, TReceiveDisposition::Unfinished);
        // A cancel may still be in the output. RxWaitCancel ends this step, which leaves it time
        // to go out until the next one.
        if (Port.OutUsed() > 0) {
            SetTimerSecs(Timer, DataWaitSecs());
            state_ = TState::RxWaitCancel;
        } else {
            state_ = TState::RxCleanup;
        }
        break;
    case TState::RxWaitCancel:
        state_ = TState::RxCleanup;
        break;
    case TState::RxCleanup:
        state_ = TState::RxDone;
        break;
    default:
        break;
    }
}

// Waits for the answer to ZRINIT. Damage and silence both lead to a new ZRINIT, and the timeout
// event is reported from the third retry on.
void TZmodem::RxWaitFileStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::RxCleanup;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        RetryOrAbort(TState::RxRqstFile, TState::RxCleanup, FileRetries);
        if (RetryCount > 2) Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r != TRead::Header) return;
    const THeader& h = reader_.Header();
    switch (h.Type) {
    case TFrame::ZSINIT:
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxSendBlock;
        break;
    case TFrame::ZFILE:
        fileManagement_ = h.ZF1() == 0 ? 7 : h.ZF1();
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxCollectFile;
        break;
    case TFrame::ZFIN:
    case TFrame::ZCOMPL:
        // A second pass first answers the end of the remote's first pass with a fresh ZRINIT.
        if (firstPass_) {
            state_ = TState::RxSendFinish;
        } else {
            // With a PassCount of 1 the first ZFIN sets firstPass_ and brings a ZRINIT, and the
            // second ZFIN ends the pass.
            firstPass_ = true;
            state_ = TState::RxRqstFile;
        }
        break;
    case TFrame::ZRQINIT:
        firstPass_ = true;
        state_ = TState::RxRqstFile;
        break;
    case TFrame::ZFREECNT:
    case TFrame::ZCOMMAND:
        SendHex(THeader::WithPosition(TFrame::ZNAK, 0));
        break;
    default:
        break;
    }
}

// Reads the subpacket after ZFILE or ZSINIT: a good one moves to onData, a damaged one asks for
// the file again, and silence is answered with ZNAK (then afterNak) until the retries are spent.
void TZmodem::RxSubpacketStep(TState onData, TState afterNak) {
    TRead r = ReadData();
    switch (r) {
    case TRead::Data:
        state_ = onData;
        break;
    case TRead::DataCrcError:
    case TRead::DataTooLong:
        state_ = TState::RxRqstFile;
        break;
    case TRead::Cancelled:
        state_ = TState::RxCleanup;
        break;
    default:
        if (!TimerExpired(Timer)) break;
        Report(TProtocolEvent::ProtocolTimeout);
        // Starting from 0, nine silences are answered with ZNAK and the tenth ends the pass;
        // earlier failures bring that closer.
        if (++RetryCount > CollectRetries) {
            state_ = TState::RxCleanup;
            break;
        }
        SendHex(THeader::WithPosition(TFrame::ZNAK, 0));
        SetTimerSecs(Timer, Secs(2));
        // After ZSINIT this is RxWaitFile, which looks for a whole header again; after ZFILE it is
        // RxCollectFile, which goes on reading the subpacket.
        state_ = afterNak;
        break;
    }
}

// Turns the ZFILE subpacket into a batch entry and acts on the engine's answer. The name, size and
// time are set before FAcceptFile runs, so the callback can decide by them.
void TZmodem::RxStartFileStep() {
    TBatch& rx = *RxBatch;
    rx.Clear();
    const auto& data = reader_.DataBytes();
    zm::TFileInfo info = zm::ParseFileInfo(data.data(), data.size(), UnixTimeUtc());
    // A name cut short is not the sender's: no name at all makes the engine refuse the file, as it
    // refuses every name it cannot use.
    if (info.NameTooLong) {
        Note(Format("The offered file name is longer than %d bytes", zm::MaxFileNameBytes));
    } else {
        (void)rx.SetFileName(info.Name);
    }
    rx.Size = info.Size;
    rx.FileTime = info.FileTime;
    Status = TStatus::Fine;
    rxDisposition_ = TDisposition::Normal;
    // A sender that does not honour ZFERR offers the same file again at once, for ever.
    if (deferred_.count(rx.FileName) != 0) {
        Note("Skipping " + EscapeRemoteText(rx.FileName) + ", offered again after it was deferred");
        // ZFERR was the answer the first time and ZSKIP is the answer now; FAcceptFile is not
        // asked again.
        SendHex(THeader::WithPosition(TFrame::ZSKIP, 0));
        rx.Clear();
        SetTimerSecs(Timer, Secs(2));
        state_ = TState::RxWaitFile;
        return;
    }
    TAcceptAnswer answer = FAcceptFile(*this);
    switch (answer) {
    case TAcceptAnswer::Accept:
        state_ = TState::RxSync;
        break;
    case TAcceptAnswer::Refuse:
        RefuseFile();
        break;
    case TAcceptAnswer::Delay:
        SkipFile();
        break;
    case TAcceptAnswer::Disconnect:
        Cancel();
        state_ = TState::RxError;
        break;
    default:
        GlobalFail("ZModem FAcceptFile(Self) unknown state");
    }
}

// Refuses by claiming to hold the whole file: for a size of 5000 RxSync sends ZRPOS 5000, the
// sender has only ZEOF left, and its position 5000 passes the check in RxEndOfFile. FinishReceive
// then reports Refused. This works before the first block and in the middle of a file.
void TZmodem::RefuseFile() {
    TBatch& rx = *RxBatch;
    rx.Position = rx.Size;
    rx.RestartOffset = rx.Size;
    expectedPosition_ = rx.Size;
    rxDisposition_ = TDisposition::Refused;
    state_ = TState::RxSync;
}

void TZmodem::SkipFile() {
    SendHex(THeader::WithPosition(TFrame::ZFERR, 0));
    Status = TStatus::Skipped;
    deferred_.insert(RxBatch->FileName);
    if (FFinishReceive) FFinishReceive(*this, TReceiveDisposition::Skipped);
    state_ = TState::RxRqstFile;
}

void TZmodem::FinishReceive() {
    TReceiveDisposition d = rxDisposition_ == TDisposition::Refused   ? TReceiveDisposition::Refused
                            : rxDisposition_ == TDisposition::Skipped ? TReceiveDisposition::Skipped
                                                                      : TReceiveDisposition::Complete;
    if (FFinishReceive) FFinishReceive(*this, d);
}

// Common answer to a header that does not fit: interrupt the sender with the attention string,
// then ask for Position again. From a RetryCount of 0 this happens twenty times; the 21st failure
// cancels the session.
void TZmodem::RxUnexpected(TProtocolEvent event) {
    Report(event);
    ++RetryCount;
    ++ErrorCount;
    if (RetryCount < HeaderRetries + 1) {
        SendAttention();
        state_ = TState::RxSync;
    } else {
        Cancel();
        Result = TProtocolResult::FatalError;
        state_ = TState::RxError;
    }
}

void TZmodem::RxDataHeader(const THeader& h) {
    switch (h.Type) {
    case TFrame::ZDATA:
        // Only data that continues exactly at Position is taken, so the file gets no gap or
        // overlap. With 8192 bytes written, a ZDATA for 9216 is rejected and 8192 is asked for
        // again.
        if (h.Position() == RxBatch->Position) {
            SetTimerSecs(Timer, Secs(2));
            state_ = TState::RxCollectData;
        } else {
            RxUnexpected(TProtocolEvent::BadPacket);
        }
        break;
    case TFrame::ZFILE:
        // A repeated offer means the sender has not acted on the ZRPOS, so it is sent again
        // without a new question to the engine.
        state_ = TState::RxSync;
        break;
    case TFrame::ZNAK: {
        Report(TProtocolEvent::NakReceived);
        ++RetryCount;
        ++ErrorCount;
        if (RetryCount < HeaderRetries + 1) {
            state_ = TState::RxSync;
        } else {
            Cancel();
            Result = TProtocolResult::FatalError;
            state_ = TState::RxError;
        }
        break;
    }
    case TFrame::ZEOF:
        Status = TStatus::EndOfFile;
        state_ = TState::RxEndOfFile;
        break;
    default:
        RxUnexpected(TProtocolEvent::InvalidBlockHeader);
        break;
    }
}

void TZmodem::RxStartDataStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::RxError;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        // Going back to RxSync sends the ZRPOS again, as either it or its answer was lost or
        // damaged.
        RetryOrAbort(TState::RxSync, TState::RxError, FileRetries);
        Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r == TRead::Header) RxDataHeader(reader_.Header());
}

bool TZmodem::WriteBlock() {
    TBatch& rx = *RxBatch;
    const auto& data = reader_.DataBytes();
    if (data.empty()) return true;
    uint32_t room = rx.Size > rx.Position ? rx.Size - rx.Position : 0;
    // Data past the announced size is cut off: at 9216 of 10000 a block of 1024 writes 784. A
    // further block with data finds no room, counts as a write error and ends the session.
    uint32_t count = std::min(static_cast<uint32_t>(data.size()), room);
    if (count == 0 || NoRxFile() || rx.Stream->Write(data.data(), count) != count) {
        if (FFinishReceive) FFinishReceive(*this, TReceiveDisposition::WriteError);
        Result = TProtocolResult::FatalError;
        return false;
    }
    // Moved only after a full write, so the ZACK or ZRPOS that follows does not claim bytes that
    // were not written.
    rx.Position += count;
    return true;
}

void TZmodem::RxCollectDataStep() {
    // The exchange clears the request as it reads it, so it acts once; a skip is looked at before
    // a refusal.
    if (SkipRequest.exchange(false)) {
        SkipFile();
        return;
    }
    if (RefuseRequest.exchange(false)) {
        RefuseFile();
        return;
    }
    TRead r = ReadData();
    switch (r) {
    case TRead::Data: {
        if (!WriteBlock()) {
            Cancel();
            state_ = TState::RxError;
            return;
        }
        // Errors that were mended do not count against the rest of a long file.
        RetryCount = 0;
        TFrameEnd end = reader_.End();
        // Must follow WriteBlock and End(), because it clears both the bytes and the frame end. It
        // also starts the CRC afresh for the next subpacket of the same frame.
        reader_.ResetData();
        SetTimerSecs(Timer, Secs(2));
        // CrcG gets no answer and stays in this state. CrcQ gets a ZACK and also stays, CrcW gets
        // a ZACK and then a new header is awaited, and CrcE ends the frame without a ZACK.
        if (end == TFrameEnd::CrcQ || end == TFrameEnd::CrcW)
            SendHex(THeader::WithPosition(TFrame::ZACK, RxBatch->Position));
        if (end == TFrameEnd::CrcW) state_ = TState::RxStartData;
        if (end == TFrameEnd::CrcE) state_ = TState::RxWaitEof;
        break;
    }
    case TRead::Cancelled:
        state_ = TState::RxError;
        break;
    case TRead::DataCrcError:
    case TRead::DataTooLong:
        // The damage was already counted in ReadData, so unlike the timeout below nothing is added
        // here.
        if (RetryCount > DataRetries) {
            Cancel();
            Result = TProtocolResult::FatalError;
            state_ = TState::RxError;
        } else {
            SendAttention();
            state_ = TState::RxSync;
        }
        break;
    default:
        if (!TimerExpired(Timer)) break;
        Report(TProtocolEvent::ProtocolTimeout);
        ++RetryCount;
        ++ErrorCount;
        if (RetryCount > DataRetries) {
            Cancel();
            state_ = TState::RxError;
        } else {
            SendAttention();
            state_ = TState::RxSync;
        }
        break;
    }
}

void TZmodem::RxWaitEofStep() {
    TRead r = ReadHeader();
    if (r == TRead::Cancelled) {
        state_ = TState::RxError;
        return;
    }
    if (r == TRead::HeaderCrcError || (r == TRead::More && TimerExpired(Timer))) {
        RetryOrAbort(TState::RxSync, TState::RxError, FileRetries);
        Report(TProtocolEvent::ProtocolTimeout);
        return;
    }
    if (r != TRead::Header) return;
    const THeader& h = reader_.Header();
    // A ZEOF whose position is not ours must not end the file; a new frame may also follow ZCRCE.
    if (h.Type == TFrame::ZEOF || h.Type == TFrame::ZDATA) {
        RxDataHeader(h);
        return;
    }
    // ZFILE and ZNAK end up here as well: between CrcE and the end of the file they count as out
    // of place and get the attention string before the new ZRPOS.
    RxUnexpected(TProtocolEvent::InvalidBlockHeader);
}
