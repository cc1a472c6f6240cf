/*
 * Runs the outer loop of a BinkP session and the byte stream under it. NextStep repeats
 * SessionStep until nothing moves, writes the queued commands and then asks ReadFrame for input. A
 * frame that was read stays in frame_ until it is consumed, so several steps can look at it.
 * Outgoing commands pass through queue_, which is held back while inDataFrame_ says that a data
 * block is partly written. Start sets the state and the timers that NextStep and WaitTime rely on.
 */
#include <algorithm>

#include "core/crypto/DesCheckValue.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "platform/SystemRandom.h"
#include "protocols/binkp/BinkP.h"

namespace {

// The engine always sets the timeout; a protocol made without one still ends.
constexpr uint32_t FallbackTimeoutSecs = 360;
// While a session key is set the session thread looks at the line at least this often.
constexpr uint32_t KeyedWaitMs = 1000;
// Nothing wakes the session thread once the output thread has written its last block: a failing
// session that waits for it looks this often.
constexpr uint32_t OutputPollMs = 20;
constexpr size_t MinPadding = 5;
constexpr size_t PaddingSpread = 4;

} // namespace

TBinkP::TBinkP(TPort& port) : TBiDirProtocol(port) {
    Id = TProtocolId::BinkP;
}

std::unique_ptr<TBinkP> CreateBinkP(TPort& port) {
    return std::make_unique<TBinkP>(port);
}

void TBinkP::Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
                   TFinishSendFn finishSend) {
    TBiDirProtocol::Start(std::move(acceptFile), std::move(finishReceive), std::move(getNextFile),
                          std::move(finishSend));
    session_ = TBinkpSessionState::Init;
    reader_.Reset();
    frame_ = BinkpFrameNone;
    TxBatch->BlockSize = 0;
    RxBatch->BlockSize = 0;
    queue_.clear();
    gotList_.clear();
    getList_.clear();
    skipList_.clear();
    inDataFrame_ = false;
    RestartTimer();
    // Only the answering side watches addressTimer_, and only when a limit is set. Clearing it
    // otherwise keeps an old timer from shortening WaitTime.
    if (AddressTimeout != 0 && !Originator)
        SetTimerSecs(addressTimer_, AddressTimeout);
    else
        ClearTimer(addressTimer_);
}

// Called at the start, when bytes arrive in ReadFrame and for each piece of file data sent, so the
// limit measures a stretch without traffic, not the length of the session.
void TBinkP::RestartTimer() {
    SetTimerSecs(timer_, ProtocolTimeout != 0 ? ProtocolTimeout : FallbackTimeoutSecs);
}

// Takes the nearest deadline that applies. With 360 s left on timer_ alone the result is 360000
// ms; a session key cuts it to 1000, and waiting for output in PreDone to 20.
uint32_t TBinkP::WaitTime() {
    uint32_t wait = TimerLeftMs(timer_);
    if (TimerInstalled(preDoneTimer_)) wait = std::min(wait, TimerLeftMs(preDoneTimer_));
    if (TimerInstalled(addressTimer_)) wait = std::min(wait, TimerLeftMs(addressTimer_));
    if (HasSessionKey()) wait = std::min(wait, KeyedWaitMs);
    if (endAwaitsOutput_ && session_ == TBinkpSessionState::PreDone) wait = std::min(wait, OutputPollMs);
    return wait == TimerNotInstalled ? WaitUnlimited : wait;
}

// Returns the held frame if there is one, else reads until a frame is complete or the port runs
// dry; a partial frame stays in reader_ for the next call. Abort, timeout and carrier are looked
// at only when no byte is ready, so input that arrived before the line dropped is still handled.
int32_t TBinkP::ReadFrame() {
    if (frame_ != BinkpFrameNone) return frame_;
    int32_t result = BinkpFrameNone;
    if (ByteReady()) {
        inputActivity_ = true;
        RestartTimer();
        for (;;) {
            bool complete;
            if (reader_.Missing() > 0) {
                // The body of a frame is copied (and decrypted) from the port in blocks.
                const auto missing = static_cast<int32_t>(reader_.Missing());
                int32_t got = decrypting_ ? decryptor_.Take(Port, reader_.BodyEnd(), missing)
                                          : Port.GetBlock(reader_.BodyEnd(), missing);
                if (got <= 0) break;
                complete = reader_.Advance(static_cast<uint32_t>(got));
            } else {
                uint8_t b;
                if (!GetByte(b)) break;
                // Noted before Take moves the reader on. After this byte the length is known, so
                // the block size can be shown before the body arrives.
                bool inHeader = reader_.State == TBinkpReaderState::HdrLo;
                complete = reader_.Take(b);
                if (inHeader && RxBatch) RxBatch->BlockSize = reader_.Length;
            }
            if (!complete) continue;
            if (reader_.IsData) {
                result = BinkpFrameData;
                frameText_.clear();
            } else {
                result = reader_.Command();
                frameText_ = reader_.Argument();
            }
            break;
        }
    } else if (AbortRequest) {
        result = BinkpFrameAborted;
    } else if (TimerExpired(timer_)) {
        result = BinkpFrameTimedOut;
    } else if (Port.DCD() != Port.Carrier()) {
        Port.SetCarrier(!Port.Carrier());
        result = BinkpFrameCarrierLost;
    }
    frame_ = result;
    if (TStringColl* messages = Port.LogMessages()) {
        for (int64_t i = 0; i < messages->Count(); ++i)
            Ask(TProtocolEvent::DetailLevel3, messages->StringAt(i));
        messages->FreeAll();
    }
    return result;
}

void TBinkP::PutBlock(const uint8_t* bytes, uint32_t count) {
    if (!encrypting_) {
        // Bytes already put go out first.
        if (count > 0) (void)Port.Write(bytes, static_cast<int32_t>(count));
        return;
    }
    encryptor_.PutBlock(Port, bytes, count);
}

void TBinkP::SendCommand(TBinkpCmd command, std::string_view argument) {
    queue_.push_back(MakeBinkpCommand(command, argument));
    WriteQueue();
}

void TBinkP::SendRaw(std::string_view frame) {
    queue_.emplace_back(frame);
    WriteQueue();
}

void TBinkP::WriteQueue() {
    // The peer would take a command written here for file bytes, because the length of the block
    // is already announced. StepTransmit calls again when the block is out.
    if (inDataFrame_) return;
    for (const std::string& frame : queue_) {
        PutBlock(reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()));
    }
    queue_.clear();
}

void TBinkP::SendPadding() {
    if (!encrypting_) return;
    // The first byte picks the count, the others the characters. A first byte of 7 gives 5 + 7 % 4
    // = 8 characters, the longest text; a later byte of 200 gives character 33 + 200 % 94 = 45,
    // within the range 33 to 126.
    uint8_t random[1 + MinPadding + PaddingSpread];
    if (!plat::FillSystemRandom(random, sizeof random)) GlobalFail("TBinkP.SendPadding no random source");
    size_t count = MinPadding + random[0] % PaddingSpread;
    std::string text = "| ";
    for (size_t i = 0; i < count; ++i) text += static_cast<char>(33 + random[1 + i] % 94);
    SendCommand(TBinkpCmd::M_NUL, text);
}

void TBinkP::WriteDataHeader(uint32_t length) {
    // The clear top bit marks a data frame and leaves 15 bits for the length, at most 32767. A
    // length of 1024 goes out as 04 00.
    PutByte(static_cast<uint8_t>((length >> 8) & 0x7F));
    PutByte(static_cast<uint8_t>(length & 0xFF));
}

void TBinkP::ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) {
    SendCommand(TBinkpCmd::M_NUL, Format("TRF %d %d", netmailBytes, fileBytes));
    SendPadding();
}

// Frames are encrypted when written, not when queued, so one still waiting in queue_ at this point
// goes out encrypted.
void TBinkP::StartEncrypting() {
    encryptor_.Start();
    encrypting_ = true;
}

void TBinkP::StartDecrypting() {
    decryptor_.Start();
    decrypting_ = true;
}

void TBinkP::SetSessionKey(std::string_view bytes) {
    // Cleared first, so that a key of any length but 8 leaves both halves at 0.
    keyHigh_ = keyLow_ = 0;
    if (bytes.size() != 8) return;
    uint8_t key[8];
    for (size_t i = 0; i < 8; ++i) key[i] = static_cast<uint8_t>(bytes[i]);
    // The first byte is the lowest: 01 02 03 04 becomes 0x04030201.
    keyLow_ = static_cast<uint32_t>(key[0]) | static_cast<uint32_t>(key[1]) << 8 |
              static_cast<uint32_t>(key[2]) << 16 | static_cast<uint32_t>(key[3]) << 24;
    keyHigh_ = static_cast<uint32_t>(key[4]) | static_cast<uint32_t>(key[5]) << 8 |
               static_cast<uint32_t>(key[6]) << 16 | static_cast<uint32_t>(key[7]) << 24;
    DesSetKey(key, schedule_);
    std::fill(std::begin(key), std::end(key), uint8_t{0});
}

uint16_t TBinkP::KeyCheckWord() const {
    // Two installations agree on encryption only when they share this block.
    uint8_t block[8] = {'K', 'e', 'l', 'v', 'o', 'K', 'e', 'y'};
    DesEcb(block, sizeof block, TDesDirection::Encrypt, keyHigh_, keyLow_);
    return DesCheckWord(block, sizeof block);
}

void TBinkP::GetStateText(std::string& text) {
    // The four values after st= run from oldest to newest, the current state last. NextStep shifts
    // history_ before each step, so a state that lasted several steps shows more than once.
    text = Format("%s st=%s/%s/%s/%s tx=%s rx=%s blk=%s", BinkpFrameName(frame_), BinkpStateName(history_[0]),
                  BinkpStateName(history_[1]), BinkpStateName(history_[2]), BinkpStateName(session_),
                  BinkpStateName(tx_), BinkpStateName(rx_), BinkpStateName(reader_.State));
}

// Works until nothing more can be done without new input and returns true when the session is
// over. SessionStep is repeated while it changes session_ or while input arrives, since either can
// give the next step work.
bool TBinkP::NextStep() {
    bool finished = false;
    for (;;) {
        for (;;) {
            inputActivity_ = false;
            history_[0] = history_[1];
            history_[1] = history_[2];
            history_[2] = session_;
            SessionStep();
            if (session_ == history_[2] && !inputActivity_) break;
        }
        WriteQueue();
        // A failed session ends once its last output has left (or the peer is gone).
        const bool failing = Result != TProtocolResult::Ok;
        finished =
            session_ == TBinkpSessionState::Done || (failing && session_ != TBinkpSessionState::PreDone);
        if (finished) break;
        int32_t frame = ReadFrame();
        if (frame == BinkpFrameNone) break;
        // A timeout, an abort or a lost carrier ends the session here. If the carrier goes after
        // both directions reached Done, Result stays Ok, because no file was left to move.
        if (frame != BinkpFrameTimedOut && frame != BinkpFrameAborted && frame != BinkpFrameCarrierLost)
            continue;
        // The first reason a session failed is the one it reports.
        if (!failing) {
            if (frame == BinkpFrameTimedOut)
                Result = TProtocolResult::FatalTimeout;
            else if (frame == BinkpFrameAborted)
                Result = TProtocolResult::Aborted;
            else if (tx_ != TBinkpTxState::Done || rx_ != TBinkpRxState::Done)
                Result = TProtocolResult::CarrierLost;
        }
        finished = true;
        break;
    }
    Port.Flush();
    if (finished) {
        if (!NoRxFile()) FinishReceive(TReceiveDisposition::Unfinished);
        if (!NoTxFile()) FinishSend(TSendDisposition::Aborted);
    }
    // In WaitFileSync arriving data is dropped until the peer answers our M_GET, so those bytes
    // don't count towards the file.
    if (RxBatch) RxBatch->IncompleteBytes = rx_ == TBinkpRxState::WaitFileSync ? 0 : reader_.BytesRead;
    return finished;
}
