/*
 * Sends and receives files at the same time over one line with the Hydra protocol. NextStep is the
 * engine: it alternates TransmitStep, which moves the sending state machine, with ReceivePacket,
 * whose packets and conditions go to HandlePacket and HandleCondition. The handlers change
 * txState_, rxState_ or both, and the sending side waits on rxState_ at the start, at the end and
 * when it lets the peer go first. Start must run before the first step. Fail only records a result
 * and sets the Done state; NextStep then closes open files and releases the batches.
 */
#include "protocols/Hydra.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <thread>

#include "core/base/xBase.h"
#include "core/text/Format.h"
#include "core/text/TimeUtil.h"
#include "core/threads/xThreads.h"
#include "protocols/RemoteText.h"
#include "protocols/SpeedHelpers.h"

using hydra::TPacketType;

namespace {

// The options the decoder takes before the peer's INIT has been read, and the only bits of the
// caller's option byte that Start keeps as our demands.
constexpr uint8_t LowOptions = hydra::OptXON | hydra::OptTLN | hydra::OptCTL | hydra::OptHIC | hydra::OptHI8;
constexpr uint8_t GrantedOptions = hydra::OptASC | hydra::OptUUE | hydra::OptC32;
constexpr uint32_t MinBlock = 64;
constexpr uint32_t MinTimeoutSecs = 10;
constexpr uint32_t MaxTimeoutSecs = 120;
constexpr uint32_t StartWaitSecs = 5;
constexpr uint32_t QuietWaitSecs = 20;
constexpr uint32_t MaxRetries = 10;
constexpr uint32_t ActedRepeat = 4;
constexpr uint32_t WaitingRetries = 4;
constexpr size_t MaxPrefix = 31;
// Positions are signed 32-bit words on the wire (negative ones are file words): a file of 2 GiB or
// more cannot be carried.
constexpr uint32_t LargestFile = 0x7FFFFFFF;
// The one-second pauses a peer's prefix may ask for in a whole session; at most one a step, so
// that the timers and the carrier are looked at in between.
constexpr uint32_t MaxPrefixPauses = 3;
// Hex fields of FINFO before the name: time, size and three words.
constexpr size_t FInfoHexBytes = 5 * 8;
constexpr int CancelPauseMs = 500;
constexpr char AppInfo[] = "Tamrel mailer,1.0b3:22,";

// Indexed by the numeric value of the state, so order and length must follow TTxState; RxNames
// below does the same for TRxState.
constexpr std::array<const char*, 18> TxNames = {
    "HydraTxDone",     "HydraTxStart",  "HydraTxSWait",    "HydraTxInit",  "HydraTxInitAck", "HydraTxRInit",
    "HydraTxNextFile", "HydraTxFInfo",  "HydraTxFInfoAck", "HydraTxXData", "HydraTxDataAck", "HydraTxXWait",
    "HydraTxEOF",      "HydraTxEOFAck", "HydraTxREnd",     "HydraTxEnd",   "HydraTxEndAck",  "HydraTxDrain"};
constexpr std::array<const char*, 4> RxNames = {"HydraRxDone", "HydraRxInit", "HydraRxFInfo", "HydraRxData"};

// Does no bounds check: the caller makes sure that four bytes are there. Bytes 01 02 00 00 give
// 513.
uint32_t Le32(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
           static_cast<uint32_t>(data[at + 2]) << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutText(std::vector<uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Lower case, as the peers expect it.
void PutHex8(std::vector<uint8_t>& out, uint32_t v) {
    static constexpr char Digits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out.push_back(static_cast<uint8_t>(Digits[(v >> shift) & 0xF]));
}

// Eight hex digits of either case; false for anything else.
bool ParseHex8(std::string_view text, uint32_t& v) {
    if (text.size() < 8) return false;
    v = 0;
    for (char c : text.substr(0, 8)) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// The NUL-ended strings of a packet; a last one without its NUL counts too.
std::vector<std::string_view> NulFields(const std::vector<uint8_t>& data) {
    std::vector<std::string_view> fields;
    std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
    while (!all.empty()) {
        size_t nul = all.find('\0');
        fields.push_back(all.substr(0, nul));
        if (nul == std::string_view::npos) break;
        all.remove_prefix(nul + 1);
    }
    return fields;
}

struct TOffer {
    uint32_t Time = 0;
    uint32_t Size = 0;
    std::string_view Name;
};

// Takes time and size from the first 16 hex digits, skips the other 24 and reads the name up to a
// NUL or the end. The name is a view into data, so it must be copied before that buffer changes.
bool ParseOffer(const std::vector<uint8_t>& data, TOffer& offer) {
    std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
    if (all.size() < FInfoHexBytes || !ParseHex8(all, offer.Time) || !ParseHex8(all.substr(8), offer.Size))
        return false;
    std::string_view rest = all.substr(FInfoHexBytes);
    offer.Name = rest.substr(0, rest.find('\0'));
    return true;
}

bool IsEndOfBatch(const std::vector<uint8_t>& data) {
    return data.empty() || (data.size() == 1 && data[0] == 0);
}

// Rounds up to a power of two between MinBlock and MaxBlock: 10 becomes 64, and 100 becomes 128
// where MaxBlock allows it. The callers pass no more than a current block size, which keeps
// std::bit_ceil within its range.
uint32_t RoundBlock(uint32_t size) {
    return std::min(std::bit_ceil(std::max(size, MinBlock)), THydra::MaxBlock);
}

// The peer gets no local path, and both separators count: out\in/a.pkt gives a.pkt.
std::string BaseName(const std::string& name) {
    size_t at = name.find_last_of("/\\");
    return at == std::string::npos ? name : name.substr(at + 1);
}

} // namespace

THydra::THydra(TPort& port, uint8_t option) : TBiDirProtocol(port), option_(option) {
    Id = TProtocolId::Hydra;
    PrefixPause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
}

std::unique_ptr<THydra> CreateHydra(TPort& port, uint8_t option) {
    return std::make_unique<THydra>(port, option);
}

// Resets what an earlier session left. The base class runs first because TxBatch and RxBatch are
// written right after it and must exist by then.
void THydra::Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
                   TFinishSendFn finishSend) {
    TBiDirProtocol::Start(std::move(acceptFile), std::move(finishReceive), std::move(getNextFile),
                          std::move(finishSend));
    batchesReceived_ = 0;
    txWait_ = false;
    desired_ = option_ & LowOptions;
    TBlockSizes sizes = BlockSizesFromSpeed(LineSpeed, MinBlock, MaxBlock);
    TxBatch->BlockSize = sizes.Start;
    RxBatch->BlockSize = sizes.Start;
    timeout_ = TimeoutFromSpeed(LineSpeed, MinTimeoutSecs, MaxTimeoutSecs);
    growthThreshold_ = 2 * MaxBlock;
    sinceGrowth_ = 0;
    RestartIdle();
    txState_ = TTxState::Start;
    txOptions_ = 0;
    prefix_.clear();
    rxState_ = TRxState::Init;
    decoder_ = hydra::TDecoder();
    decoder_.Options = LowOptions;
    ClearTimer(txTimer_);
    ClearTimer(rxTimer_);
    txRetries_ = rxRetries_ = 0;
    lastBadPosition_ = 0;
    lastRPosIdIn_ = rposIdOut_ = 0;
    lastAcked_ = 0;
    txWindow_ = rxWindow_ = 0;
    lastEscaped_ = 0;
    firstInit_ = true;
    prefixPausesLeft_ = MaxPrefixPauses;
}

// Writes the cancel sequence past the packet layer and waits at most CancelPauseMs for it to
// leave. Files still open are closed by the next NextStep, which sees the Done state.
void THydra::Cancel() {
    std::string sequence(9, static_cast<char>(hydra::CAN));
    sequence.append(9, '\b');
    PutString(Port, sequence);
    Port.Flush();
    WaitEvt(Port.OutEmptyEvent(), CancelPauseMs);
    Fail(TProtocolResult::Aborted);
}

uint32_t THydra::WaitTime() {
    const TickTimer* timers[] = {&idleTimer_, &txTimer_, &rxTimer_};
    return MinTimerLeft(timers);
}

void THydra::GetStateText(std::string& text) {
    text = std::string(TxNames[static_cast<size_t>(txState_)]) + "/" + RxNames[static_cast<size_t>(rxState_)];
}

void THydra::ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) {
    GlobalFail("THydra.ReportTraf(%d,%d)", netmailBytes, fileBytes);
}

// Runs until nothing moves: a packet sent or received, a condition or a change of either state
// calls for another round, because it may unblock the other direction. Returns true once the
// session is over, false when the caller should wait for input, output or a timer.
bool THydra::NextStep() {
    pausedThisStep_ = false;
    if (txState_ != TTxState::Done) {
        bool moved;
        do {
            auto before = std::pair(txState_, rxState_);
            bool sent = TransmitStep();
            // The drain of our END has ended the session: a peer that hangs up now has done so
            // after the end, which is no loss of carrier.
            if (txState_ == TTxState::Done) break;
            int got = ReceivePacket();
            if (got > 0)
                HandlePacket(static_cast<TPacketType>(got), decoder_.Data());
            else if (got < 0)
                HandleCondition(got);
            if (txState_ != TTxState::Done) sent = TransmitStep() || sent;
            moved = sent || got != NoPacket || before != std::pair(txState_, rxState_);
        } while (moved && txState_ != TTxState::Done);
    }
    // Nothing waits for the receive timer: once it has run out it only stops holding back RPOS.
    if (TimerInstalled(rxTimer_) && TimerExpired(rxTimer_)) ClearTimer(rxTimer_);
    // These two states wait for output to leave: XData for room for the next block, Drain for an
    // empty buffer.
    WantsDrain = txState_ == TTxState::XData || txState_ == TTxState::Drain;
    if (RxBatch) {
        int32_t collected = rxState_ == TRxState::Data ? decoder_.Collected() : 0;
        RxBatch->IncompleteBytes = static_cast<uint32_t>(std::max(collected, 0));
    }
    // Reached after a failure, a cancel or a normal end. Open files must be finished before
    // ReleaseBatches, since FinishSend and FinishReceive do nothing without their batch.
    if (Result != TProtocolResult::Ok || txState_ == TTxState::Done) {
        if (!NoRxFile()) FinishReceive(TReceiveDisposition::Unfinished);
        if (!NoTxFile()) FinishSend(TSendDisposition::Aborted);
    }
    if (txState_ != TTxState::Done) return false;
    ReleaseBatches();
    return true;
}

// Keeps the first failure: a lost carrier after a fatal error does not replace it. A handler must
// not set txState_ after calling this, or it would overwrite Done and the session would go on.
void THydra::Fail(TProtocolResult result) {
    if (Result == TProtocolResult::Ok) Result = result;
    txState_ = TTxState::Done;
}

void THydra::FinishSend(TSendDisposition disposition) {
    if (!TxBatch) return;
    if (FFinishSend && !NoTxFile()) {
        FFinishSend(*this, disposition);
    } else {
        TxBatch->Stream.reset();
        TxBatch->Clear();
    }
}

void THydra::FinishReceive(TReceiveDisposition disposition) {
    if (!RxBatch) return;
    if (FFinishReceive && !NoRxFile()) {
        FFinishReceive(*this, disposition);
    } else {
        RxBatch->Stream.reset();
        RxBatch->Clear();
    }
}

// The position word of an answer: a negative ProtocolWord, -1 for refused or -2 for not now, wins
// over the real offset. TxWord does the same for the EOF packet.
int32_t THydra::RxWord() const {
    return RxBatch->ProtocolWord < 0 ? RxBatch->ProtocolWord : static_cast<int32_t>(RxBatch->Position);
}

int32_t THydra::TxWord() const {
    return TxBatch->ProtocolWord < 0 ? TxBatch->ProtocolWord : static_cast<int32_t>(TxBatch->Position);
}

bool THydra::SeekTx(uint32_t position) {
    return TxBatch->Stream &&
           TxBatch->Stream->Seek(position, TSeekOrigin::Begin) == static_cast<int64_t>(position);
}

void THydra::LogUnknownPosition(int32_t word) {
    Ask(TProtocolEvent::DetailLevel16, Format("Unknown FPos (%d", word));
}

void THydra::LogPastTheEnd(uint32_t position) {
    Ask(TProtocolEvent::DetailLevel3, Format("The receiver claims position %d of %s, past its end (%d bytes)",
                                             position, EscapeRemoteText(TxBatch->FileName), TxBatch->Size));
}

// The first wait is the full timeout, a repeat gets half of it: with 40 seconds, 40 and then 20.
void THydra::SetTxRetryTimer() {
    SetTxTimer(txRetries_ == 0 ? timeout_ : timeout_ / 2);
}

// Sends the prefix the peer asked for, unencoded, before a packet: 0xDD and 0xDE ask for a pause,
// and 0xDF stands for a NUL, which the NUL-ended INIT field cannot hold.
void THydra::WritePrefix() {
    for (char c : prefix_) {
        auto b = static_cast<uint8_t>(c);
        if (b == 0xDD || b == 0xDE) {
            // A remote's prefix must not hold the line thread: the pauses past the first of a step
            // and past the session's few are left out.
            if (pausedThisStep_ || prefixPausesLeft_ == 0) continue;
            pausedThisStep_ = true;
            --prefixPausesLeft_;
            Port.Flush();
            if (PrefixPause) PrefixPause();
        } else {
            Port.PutChar(b == 0xDF ? 0 : b);
        }
    }
}

// lastEscaped_ is kept from one packet to the next rather than reset, so packets must be encoded
// in the order they go out. Data is written in one piece without a flush; control packets are
// flushed at once, because the peer's next move depends on them.
void THydra::SendPacket(TPacketType type, std::span<const uint8_t> data) {
    sendBuffer_.clear();
    hydra::EncodePacket(type, data, txOptions_, lastEscaped_, sendBuffer_);
    WritePrefix();
    if (type == TPacketType::Data) {
        Port.Write(sendBuffer_.data(), static_cast<int32_t>(sendBuffer_.size()));
    } else {
        for (uint8_t b : sendBuffer_) Port.PutChar(b);
        Port.Flush();
    }
}

void THydra::SendWord(TPacketType type, int32_t word) {
    std::vector<uint8_t> data;
    PutLe32(data, static_cast<uint32_t>(word));
    SendPacket(type, data);
}

// Twelve bytes: the wanted offset or a negative word, the block size asked for, and the id by
// which the sender tells a repeat from a new request.
void THydra::SendRPos(int32_t word, uint32_t blockSize, int32_t id) {
    std::vector<uint8_t> data;
    PutLe32(data, static_cast<uint32_t>(word));
    PutLe32(data, blockSize);
    PutLe32(data, static_cast<uint32_t>(id));
    SendPacket(TPacketType::RPos, data);
}

// INIT is a row of NUL-ended strings in the order OnInit reads them: revision and program,
// possible options, desired options, both windows, prefix. A stray NUL, such as one in the event
// text, would shift the fields behind it.
void THydra::SendInit() {
    std::vector<uint8_t> data;
    PutHex8(data, Revision);
    PutText(data, AppInfo);
    std::string event = EventText;
    std::erase(event, '\0');
    PutText(data, event);
    data.push_back(0);
    PutText(data, hydra::OptionNames(hydra::AllOptions));
    data.push_back(0);
    PutText(data, hydra::OptionNames(desired_));
    data.push_back(0);
    PutHex8(data, TxWindowLimit);
    PutHex8(data, RxWindowLimit);
    data.push_back(0);
    data.push_back(0);
    SendPacket(TPacketType::Init, data);
}

void THydra::SendFInfo() {
    const TBatch& tx = *TxBatch;
    std::vector<uint8_t> data;
    PutHex8(data, tx.FileTime);
    PutHex8(data, tx.Size);
    for (int i = 0; i < 3; ++i) PutHex8(data, 0);
    // The name twice: receivers that read the real-name field after the first one (ifcico
    // among them) give a name that is no DOS name a made-up one when that field is missing.
    const std::string name = BaseName(tx.FileName);
    for (int i = 0; i < 2; ++i) {
        PutText(data, name);
        data.push_back(0);
    }
    SendPacket(TPacketType::FInfo, data);
}

// Runs the state machine until a pass leaves the state as it was, and tells whether anything was
// sent. XData keeps its state after a normal block, so at most one data block goes out per call
// and incoming packets are looked at between blocks.
bool THydra::TransmitStep() {
    bool sent = false;
    for (;;) {
        TTxState before = txState_;
        sent = RunTxState() || sent;
        if (txState_ == before) return sent;
    }
}

bool THydra::RunTxState() {
    switch (txState_) {
    case TTxState::Start:
        PutString(Port, "hydra\r");
        SendPacket(TPacketType::Start, {});
        SetTxTimer(StartWaitSecs);
        txState_ = TTxState::SWait;
        return true;
    case TTxState::SWait:
        // The peer's INIT ends this wait too: it shows that the peer is already past its START.
        if (rxState_ != TRxState::Init) {
            TxTimerOff();
            txRetries_ = 0;
            txState_ = TTxState::Init;
        }
        return false;
    case TTxState::Init:
        SendInit();
        // INIT itself went out with the options used so far, none the first time. Later packets
        // use what the decoder takes: LowOptions until the peer's INIT has been read, the
        // negotiated set from then on.
        txOptions_ = decoder_.Options;
        SetTxTimer(timeout_ / 2);
        txState_ = TTxState::InitAck;
        return true;
    case TTxState::RInit:
        // Our INIT has been acknowledged, but the peer's own must be read too, since it brings the
        // options and windows. No retry timer runs here, only the idle timer.
        if (rxState_ != TRxState::Init) {
            TxTimerOff();
            txRetries_ = 0;
            txState_ = TTxState::NextFile;
        }
        return false;
    case TTxState::NextFile:
        TxTimerOff();
        txRetries_ = 0;
        // RPOS ids count per file on the receiving side.
        lastRPosIdIn_ = 0;
        NextFileThatFits();
        txState_ = TTxState::FInfo;
        return false;
    case TTxState::FInfo:
        if (NoTxFile()) {
            if (txRetries_ == 0) Ask(TProtocolEvent::SendEndOfBatch);
            const uint8_t end[1] = {0};
            SendPacket(TPacketType::FInfo, end);
        } else {
            SendFInfo();
        }
        SetTxRetryTimer();
        txState_ = TTxState::FInfoAck;
        return true;
    case TTxState::XData:
        return SendDataBlock();
    case TTxState::XWait:
        if (rxState_ == TRxState::Done) txState_ = TTxState::XData;
        return false;
    case TTxState::Eof:
        SendWord(TPacketType::Eof, TxWord());
        SetTxRetryTimer();
        txState_ = TTxState::EofAck;
        return true;
    case TTxState::REnd:
        // Our batch is done, but END must wait until the peer has ended its own.
        if (rxState_ == TRxState::Done) {
            TxTimerOff();
            txRetries_ = 0;
            txState_ = TTxState::End;
        }
        return false;
    case TTxState::End:
        // Sent twice so that one lost packet does not cost a timeout.
        SendPacket(TPacketType::End, {});
        SendPacket(TPacketType::End, {});
        SetTxTimer(timeout_ / 2);
        txState_ = TTxState::EndAck;
        return true;
    case TTxState::Drain:
        if (Port.OutUsed() == 0) {
            Ask(TProtocolEvent::TransferComplete);
            txState_ = TTxState::Done;
        }
        return false;
    default:
        return false;
    }
}

// Asks the engine for files until one fits or none is left. A file too large is finished as Later
// and the next one asked for; an empty batch makes the FInfo state send the end of the batch.
void THydra::NextFileThatFits() {
    TBatch& tx = *TxBatch;
    for (;;) {
        tx.Clear();
        if (FGetNextFile) FGetNextFile(*this);
        if (NoTxFile() || tx.Size <= LargestFile) return;
        // The receiver would fail at the 2 GiB mark, and the next session would start it again
        // from 0: the file waits for a protocol that carries it.
        Ask(TProtocolEvent::DetailLevel3,
            Format("Cannot send %s over Hydra: %d bytes do not fit its 32-bit positions (2 GiB or more)",
                   EscapeRemoteText(tx.FileName), tx.Size));
        FinishSend(TSendDisposition::Later);
    }
}

bool THydra::SendDataBlock() {
    TBatch& tx = *TxBatch;
    // OutOfPlace sets txWait_ after repeated receive errors; sending pauses only while a file is
    // really coming in.
    if (txWait_ && rxState_ == TRxState::Data) {
        SetTxTimer(QuietWaitSecs);
        txState_ = TTxState::XWait;
        return false;
    }
    // At most one block may be waiting when the next is added, so after an RPOS little unwanted
    // data is still queued in front of the right data.
    if (Port.OutUsed() > static_cast<int32_t>(tx.BlockSize)) return false;
    // An empty file comes straight here: 0 >= 0 leads to an EOF with position 0 and no data block.
    if (tx.ProtocolWord < 0 || tx.Position >= tx.Size) {
        txState_ = TTxState::Eof;
        return false;
    }
    uint32_t want = std::min(tx.BlockSize, tx.Size - tx.Position);
    blockBuffer_.resize(4 + want);
    size_t got = tx.Stream ? tx.Stream->Read(blockBuffer_.data() + 4, want) : 0;
    // The file should have had more bytes, so reading none is an error. The word is set after
    // FinishSend, which may clear the batch, and makes the EOF carry -2, so that the peer does not
    // take the part for a whole file.
    if (got == 0) {
        FinishSend(TSendDisposition::ReadError);
        ++ErrorCount;
        tx.ProtocolWord = -2;
        txState_ = TTxState::Eof;
        return false;
    }
    for (int i = 0; i < 4; ++i)
        blockBuffer_[static_cast<size_t>(i)] = static_cast<uint8_t>(tx.Position >> (8 * i));
    blockBuffer_.resize(4 + got);
    SendPacket(TPacketType::Data, blockBuffer_);
    tx.Position += static_cast<uint32_t>(got);
    if (tx.BlockSize < MaxBlock) {
        sinceGrowth_ += static_cast<uint32_t>(got);
        // Blocks double after enough bytes without a reposition. At MaxBlock the threshold drops
        // to 0, from which OnRPos builds it up again.
        if (sinceGrowth_ >= growthThreshold_) {
            tx.BlockSize = std::min(tx.BlockSize * 2, MaxBlock);
            sinceGrowth_ = 0;
            if (tx.BlockSize == MaxBlock) growthThreshold_ = 0;
        }
    }
    // With a window of 8192 and the last acknowledgement at 4096, sending stops once the position
    // reaches 12288. A window of 0 means no limit.
    if (txWindow_ != 0 && tx.Position >= lastAcked_ + txWindow_) {
        SetTxRetryTimer();
        txState_ = TTxState::DataAck;
    }
    return true;
}

// Returns a packet type above zero, a condition below zero or NoPacket. The conditions are checked
// before the input, so waiting bytes do not hide an abort, a lost carrier or a timer. Broken
// packets get no answer here; the gap they leave shows up as a wrong offset or a timeout.
int THydra::ReceivePacket() {
    if (AbortRequest) return AbortAsked;
    if (Port.DCD() != Port.Carrier()) {
        Port.SetCarrier(!Port.Carrier());
        return LostCarrier;
    }
    if (TimerInstalled(idleTimer_) && TimerExpired(idleTimer_)) return IdleTimeout;
    if (TimerInstalled(txTimer_) && TimerExpired(txTimer_)) return TxTimeout;
    uint8_t b;
    while (Port.GetChar(b)) {
        switch (decoder_.Feed(b)) {
        case hydra::TDecoder::TResult::None:
        case hydra::TDecoder::TResult::BadEncoding:
            break;
        case hydra::TDecoder::TResult::Packet:
            return static_cast<int>(decoder_.Type());
        case hydra::TDecoder::TResult::Cancelled:
            return Cancelled;
        case hydra::TDecoder::TResult::TooLong:
            ++ErrorCount;
            break;
        case hydra::TDecoder::TResult::BadCrc:
            ++ErrorCount;
            Ask(TProtocolEvent::BlockCrcError);
            break;
        }
    }
    return NoPacket;
}

void THydra::HandleCondition(int condition) {
    switch (condition) {
    case IdleTimeout:
        Fail(TProtocolResult::FatalTimeout);
        return;
    case AbortAsked:
        Fail(TProtocolResult::Aborted);
        return;
    case Cancelled:
        Fail(TProtocolResult::AbortedByRemote);
        return;
    case LostCarrier:
        // Once END is being exchanged both batches are done, so a peer that hangs up early has
        // lost nothing. The test relies on the order of TTxState, as do the range tests in the
        // handlers.
        if (txState_ >= TTxState::End && txState_ <= TTxState::Drain)
            txState_ = TTxState::Done;
        else
            Fail(TProtocolResult::CarrierLost);
        return;
    default:
        break;
    }
    // These states wait for the peer's files, which may take long. IDLE shows that we are alive,
    // no retry is counted, and the idle timer limits the wait.
    if (txState_ == TTxState::XWait || txState_ == TTxState::REnd) {
        SendPacket(TPacketType::Idle, {});
        SetTxTimer(QuietWaitSecs);
        return;
    }
    ++ErrorCount;
    // Ten timeouts in a row lead to a repeat, the eleventh fails the session. Handlers that see
    // progress set the count back to 0.
    if (++txRetries_ > MaxRetries) {
        Fail(TProtocolResult::FatalError);
        return;
    }
    TxTimerOff();
    Ask(TProtocolEvent::ProtocolTimeout);
    // A waiting state goes back to the one that sends its packet, so TransmitStep sends it again.
    switch (txState_) {
    case TTxState::SWait:
        txState_ = TTxState::Start;
        break;
    case TTxState::InitAck:
        txState_ = TTxState::Init;
        break;
    case TTxState::FInfoAck:
        txState_ = TTxState::FInfo;
        break;
    case TTxState::DataAck:
        // No DATAACK came. The position is still at the window's edge, so one more block goes out,
        // or the EOF if the file is finished, and the wait begins again.
        txState_ = TTxState::XData;
        break;
    case TTxState::EofAck:
        txState_ = TTxState::Eof;
        break;
    case TTxState::EndAck:
        txState_ = TTxState::End;
        break;
    case TTxState::Drain:
        txState_ = TTxState::Done;
        break;
    default:
        break;
    }
}

void THydra::HandlePacket(TPacketType type, const std::vector<uint8_t>& data) {
    switch (type) {
    case TPacketType::Start:
        OnStart();
        break;
    case TPacketType::Init:
        OnInit(data);
        break;
    case TPacketType::InitAck:
        OnInitAck();
        break;
    case TPacketType::FInfo:
        OnFInfo(data);
        break;
    case TPacketType::FInfoAck:
        // Le32 needs four bytes; a shorter packet is dropped and left to the retry timers.
        if (data.size() >= 4) OnFInfoAck(static_cast<int32_t>(Le32(data, 0)));
        break;
    case TPacketType::Data:
        OnData(data);
        break;
    case TPacketType::DataAck:
        if (data.size() >= 4) OnDataAck(Le32(data, 0));
        break;
    case TPacketType::RPos:
        OnRPos(data);
        break;
    case TPacketType::Eof:
        if (data.size() >= 4) OnEof(static_cast<int32_t>(Le32(data, 0)));
        break;
    case TPacketType::EofAck:
        OnEofAck();
        break;
    case TPacketType::End:
        OnEnd();
        break;
    case TPacketType::Idle:
        OnIdle();
        break;
    default:
        break;
    }
}

void THydra::OnStart() {
    // A late START is ignored: once INIT is out, going back would undo the handshake.
    if (txState_ != TTxState::Start && txState_ != TTxState::SWait) return;
    RestartIdle();
    TxTimerOff();
    txRetries_ = 0;
    txState_ = TTxState::Init;
}

// Settles options and windows and opens the receiving side. A repeated INIT, as after a lost
// INITACK, changes nothing and is only acknowledged again.
void THydra::OnInit(const std::vector<uint8_t>& data) {
    if (rxState_ == TRxState::Init) {
        std::vector<std::string_view> f = NulFields(data);
        // Missing fields become empty views, so a short INIT can be indexed up to f[4].
        f.resize(std::max<size_t>(f.size(), 5));
        uint32_t revision = 0;
        if (!ParseHex8(f[0], revision)) revision = 0;
        std::string_view appInfo = f[0].size() > 8 ? f[0].substr(8) : std::string_view();
        uint8_t possible = hydra::ParseOptionNames(f[1]);
        peerDesired_ = hydra::ParseOptionNames(f[2]);
        // An option counts when either side wants it or it is in GrantedOptions, but only if the
        // peer lists it as possible. One that we demand and the peer cannot do fails the session
        // in the next test.
        auto negotiated = static_cast<uint8_t>((desired_ | GrantedOptions | peerDesired_) & possible);
        if ((desired_ & ~negotiated) != 0) {
            Fail(TProtocolResult::IncompatibleOptions);
            SendPacket(TPacketType::InitAck, {});
            return;
        }
        uint32_t peerTx = 0, peerRx = 0;
        if (f[3].size() == 16 && ParseHex8(f[3], peerTx) && ParseHex8(f[3].substr(8), peerRx)) {
            auto window = [](uint32_t peer, uint32_t limit) {
                // 0 means no window. A limit of 4096 turns a peer's 8192 or 0 into 4096 and leaves
                // 2048 alone; with a limit of 0 the peer's value stands. A value with the top bit
                // set counts as 0.
                uint32_t w = static_cast<int32_t>(peer) < 0 ? 0 : peer;
                return limit != 0 && (w == 0 || w > limit) ? limit : w;
            };
            // Crosswise: the peer's receive window bounds what we send, and its send window
            // decides whether we acknowledge data.
            txWindow_ = window(peerRx, TxWindowLimit);
            rxWindow_ = window(peerTx, RxWindowLimit);
        }
        prefix_ = std::string(f[4].substr(0, MaxPrefix));
        decoder_.Options = negotiated;
        if (firstInit_) {
            firstInit_ = false;
            LogFirstInit(appInfo, revision, peerDesired_);
        }
        txOptions_ = negotiated;
        rxState_ = TRxState::FInfo;
    }
    SendPacket(TPacketType::InitAck, {});
}

// decoder_.Options must hold the negotiated set before this call, since the accepted and refused
// options are taken from it. The revision is a Unix time, logged as a date.
void THydra::LogFirstInit(std::string_view appInfo, uint32_t peerRevision, uint8_t peerDesired) {
    Ask(TProtocolEvent::DetailLevel16, "Other's AppInfo=\"" + EscapeRemoteText(appInfo) + "\"");
    TSystemTime st = UnixToSysTime(peerRevision);
    std::string text = Format("Other's HydraRev=%.2d-%s-%d, flags: ", st.Day, MonthName3(st.Month), st.Year) +
                       hydra::OptionNames(decoder_.Options);
    auto refused = static_cast<uint8_t>(peerDesired & ~decoder_.Options);
    if (refused != 0) text += " (" + hydra::OptionNames(refused) + ")";
    Ask(TProtocolEvent::DetailLevel16, text);
    if (txWindow_ != 0 || rxWindow_ != 0)
        Ask(TProtocolEvent::DetailLevel16, Format("Window tx=%d, rx=%d", txWindow_, rxWindow_));
}

void THydra::OnInitAck() {
    if (txState_ != TTxState::Init && txState_ != TTxState::InitAck) return;
    RestartIdle();
    TxTimerOff();
    txRetries_ = 0;
    txState_ = TTxState::RInit;
}

void THydra::OnFInfo(const std::vector<uint8_t>& data) {
    if (rxState_ == TRxState::Data) {
        // The sender missed our FINFOACK and offers the open file again: answer it again.
        TOffer offer;
        if (ParseOffer(data, offer) && offer.Name == RxBatch->FileName && offer.Size == RxBatch->Size) {
            SendWord(TPacketType::FInfoAck, RxWord());
            return;
        }
        // Another offer means that the sender has given up the open file, so that one is closed
        // before the new offer is taken.
        FinishReceive(TReceiveDisposition::Unfinished);
        rxState_ = TRxState::FInfo;
    }
    if (rxState_ == TRxState::FInfo) {
        RestartIdle();
        if (IsEndOfBatch(data)) {
            Ask(TProtocolEvent::ReceiveEndOfBatch);
            // The acknowledgement below sends RxWord, so these zeros keep the last file's word out
            // of it.
            RxBatch->Position = 0;
            RxBatch->RestartOffset = 0;
            RxBatch->ProtocolWord = 0;
            rxState_ = TRxState::Done;
            ++batchesReceived_;
        } else {
            AcceptOffer(data);
        }
    } else if (rxState_ == TRxState::Done) {
        if (!IsEndOfBatch(data)) RxBatch->ProtocolWord = -2;
    } else {
        return;
    }
    if (txState_ != TTxState::Done) SendWord(TPacketType::FInfoAck, RxWord());
}

void THydra::AcceptOffer(const std::vector<uint8_t>& data) {
    TBatch& rx = *RxBatch;
    rx.Clear();
    TOffer offer;
    // An offer we cannot use still goes to the receive callback, without a name, so that the
    // callback refuses it as its own and counts it like any other refused file.
    if (!ParseOffer(data, offer)) {
        Ask(TProtocolEvent::DetailLevel3, "A file offer without its size and time: passed on without a name");
    } else if (!rx.SetFileName(offer.Name)) {
        Ask(TProtocolEvent::DetailLevel3,
            Format("A file offer with a name of %d bytes: passed on without a name", offer.Name.size()));
    } else {
        rx.FileTime = offer.Time;
        rx.Size = offer.Size;
    }
    // Position, as the callback leaves it, becomes the offset in our FINFOACK, from which the
    // sender starts. With no callback the answer is Delay, and the peer gets -2.
    TAcceptAnswer answer = FAcceptFile ? FAcceptFile(*this) : TAcceptAnswer::Delay;
    switch (answer) {
    case TAcceptAnswer::Accept:
        // Errors and RPOS ids count per file; the sending side resets its id at NextFile to match.
        ClearTimer(rxTimer_);
        rxRetries_ = 0;
        lastBadPosition_ = 0;
        rposIdOut_ = 0;
        rxState_ = TRxState::Data;
        break;
    case TAcceptAnswer::Refuse:
        rx.ProtocolWord = -1;
        break;
    case TAcceptAnswer::Disconnect:
        Fail(TProtocolResult::IncompatibleOptions);
        break;
    default:
        rx.ProtocolWord = -2;
        break;
    }
}

void THydra::OnFInfoAck(int32_t word) {
    if (txState_ != TTxState::FInfo && txState_ != TTxState::FInfoAck) return;
    RestartIdle();
    txRetries_ = 0;
    if (NoTxFile()) {
        SetTxTimer(QuietWaitSecs);
        txState_ = TTxState::REnd;
        return;
    }
    TxTimerOff();
    TBatch& tx = *TxBatch;
    // -1 closes the file as refused, -2 as one to send later; either way no data follows and the
    // next file is offered.
    if (word == -2 || word == -1) {
        FinishSend(word == -1 ? TSendDisposition::Refused : TSendDisposition::Later);
        txState_ = TTxState::NextFile;
        return;
    }
    if (word < 0) {
        LogUnknownPosition(word);
        Fail(TProtocolResult::FatalError);
        return;
    }
    auto position = static_cast<uint32_t>(word);
    // An offset equal to the size is valid: the peer has it all, and SendDataBlock goes straight
    // to the EOF.
    if (position > tx.Size) {
        LogPastTheEnd(position);
        Fail(TProtocolResult::FatalError);
        return;
    }
    // The peer has the bytes before this offset: RestartOffset records them, the window starts
    // here, and so does the mark from which CountReposition measures progress.
    tx.Position = tx.RestartOffset = lastAcked_ = position;
    repositionMark_ = position;
    idleRepositions_ = 0;
    if (position != 0) {
        Ask(TProtocolEvent::TransmittingFrom);
        if (!SeekTx(position)) {
            FinishSend(TSendDisposition::ReadError);
            tx.ProtocolWord = -2;
            txState_ = TTxState::Eof;
            return;
        }
    }
    txState_ = TTxState::XData;
}

void THydra::OnData(const std::vector<uint8_t>& data) {
    if (data.size() < 4) return;
    TBatch& rx = *RxBatch;
    // A skip or refusal requested from outside is acted on at the next data packet. Both flags are
    // cleared so that the next file is not hit too; when both are set, refusing wins.
    if (rxState_ == TRxState::Data && (SkipRequest || RefuseRequest)) {
        bool refuse = RefuseRequest.exchange(false);
        SkipRequest = false;
        FinishReceive(refuse ? TReceiveDisposition::Refused : TReceiveDisposition::Skipped);
        // Set after FinishReceive, which may clear the batch. While data of the old file is still
        // arriving, OutOfPlace repeats this word through RxWord.
        rx.ProtocolWord = refuse ? -1 : -2;
        SendRPos(rx.ProtocolWord, rx.BlockSize, ++rposIdOut_);
        rxState_ = TRxState::FInfo;
        RestartIdle();
        return;
    }
    uint32_t position = Le32(data, 0);
    // Only the block that continues the file exactly is written; a repeat, a gap or data after a
    // failed write goes to OutOfPlace.
    if (rxState_ == TRxState::Data && position == rx.Position && rx.ProtocolWord == 0 && rx.Stream) {
        size_t length = data.size() - 4;
        if (rx.Stream->Write(data.data() + 4, length) != length) {
            FinishReceive(TReceiveDisposition::WriteError);
            rx.ProtocolWord = -2;
            // The RPOS below counts as the first request. rxState_ stays Data until the sender
            // answers with an EOF of -2, and the timer keeps blocks already under way from asking
            // again at once.
            rxRetries_ = 1;
            SendRPos(-2, 0, ++rposIdOut_);
            SetTimerSecs(rxTimer_, timeout_);
            return;
        }
        rxRetries_ = 0;
        ClearTimer(rxTimer_);
        rx.Position += static_cast<uint32_t>(length);
        RestartIdle();
        if (rxWindow_ != 0) SendWord(TPacketType::DataAck, static_cast<int32_t>(rx.Position));
        return;
    }
    OutOfPlace(position, TProtocolEvent::BadPacket);
}

// Answers a block or EOF at the wrong offset with an RPOS, at most once per run of rxTimer_. After
// a loss many blocks may still be under way, and a request for each would make the sender go back
// again and again.
void THydra::OutOfPlace(uint32_t position, TProtocolEvent event) {
    TBatch& rx = *RxBatch;
    // An offset not above the last bad one shows that the sender went back, so the count of
    // requests starts again.
    if (static_cast<int64_t>(position) <= lastBadPosition_) rxRetries_ = 0;
    lastBadPosition_ = position;
    if (TimerInstalled(rxTimer_) && !TimerExpired(rxTimer_)) return;
    ClearTimer(rxTimer_);
    // After five requests the side that did not originate the session stops sending, which leaves
    // the line to one direction. The originator does not do this, or both could end up waiting for
    // each other.
    if (!Originator && rxRetries_ > WaitingRetries && txState_ < TTxState::REnd) {
        txWait_ = true;
        rxRetries_ = 0;
    }
    ++ErrorCount;
    if (++rxRetries_ > MaxRetries) {
        Fail(TProtocolResult::FatalError);
        return;
    }
    // Requests 1, 2 and 3 share an id and the fourth gets a new one: the sending side passes over
    // the first repeats of an id but acts at once on a new one.
    if (rxRetries_ == 1 || rxRetries_ == 4) ++rposIdOut_;
    rx.BlockSize = RoundBlock(rx.BlockSize / 2);
    Ask(event);
    SendRPos(RxWord(), rx.BlockSize, rposIdOut_);
    SetTimerSecs(rxTimer_, timeout_);
}

void THydra::OnDataAck(uint32_t position) {
    if (txState_ < TTxState::XData || txState_ > TTxState::EofAck || txWindow_ == 0) return;
    if (position > lastAcked_) lastAcked_ = position;
    // Only an offset we have really sent counts as progress; a claim beyond our position must not
    // clear the reposition count.
    if (position > repositionMark_ && position <= TxBatch->Position) {
        repositionMark_ = position;
        idleRepositions_ = 0;
    }
    if (txState_ == TTxState::DataAck && TxBatch->Position < lastAcked_ + txWindow_) {
        txState_ = TTxState::XData;
        TxTimerOff();
        txRetries_ = 0;
    }
}

void THydra::OnRPos(const std::vector<uint8_t>& data) {
    if (data.size() < 12 || txState_ < TTxState::XData || txState_ > TTxState::EofAck) return;
    auto word = static_cast<int32_t>(Le32(data, 0));
    uint32_t blockSize = Le32(data, 4);
    auto id = static_cast<int32_t>(Le32(data, 8));
    // A new id is acted on at once. The same id again repeats a request already served, whose data
    // may be on its way: counts 2 and 3 are dropped, 4 is served again, and a count above ten
    // fails the session.
    if (id == lastRPosIdIn_) {
        if (++txRetries_ > MaxRetries) {
            Fail(TProtocolResult::FatalError);
            return;
        }
        if (txRetries_ != ActedRepeat) return;
    } else {
        lastRPosIdIn_ = id;
        txRetries_ = 1;
    }
    TxTimerOff();
    RestartIdle();
    TBatch& tx = *TxBatch;
    // Without an open file (it ended while this was on its way) a position claims nothing.
    const bool open = !NoTxFile();
    if (open && word >= 0 && static_cast<uint32_t>(word) > tx.Size) {
        LogPastTheEnd(static_cast<uint32_t>(word));
        Fail(TProtocolResult::FatalError);
        return;
    }
    // The receiver has more than we sent from here: those bytes do not count as sent now.
    if (word >= 0 && static_cast<uint32_t>(word) > tx.Position)
        tx.RestartOffset += static_cast<uint32_t>(word) - tx.Position;
    if (word == -1 || word == -2) {
        FinishSend(word == -1 ? TSendDisposition::Refused : TSendDisposition::Later);
        tx.ProtocolWord = word;
        // Not straight to NextFile: the EOF and its acknowledgement mark the point after which no
        // data of this file is under way.
        txState_ = TTxState::Eof;
        return;
    }
    if (word < 0) {
        LogUnknownPosition(word);
        Fail(TProtocolResult::FatalError);
        return;
    }
    if (open && !CountReposition(static_cast<uint32_t>(word))) return;
    // Takes the peer's size if it is smaller, else half of ours: from 512, a request for 256 gives
    // 256, and so does one for 512. A request for 0 gives MinBlock.
    tx.BlockSize = RoundBlock(blockSize < tx.BlockSize ? blockSize : tx.BlockSize / 2);
    sinceGrowth_ = 0;
    // Repositions slow the growth down, up to 8 times MaxBlock of data before a block may double.
    growthThreshold_ = std::min(growthThreshold_ + 2 * MaxBlock, 8 * MaxBlock);
    ++ErrorCount;
    tx.Position = static_cast<uint32_t>(word);
    Ask(TProtocolEvent::ResendingFrom);
    if (!SeekTx(tx.Position)) {
        FinishSend(TSendDisposition::ReadError);
        tx.ProtocolWord = -2;
        txState_ = TTxState::Eof;
        return;
    }
    // A pause in XWait goes on; the new position is used once it ends.
    if (txState_ != TTxState::XWait) txState_ = TTxState::XData;
}

// Counts requests that do not reach beyond the highest offset the peer is known to have. Ten are
// served and the eleventh fails the session; a higher offset, here or in a DATAACK, starts the
// count anew.
bool THydra::CountReposition(uint32_t position) {
    if (position > repositionMark_) {
        repositionMark_ = position;
        idleRepositions_ = 0;
    }
    // A new RPOS id restarts the retries of each request, so only this count stops a receiver
    // that asks for the same data for ever.
    if (++idleRepositions_ <= MaxRetries) return true;
    Ask(TProtocolEvent::DetailLevel3,
        Format("The receiver asked for %s from offset %d %d times without taking new data",
               EscapeRemoteText(TxBatch->FileName), position, idleRepositions_));
    Fail(TProtocolResult::FatalError);
    return false;
}

void THydra::OnEof(int32_t word) {
    TBatch& rx = *RxBatch;
    if (rxState_ == TRxState::Data) {
        if (word == -1 || word == -2) {
            FinishReceive(word == -1 ? TReceiveDisposition::Refused : TReceiveDisposition::Skipped);
            rxState_ = TRxState::FInfo;
            RestartIdle();
        } else if (word < 0) {
            LogUnknownPosition(word);
            Fail(TProtocolResult::FatalError);
            return;
        } else if (static_cast<uint32_t>(word) == rx.Position) {
            // The sender's end decides the size, even where the offer named another.
            rx.Size = rx.Position;
            FinishReceive(rx.ProtocolWord == 0 ? TReceiveDisposition::Complete
                                               : TReceiveDisposition::Unfinished);
            rxState_ = TRxState::FInfo;
            RestartIdle();
        } else {
            OutOfPlace(static_cast<uint32_t>(word), TProtocolEvent::BadEof);
        }
    }
    // Also answers an EOF repeated after a lost EOFACK, or one that follows a skip. After
    // OutOfPlace the state is still Data, so no EOFACK goes out and the sender has to go back.
    if (rxState_ == TRxState::FInfo && txState_ != TTxState::Done) SendPacket(TPacketType::EofAck, {});
}

void THydra::OnEofAck() {
    if (txState_ != TTxState::Eof && txState_ != TTxState::EofAck) return;
    RestartIdle();
    // A file closed earlier by a refusal or a read error has nothing left to report; otherwise
    // Size becomes what was really sent before the callback sees it.
    if (!NoTxFile()) {
        TxBatch->Size = TxBatch->Position;
        FinishSend(TSendDisposition::Sent);
    }
    txState_ = TTxState::NextFile;
}

void THydra::OnEnd() {
    // An END that comes before we have sent ours is ignored, since our side may still have work to
    // do. The answer goes out three times because nothing acknowledges it.
    if (txState_ != TTxState::End && txState_ != TTxState::EndAck) return;
    for (int i = 0; i < 3; ++i) SendPacket(TPacketType::End, {});
    txState_ = TTxState::Drain;
}

// IDLE proves that the peer is alive while we have files to send. A sender held back in XWait also
// takes it as leave to go on, and txWait_ is cleared so that it does not pause again at once.
void THydra::OnIdle() {
    if (txState_ >= TTxState::NextFile && txState_ <= TTxState::EofAck) RestartIdle();
    if (txState_ != TTxState::XWait) return;
    txWait_ = false;
    TxTimerOff();
    txRetries_ = 0;
    txState_ = TTxState::XData;
}
