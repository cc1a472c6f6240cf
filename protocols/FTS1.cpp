/*
 * Receives files block by block as a state machine; for sending it only stores the callbacks.
 * After InitReceive the caller repeats ReceiveStep, which checks the line and lets Run move state_
 * on until it has to wait or the session ends. A file goes from the C request through its header
 * block and the accept callback to numbered data blocks and the EOT; then the cycle starts again,
 * until an EOT comes in place of a header. Timer, retries_ and reader_ are shared by the states,
 * so SendC and SendNak set them up anew before they ask for a block.
 */
#include "protocols/FTS1.h"

#include <algorithm>
#include <cstring>

#include "config/store/CfgStore.h"
#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "core/threads/xThreads.h"
#include "protocols/Fts1PacketHeader.h"
#include "protocols/RemoteText.h"

using fts1::TReadResult;

namespace {

// Twenty requests go out and the next try fails; at three seconds each, a silent line is given up
// after about a minute.
constexpr uint32_t MaxCRetries = 20;
constexpr uint32_t MaxNakRetries = 10;
constexpr uint32_t WaitHeaderSecs = 3;
constexpr uint32_t WaitDataSecs = 10;
// An EOT this soon after the last block belongs to it even before the size is reached.
constexpr uint32_t EarlyEndGraceTicks = 3;
constexpr uint32_t DrainTicks = 2;

// Low byte first: 00 10 00 00 reads as 4096. Each byte is widened before its shift, so a high top
// byte cannot overflow a signed int.
uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t LittleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// NUL-padded; the name ends at the first blank or NUL.
std::string HeaderName(const uint8_t* p, size_t size) {
    size_t n = 0;
    while (n < size && p[n] != '\0' && p[n] != ' ') ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// strnlen stops at the field's end, since text that fills the field has no NUL.
std::string HeaderText(const uint8_t* p, size_t size) {
    const auto* text = reinterpret_cast<const char*>(p);
    return TrimBlanks(std::string_view(text, strnlen(text, size)));
}

} // namespace

TFTS1Protocol::TFTS1Protocol(TPort& port) : TOneWayProtocol(port) {
    Id = TProtocolId::FTS0001;
}

std::unique_ptr<TFTS1Protocol> CreateFTS1Protocol(TPort& port) {
    return std::make_unique<TFTS1Protocol>(port);
}

// The status makes CheckLine return early from now on, so a later loss of carrier cannot replace
// the Aborted result. The next ReceiveStep sees Failed and ends the session.
void TFTS1Protocol::Cancel() {
    Status = TStatus::CancelledHere;
    Result = TProtocolResult::Aborted;
    state_ = TState::Failed;
}

void TFTS1Protocol::GetStateText(std::string& text) {
    text = "FTS-0001 (unknown state)";
}

void TFTS1Protocol::ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) {
    GlobalFail("FTS1.ReportTraf(%d,%d)", netmailBytes, fileBytes);
}

// Has to come before the first ReceiveStep: it sets the starting state, and the accept callback is
// called without a test for an empty one.
void TFTS1Protocol::InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) {
    FAcceptFile = std::move(acceptFile);
    FFinishReceive = std::move(finishReceive);
    state_ = TState::Begin;
}

void TFTS1Protocol::InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) {
    FGetNextFile = std::move(getNextFile);
    FFinishSend = std::move(finishSend);
}

void TFTS1Protocol::Send(uint8_t b) {
    Port.PutChar(b);
    // The sender is waiting for this single byte, so it must not linger in an output buffer.
    Port.Flush();
}

void TFTS1Protocol::Fail(TProtocolResult result) {
    Result = result;
    state_ = TState::Failed;
}

void TFTS1Protocol::CheckLine() {
    if (Status == TStatus::CancelledHere) return;
    if (AbortRequest) {
        Cancel();
        return;
    }
    // Bytes already received are used up before a lost carrier counts, so a last block or EOT is
    // not thrown away.
    if (Port.CharReady()) return;
    if (Port.DCD() != Port.Carrier()) {
        Port.SetCarrier(!Port.Carrier());
        // No file is under way while a header is awaited, so a hang-up there is a normal end; in
        // other states it cuts a transfer short.
        if (state_ == TState::WaitHeader) {
            state_ = TState::Done;
        } else {
            Fail(TProtocolResult::CarrierLost);
        }
    }
}

// Returns false when it has to wait for input or time, and true once the session is over. The loop
// goes on as long as the state changes, so one call can take several waiting blocks.
bool TFTS1Protocol::ReceiveStep() {
    CheckLine();
    for (;;) {
        TState before = state_;
        if (state_ == TState::Done || state_ == TState::Failed) break;
        Run(state_);
        bool reading = state_ == TState::WaitHeader || state_ == TState::WaitData;
        // A state that read noise stays where it was, but more input may already be waiting.
        if (state_ == before && !(reading && Port.CharReady())) return false;
    }
    // Reached after Done and Failed alike, so a file still open is handed back before the caller
    // learns of the end.
    if (!NoRxFile() && FFinishReceive) FFinishReceive(*this, TReceiveDisposition::Unfinished);
    return true;
}

void TFTS1Protocol::Run(TState state) {
    switch (state) {
    case TState::Begin:
        // Every file starts with block 0, its header, and with a full set of retries.
        expected_ = 0;
        retries_ = 0;
        dataStarted_ = false;
        state_ = TState::SendC;
        break;
    case TState::SendC:
        if (++retries_ > MaxCRetries) {
            Fail(TProtocolResult::FatalError);
            break;
        }
        // The sender answers with a whole block: a block left half-read by a lost byte is dropped.
        reader_.Restart();
        SetTimerSecs(Timer, WaitHeaderSecs);
        Send(fts1::WantCrc);
        state_ = TState::WaitHeader;
        break;
    case TState::WaitHeader:
        WaitHeaderStep();
        break;
    case TState::HeaderDone:
        OnHeaderRead();
        break;
    case TState::AcceptFile: {
        // The retries used up by C requests must not count against the data blocks, which have
        // their own limit. Block 0 was the header, so data starts at 1.
        retries_ = 0;
        expected_ = 1;
        SetTimerSecs(Timer, WaitDataSecs);
        TAcceptAnswer answer = FAcceptFile(*this);
        switch (answer) {
        case TAcceptAnswer::Accept:
            state_ = TState::WaitData;
            break;
        // The header has been acknowledged already, and nothing here passes over a single file:
        // any answer but Accept ends the whole session.
        case TAcceptAnswer::Refuse:
        case TAcceptAnswer::Delay:
        case TAcceptAnswer::Disconnect:
            Fail(TProtocolResult::FatalError);
            break;
        default:
            GlobalFail("FTS1.FAcceptFile(%s) ???", RxBatch->FileName);
        }
        break;
    }
    case TState::WaitData:
        WaitDataStep();
        break;
    case TState::SendNak:
        // ErrorCount keeps growing, while retries_ goes back to zero at each good block: only ten
        // NAKs without progress between them are allowed.
        ++ErrorCount;
        if (++retries_ > MaxNakRetries) {
            Fail(TProtocolResult::FatalError);
            break;
        }
        // The sender answers with the whole block again, which must not be read as the tail of
        // one cut short by a lost byte.
        reader_.Restart();
        SetTimerSecs(Timer, WaitDataSecs);
        Send(fts1::NAK);
        state_ = TState::WaitData;
        break;
    // Passing through this state makes the state differ from WaitData, so the loop in ReceiveStep
    // reads again at once instead of returning to the caller.
    case TState::DataDone:
        state_ = TState::WaitData;
        break;
    case TState::CheckEarlyEnd:
        // The timer was last set by a good block, a NAK or the accepted header. An EOT two ticks
        // later is ignored and the wait goes on; at three ticks or more the block is asked for
        // again.
        state_ = TimerElapsedTicks(Timer) < EarlyEndGraceTicks ? TState::WaitData : TState::SendNak;
        break;
    case TState::FileDone:
        SetTimerTicks(Timer, DrainTicks);
        state_ = TState::DrainBeforeAck;
        break;
    // Whatever arrives in this short pause, such as a repeated EOT, is thrown away; otherwise it
    // would be read as the answer to the next C and taken for the end of the session. While time
    // remains the state stays put, and the next ReceiveStep continues here.
    case TState::DrainBeforeAck: {
        uint8_t b;
        while (!TimerExpired(Timer) && Port.GetChar(b)) {
        }
        if (TimerExpired(Timer)) {
            Send(fts1::ACK);
            state_ = TState::Begin;
        }
        break;
    }
    default:
        GlobalFail("State ??");
    }
}

void TFTS1Protocol::WaitHeaderStep() {
    TReadResult r = reader_.Read(Port);
    switch (r) {
    case TReadResult::Nothing:
    // Noise does not extend the wait: the timer runs on from the last C.
    case TReadResult::Noise:
        if (TimerExpired(Timer)) state_ = TState::SendC;
        break;
    case TReadResult::Bad:
    case TReadResult::EarlyEnd:
        state_ = TState::SendC;
        break;
    case TReadResult::Header: {
        const uint8_t* d = reader_.Data();
        DosTimeToUnix(LittleEndian16(d + fts1::HeaderDateOffset), LittleEndian16(d + fts1::HeaderTimeOffset),
                      RxBatch->FileTime);
        state_ = TState::HeaderDone;
        break;
    }
    case TReadResult::Data:
        // A block 0 that the reader reports as plain data still serves as the header. Its date is
        // not used, and the file gets the present time. A first block with another number means
        // the sender skipped the header.
        if (reader_.Number() != 0) {
            Fail(TProtocolResult::IncompatibleOptions);
            break;
        }
        RxBatch->FileTime = UnixTimeUtc();
        state_ = TState::HeaderDone;
        break;
    // An EOT where a header was due says that there are no more files.
    case TReadResult::EndOfFile:
        state_ = TState::Done;
        break;
    default:
        GlobalFail("FTS1 ReceiveBlock ???");
    }
}

void TFTS1Protocol::OnHeaderRead() {
    // Acknowledged before the accept callback runs, so the sender may start on block 1 while the
    // callback is still busy.
    Send(fts1::ACK);
    const uint8_t* d = reader_.Data();
    RxBatch->Size = LittleEndian32(d + fts1::HeaderSizeOffset);
    // Sixteen bytes always fit the batch name.
    (void)RxBatch->SetFileName(HeaderName(d + fts1::HeaderNameOffset, fts1::HeaderNameSize));
    // Told once only, though each file's header carries the program name.
    if (!senderNameReported_) {
        senderNameReported_ = true;
        Ask(TProtocolEvent::RemoteProgram,
            EscapeRemoteText(HeaderText(d + fts1::HeaderProgramOffset, fts1::HeaderProgramSize)));
    }
    state_ = TState::AcceptFile;
}

void TFTS1Protocol::WaitDataStep() {
    TReadResult r = reader_.Read(Port);
    switch (r) {
    case TReadResult::Nothing:
        if (TimerExpired(Timer)) state_ = TState::SendNak;
        break;
    // Goes round by DataDone to read on at once; the timer is looked at when the reader has
    // nothing left.
    case TReadResult::Noise:
        state_ = TState::DataDone;
        break;
    case TReadResult::Bad:
        state_ = TState::SendNak;
        break;
    case TReadResult::Header:
        // The sender missed our ACK of the header block and sends it again.
        if (!dataStarted_) {
            Send(fts1::ACK);
            state_ = TState::DataDone;
        } else {
            // Once data has been taken, a header can no longer be a repeat, and the two sides
            // disagree about where they are.
            Fail(TProtocolResult::IncompatibleOptions);
        }
        break;
    case TReadResult::Data:
        GoodDataBlock();
        break;
    case TReadResult::EndOfFile:
        EndOfFile();
        break;
    case TReadResult::EarlyEnd:
        state_ = TState::CheckEarlyEnd;
        break;
    default:
        GlobalFail("FTS1 ReceiveBlock ??");
    }
}

void TFTS1Protocol::GoodDataBlock() {
    TBatch& rx = *RxBatch;
    uint8_t number = reader_.Number();
    if (number != expected_) {
        // A repeat of the block last taken (block 0 before any data): our ACK was lost. Taking it
        // again would duplicate data, refusing it would make the sender give up.
        if (number == static_cast<uint8_t>(expected_ - 1)) {
            Send(fts1::ACK);
            state_ = TState::DataDone;
        } else {
            state_ = TState::SendNak;
        }
        return;
    }
    SetTimerSecs(Timer, WaitDataSecs);
    if (rx.Position > rx.Size) GlobalFail("FTS1 btData R.D.FPos(%d) > R.D.FSize(%d)", rx.Position, rx.Size);
    // A new block after the last byte of Size does not belong to the file. This is tested before
    // the ACK, so the block is never confirmed.
    if (rx.Position == rx.Size) {
        Fail(TProtocolResult::FatalError);
        return;
    }
    Send(fts1::ACK);
    // Block numbers are one byte: 255 is followed by 0.
    expected_ = static_cast<uint8_t>(expected_ + 1);
    dataStarted_ = true;
    // The first data block taken is read as the start of a mail packet. Its verdicts are only kept
    // in flags, and the block is written either way.
    if (!packetHeaderRead_) {
        packetHeaderRead_ = true;
        ReadPacketHeader(reader_.Data());
    }
    retries_ = 0;
    // The last block is padded, so only what Size still allows is written: with a DataSize of 128,
    // a 300-byte file is stored as 128, 128 and 44 bytes.
    auto n = static_cast<uint32_t>(std::min<uint64_t>(rx.Size - rx.Position, fts1::DataSize));
    // A missing stream counts as a write error. The block has been acknowledged and will not be
    // sent again, so the session cannot go on.
    if (!rx.Stream || rx.Stream->Write(reader_.Data(), n) != n) {
        FFinishReceive(*this, TReceiveDisposition::WriteError);
        Fail(TProtocolResult::FatalError);
        return;
    }
    rx.Position += n;
    state_ = TState::DataDone;
}

void TFTS1Protocol::EndOfFile() {
    TBatch& rx = *RxBatch;
    if (rx.Position > rx.Size) GlobalFail("FTS1 btEOT R.D.FPos(%d) > R.D.FSize(%d)", rx.Position, rx.Size);
    if (rx.Position == rx.Size) {
        // The file is finished before FileDone leads to the ACK, so the sender hears of success
        // only after the callback has run.
        FFinishReceive(*this, TReceiveDisposition::Complete);
        state_ = TState::FileDone;
    } else {
        state_ = TState::CheckEarlyEnd;
    }
}

void TFTS1Protocol::ReadPacketHeader(const uint8_t* data) {
    TPacketOrigin origin = ReadPacketOrigin(data, GetDefaultZone());
    Ask(TProtocolEvent::RemoteProduct, Format("%d", origin.ProductCode));
    std::string answer = Ask(TProtocolEvent::CheckRemoteAddress, FidoAddrStr(origin.Address));
    // An empty answer accepts the address. After a refusal the password is not asked about and
    // passwordAccepted_ stays as it was.
    addressAccepted_ = answer.empty();
    if (!answer.empty()) return;
    passwordAccepted_ = !PasswordAnswerRefuses(Ask(TProtocolEvent::PacketPassword, origin.Password));
}
