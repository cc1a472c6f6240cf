/*
 * Gives the Zmodem states their common tools: sending headers and the attention string, reading
 * headers and data, counting retries, and ending a pass on a cancel or a lost line. Input runs
 * from the port through a small byte source into reader_, and the outcome is recorded in Status
 * and the counters before the caller sees it. Failures move state_ to the error state of the
 * direction under way, and the base class later derives the Result from Status. The one Timer also
 * serves the attention pause, so it must not be set for anything else while that pause runs.
 */
#include "protocols/Zmodem.h"

#include <array>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

namespace {

// 0xDD in the attention string is left out, 0xDE pauses for a second.
constexpr uint8_t AttentionSkip = 0xDD;
constexpr uint8_t AttentionPause = 0xDE;
constexpr uint32_t AttentionPauseSecs = 1;

// Indexed by the numeric value of state_, so a state added or moved in the enum needs the same
// change here.
constexpr std::array<const char*, 37> StateNames = {
    "ZModemTxInitial",    "ZModemTxSendZRQI",    "ZModemTxHandshake",  "ZModemTxStartFile",
    "ZModemTxGetFile",    "ZModemTxSendFile",    "ZModemTxCheckFile",  "ZModemTxStartData",
    "ZModemTxEscapeData", "ZModemTxSendData",    "ZModemTxWaitAck",    "ZModemTxSendEof",
    "ZModemTxDrainEof",   "ZModemTxCheckEof",    "ZModemTxSendFinish", "ZModemTxCheckFinish",
    "ZModemTxError",      "ZModemTxCleanup",     "ZModemTxDone",       "ZModemRxRqstFile",
    "ZModemRxWaitFile",   "ZModemRxCollectFile", "ZModemRxSendInit",   "ZModemRxSendBlock",
    "ZModemRxSync",       "ZModemRxStartFile",   "ZModemRxStartData",  "ZModemRxCollectData",
    "ZModemRxGotData",    "ZModemRxWaitEof",     "ZModemRxEndOfFile",  "ZModemRxSendFinish",
    "ZModemRxDrainFIN",   "ZModemRxError",       "ZModemRxWaitCancel", "ZModemRxCleanup",
    "ZModemRxDone",
};

// Direct wins over big blocks: with both bits set the id is DirZap.
TProtocolId IdOfOptions(uint8_t options) {
    if (options & ZmodemDirect) return TProtocolId::DirZap;
    return (options & ZmodemBigBlocks) ? TProtocolId::ZedZap : TProtocolId::ZedZip;
}

} // namespace

// reader_ is built from maxBlock_, so maxBlock_ has to be declared before it in the class.
TZmodem::TZmodem(TPort& port, uint8_t optionFlags)
    : TOneWayProtocol(port), maxBlock_((optionFlags & ZmodemBigBlocks) ? 8192 : 1024),
      reader_((optionFlags & ZmodemDirect) != 0, maxBlock_) {
    Id = IdOfOptions(optionFlags);
    escaper_.Direct = (optionFlags & ZmodemDirect) != 0;
    DataBuffer.resize(maxBlock_);
    // Room for a full block with each byte escaped into two, plus some extra. It saves
    // reallocations and is no limit.
    out_.reserve(2 * static_cast<size_t>(maxBlock_) + 64);
}

std::unique_ptr<TZmodem> CreateZmodem(TPort& port, uint8_t optionFlags) {
    return std::make_unique<TZmodem>(port, optionFlags);
}

// Eight CANs, more than the five in a row that cancel a Zmodem session, then eight backspaces that
// wipe them from a terminal. The closing 0 is sent too, as sizeof counts it.
void TZmodem::Cancel() {
    static constexpr uint8_t Sequence[17] = {zm::CAN, zm::CAN, zm::CAN, zm::CAN, zm::CAN, zm::CAN,
                                             zm::CAN, zm::CAN, zm::BS,  zm::BS,  zm::BS,  zm::BS,
                                             zm::BS,  zm::BS,  zm::BS,  zm::BS,  0};
    Port.Flush();
    Port.Write(Sequence, sizeof Sequence);
    Status = TStatus::CancelledHere;
    EnterErrorState();
}

// When neither test holds, the state is left as it is.
void TZmodem::EnterErrorState() {
    if (Running(TState::TxInitial, TState::TxError))
        state_ = TState::TxError;
    else if (Running(TState::RxRqstFile, TState::RxError))
        state_ = TState::RxError;
}

void TZmodem::GetStateText(std::string& text) {
    text = StateNames[static_cast<size_t>(state_)];
}

void TZmodem::ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) {
    // Zmodem has no traffic report, so a call here is a program error.
    GlobalFail("TZModem.ReportTraf(%d,%d)", netmailBytes, fileBytes);
}

// The test against errorState relies on the enum order: error, cleanup and done states follow the
// working states of their direction. A pass already ending is thus not cancelled or failed a
// second time.
void TZmodem::CheckLine(TState errorState) {
    if (Status == TStatus::CancelledHere || state_ >= errorState) return;
    if (AbortRequest) {
        Cancel();
        state_ = errorState;
        return;
    }
    if (Port.DCD() != Port.Carrier()) {
        // Flipping the record makes it agree with DCD again, so one change is acted on once.
        Port.SetCarrier(!Port.Carrier());
        // Status is left alone here, so a hang-up after the last file does not turn a good Result
        // into CarrierLost.
        if (BatchEnded()) {
            // Only the closing ZFINs were left; a peer need not wait for them.
            state_ = errorState == TState::TxError ? TState::TxCleanup : TState::RxCleanup;
            return;
        }
        Status = TStatus::CarrierLost;
        state_ = errorState;
    }
}

bool TZmodem::BatchEnded() const {
    return state_ == TState::TxCheckFinish || state_ == TState::RxDrainFIN;
}

// The count rises before the test, so with a limit of 10 the eleventh failure in a row without a
// reset aborts.
void TZmodem::RetryOrAbort(TState next, TState fail, uint32_t limit) {
    ++RetryCount;
    ++ErrorCount;
    if (RetryCount > limit) {
        Cancel();
        // Set here so that ResultFromStatus does not report the CancelledHere left by Cancel as
        // Aborted.
        Result = TProtocolResult::FatalError;
        state_ = fail;
    } else {
        state_ = next;
    }
}

void TZmodem::SendRaw(const std::vector<uint8_t>& bytes) {
    Port.Flush();
    Port.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void TZmodem::SendHex(const zm::THeader& header) {
    // out_ is scratch space shared by the senders, so each one empties it before building its
    // header.
    out_.clear();
    zm::AppendHexHeader(out_, header, escaper_.Direct);
    SendRaw(out_);
}

void TZmodem::SendBinary(const zm::THeader& header) {
    out_.clear();
    zm::AppendBinaryHeader(out_, header, crc32_, escaper_);
    SendRaw(out_);
}

// Bytes before the first pause go out at once and the rest is kept for AttentionPauseOver. For
// "A", 0xDE, "B", 0xDE, "C", the A is sent now, while B and C follow together after one second,
// since a second pause mark in the same string is dropped. Once attentionPausesLeft_ is 0, pause
// marks are ignored and the whole string goes out without a wait.
void TZmodem::SendAttention() {
    attentionRest_.clear();
    attentionPausing_ = false;
    for (uint8_t b : attention_) {
        if (b == 0) break;
        if (b == AttentionSkip) continue;
        if (b == AttentionPause) {
            // The pause is a wait of the step loop, not a sleep: the timers and the line are
            // still watched while it runs.
            if (!attentionPausing_ && attentionPausesLeft_ > 0) {
                --attentionPausesLeft_;
                attentionPausing_ = true;
                SetTimerSecs(Timer, AttentionPauseSecs);
            }
            continue;
        }
        if (attentionPausing_)
            attentionRest_.push_back(b);
        else
            Port.PutChar(b);
    }
    Port.Flush();
}

// To be asked at each step until it gives true; only then has the whole attention string been sent
// and may the ZRPOS follow.
bool TZmodem::AttentionPauseOver() {
    if (!attentionPausing_) return true;
    if (!TimerExpired(Timer)) {
        // The sender streams on until it hears us; all it says is answered by the ZRPOS that
        // follows, but a cancel is honoured at once.
        while (HaveInput()) {
            // Headers read here are dropped, but ReadHeader still counts their CRC errors and may
            // change expectedPosition_.
            if (ReadHeader() == zm::TRead::Cancelled) {
                state_ = TState::RxError;
                break;
            }
        }
        return false;
    }
    attentionPausing_ = false;
    for (uint8_t b : attentionRest_) Port.PutChar(b);
    Port.Flush();
    return true;
}

namespace {

// Keeps nothing but the port, so one can be made for each read; whatever must survive between
// reads of a partial header or block has to live in reader_.
class TPortSource : public zm::TByteSource {
public:
    explicit TPortSource(TPort& port) : port_(port) {}
    bool Next(uint8_t& b) override { return port_.GetChar(b); }

private:
    TPort& port_;
};

} // namespace

// A bad header raises ErrorCount but not RetryCount; the retry is left to the caller, for instance
// through RetryOrAbort.
zm::TRead TZmodem::ReadHeader() {
    TPortSource source(Port);
    zm::TRead r = reader_.ReadHeader(source);
    switch (r) {
    case zm::TRead::Header:
        TakeExpectedPosition();
        break;
    case zm::TRead::HeaderCrcError:
        Status = TStatus::BlockCheckError;
        ++ErrorCount;
        Report(TProtocolEvent::BlockCrcError);
        break;
    case zm::TRead::Cancelled:
        Status = TStatus::CancelledByRemote;
        break;
    default:
        break;
    }
    return r;
}

// Unlike ReadHeader this counts the retry itself, so passing the same error to RetryOrAbort would
// count it twice. No limit is tested here.
zm::TRead TZmodem::ReadData() {
    TPortSource source(Port);
    zm::TRead r = reader_.ReadData(source);
    switch (r) {
    case zm::TRead::DataCrcError:
        Status = TStatus::BlockCheckError;
        ++RetryCount;
        ++ErrorCount;
        Report(TProtocolEvent::BlockCrcError);
        break;
    case zm::TRead::DataTooLong:
        Status = TStatus::BlockTooLong;
        ++RetryCount;
        ++ErrorCount;
        Report(TProtocolEvent::BadPacket);
        break;
    case zm::TRead::Cancelled:
        Status = TStatus::CancelledByRemote;
        break;
    default:
        break;
    }
    return r;
}

// These headers carry a file offset. In others, such as ZRINIT, the same four bytes hold flags, so
// the last offset is kept.
void TZmodem::TakeExpectedPosition() {
    const zm::THeader& h = reader_.Header();
    switch (h.Type) {
    case zm::TFrame::ZACK:
    case zm::TFrame::ZRPOS:
    case zm::TFrame::ZDATA:
    case zm::TFrame::ZEOF:
        expectedPosition_ = h.Position();
        break;
    default:
        break;
    }
}
