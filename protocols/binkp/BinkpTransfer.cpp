/*
 * Moves the files of a session, with TxStep as the sending machine and RxStep as the receiving
 * one. Each call makes one move and sets the state for the next. Input is read on the receiving
 * side only: CommonFrame puts the peer's M_GOT, M_GET and M_SKIP into three lists, and the sender
 * looks at them before each block and after the last. File data runs from the batch's stream
 * through fileAhead_ and block_ to PutBlock, and in the other direction from reader_ into the
 * receiving batch's stream.
 */
#include <algorithm>
#include <charconv>

#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/StrUtil.h"
#include "protocols/binkp/BinkP.h"
#include "protocols/binkp/BinkpFileLine.h"

namespace {

using Tx = TBinkpTxState;
using Rx = TBinkpRxState;

constexpr uint32_t FirstBlockSize = 256;
constexpr uint32_t SmallBlockSize = 1024;
// The output may hold this many blocks before the transmitter waits for it to drain.
constexpr int32_t OutputBlocks = 4;
constexpr uint32_t MaxFilePosition = 0x7FFFFFFE;
// Our transmitter has one file in flight, so a peer has at most a few answers for it waiting;
// beyond this the peer answers files we never offered.
constexpr size_t MaxWaitingAnswers = 16;
// Requests for the same or an earlier offset of one file, as the other protocols' retry limits.
constexpr uint32_t MaxRepeatedGets = 10;
// A complete frame, so it goes out through SendRaw; SendCommand would build another frame around
// it.
constexpr char RawEob[] = {'\x80', '\x01', '\x05'};

bool IsCommand(int32_t frame, TBinkpCmd command) {
    return frame == static_cast<int32_t>(command);
}

bool IsKnownCommand(int32_t frame) {
    return frame >= static_cast<int32_t>(TBinkpCmd::M_NUL) &&
           frame <= static_cast<int32_t>(TBinkpCmd::M_SKIP);
}

} // namespace

void TBinkP::FinishSend(TSendDisposition disposition) {
    if (FFinishSend)
        FFinishSend(*this, disposition);
    else
        TxBatch->Stream.reset();
}

void TBinkP::FinishReceive(TReceiveDisposition disposition) {
    if (FFinishReceive)
        FFinishReceive(*this, disposition);
    else
        RxBatch->Stream.reset();
}

// A queued command has to wait for the end of the current data block. Blocks therefore stay at
// 1024 bytes while files may still come in and need answers, and may grow to MaxBlockSize once
// receiving is done.
uint32_t TBinkP::FullBlockSize() const {
    return rx_ == Rx::Done ? MaxBlockSize : SmallBlockSize;
}

bool TBinkP::FirstIsOurs(const std::deque<std::string>& list) const {
    return SameBinkpFile(list.front(), TxBatch->FileName, TxBatch->Size, TxBatch->FileTime);
}

// Only one file is in flight, so an answer that names another shows that the two sides no longer
// agree, and the session fails.
void TBinkP::OtherFileAnswered(const std::string& line) {
    const TBatch& tx = *TxBatch;
    auto words = BinkpWords(line);
    std::string theirs = words.empty() ? std::string() : std::string(words[0]);
    Fail(Format("File names mismatch: %s / %s", theirs, BinkpShortLine(tx.FileName, tx.Size, tx.FileTime)));
}

// A file usually goes through StartFile, then ReadBlock, Transmit and ReadNextBlock in turn, then
// Wait_M_GOT and back to GetNextFile. When no file is left, CheckSendEOB decides whether the batch
// ends.
void TBinkP::TxStep() {
    TBatch& tx = *TxBatch;
    switch (tx_) {
    case Tx::Init:
        tx_ = Tx::GetNextFile;
        break;
    case Tx::GetNextFile:
        WantsDrain = true;
        repeatedGets_ = 0;
        furthestGet_.reset();
        tx.Clear();
        fileAhead_.Reset();
        if (FGetNextFile) FGetNextFile(*this);
        tx_ = NoTxFile() ? Tx::CheckSendEOB : Tx::StartFile;
        break;
    case Tx::StartFile:
        SendCommand(TBinkpCmd::M_FILE, BinkpLongLine(tx.FileName, tx.Size, tx.FileTime, tx.RestartOffset));
        SendPadding();
        Port.Flush();
        tx.BlockSize = FirstBlockSize;
        tx_ = Tx::ReadBlock;
        break;
    case Tx::GotM_GET:
        // The peer wants nothing more: for a file of 1000 bytes, an M_GET at 1000 closes it as
        // Refused without another M_FILE or any data.
        if (tx.RestartOffset == tx.Size) {
            FinishSend(TSendDisposition::Refused);
            tx_ = Tx::GetNextFile;
            break;
        }
        SendCommand(TBinkpCmd::M_FILE, BinkpLongLine(tx.FileName, tx.Size, tx.FileTime, tx.RestartOffset));
        tx.BlockSize = FullBlockSize();
        tx_ = Tx::ReadBlock;
        break;
    case Tx::ReadNextBlock:
        // Blocks start at 256 and double to 512 and 1024; they go beyond that only when receiving
        // is done.
        tx.BlockSize = std::min(FullBlockSize(), tx.BlockSize * 2);
        tx_ = Tx::ReadBlock;
        break;
    case Tx::ReadBlock:
        StepReadBlock();
        break;
    case Tx::Transmit:
        StepTransmit();
        break;
    case Tx::Wait_M_GOT:
        StepWaitGot();
        break;
    case Tx::SendEOB:
        WantsDrain = false;
        Ask(TProtocolEvent::SendEndOfBatch);
        SendRaw(std::string_view(RawEob, sizeof RawEob));
        SendPadding();
        tx_ = Tx::Done;
        break;
    case Tx::CheckSendEOB: {
        std::string answer = Ask(TProtocolEvent::FreqState);
        // With "a" the state stays as it is, so the question is asked again on the next step; "c"
        // looks for another file, and any other answer ends the batch.
        if (answer == "a")
            WantsDrain = false;
        else if (answer == "c")
            tx_ = Tx::GetNextFile;
        else
            tx_ = Tx::SendEOB;
        break;
    }
    case Tx::Done:
        break;
    default:
        GlobalFail("bdtx");
    }
}

// Moves the sending position to the offset the peer asks for and has the file announced again from
// there. The line must name the current file and carry the offset as its fourth word, or the
// session fails.
void TBinkP::ServeGet() {
    TBatch& tx = *TxBatch;
    std::string line = getList_.front();
    getList_.pop_front();
    auto words = BinkpWords(line);
    if (words.size() < 4 || !SameBinkpFile(line, tx.FileName, tx.Size, tx.FileTime)) {
        OtherFileAnswered(line);
        return;
    }
    uint32_t offset = 0;
    auto [end, ec] = std::from_chars(words[3].data(), words[3].data() + words[3].size(), offset);
    // The whole word has to be a number that fits: "12x" stops early, while "-5" and "4294967296"
    // don't convert. An offset equal to the size passes and is settled in GotM_GET.
    if (ec != std::errc() || end != words[3].data() + words[3].size() || offset > MaxFilePosition ||
        offset > tx.Size) {
        Fail(Format("Invalid file position value: %s", words[3]));
        return;
    }
    // Only a request beyond every earlier one shows that the receiver got on; one that asks for
    // the same data again and again would hold the line for ever.
    if (furthestGet_ && offset <= *furthestGet_) {
        // Ten repeats pass and the eleventh fails. After requests for 0 and 4096, another for 0
        // counts as a repeat, while one for 8192 sets the count back to 0.
        if (++repeatedGets_ > MaxRepeatedGets) {
            Fail(Format("Too many M_GET of %s from offset %d", tx.FileName, offset));
            return;
        }
    } else {
        furthestGet_ = offset;
        repeatedGets_ = 0;
    }
    tx.Position = tx.RestartOffset = offset;
    Ask(TProtocolEvent::TransmittingFrom);
    if (tx.Stream->Seek(offset, TSeekOrigin::Begin) != static_cast<int64_t>(offset)) {
        std::string name = tx.FileName;
        FinishSend(TSendDisposition::ReadError);
        Fail("Read error on " + name);
        return;
    }
    // Blocks read ahead belong to the old position and would put wrong data at the new offset.
    fileAhead_.Reset();
    tx_ = Tx::GotM_GET;
}

// True means that this step is used up, also when the answer named another file and the session
// has failed. The caller must not go on with the file then.
bool TBinkP::TakeListedAnswer(std::deque<std::string>& list, TSendDisposition disposition) {
    if (list.empty()) return false;
    if (!FirstIsOurs(list)) {
        OtherFileAnswered(list.front());
        return true;
    }
    list.pop_front();
    FinishSend(disposition);
    tx_ = Tx::GetNextFile;
    return true;
}

// Serves at most one answer per call, M_GET first. It is called between blocks and after the last
// one, not from StepTransmit, so an answer can't cut a data block in two.
bool TBinkP::TakeAnswer(TSendDisposition gotDisposition) {
    if (!getList_.empty()) {
        ServeGet();
        return true;
    }
    return TakeListedAnswer(gotList_, gotDisposition) || TakeListedAnswer(skipList_, TSendDisposition::Later);
}

void TBinkP::StepReadBlock() {
    // An M_GOT before the data is through is a refusal.
    if (TakeAnswer(TSendDisposition::Refused)) return;
    TBatch& tx = *TxBatch;
    // The min keeps the subtraction from wrapping should Position pass Size. In a file of 2500
    // bytes at position 1792, a block size of 1024 gives left = 708 and a block of 708.
    const uint32_t left = tx.Size - std::min(tx.Position, tx.Size);
    uint32_t count = std::min(tx.BlockSize, left);
    // An empty file has no block to read: chunk_ becomes 0 and StepTransmit goes straight to the
    // closing frame.
    block_ = count > 0 ? fileAhead_.Take(*tx.Stream, count, left) : nullptr;
    if (count > 0 && !block_) {
        // Copied first, because FinishSend may hand the batch to a callback before the name is
        // used.
        std::string name = tx.FileName;
        FinishSend(TSendDisposition::ReadError);
        Fail("Read error on " + name);
        return;
    }
    chunk_ = count;
    chunkDone_ = 0;
    tx_ = Tx::Transmit;
}

// Writes pieces while the output holds less than four blocks and returns in mid-block when it
// fills up; chunkDone_ tells the next call where to go on. The header goes out once, before the
// first piece.
void TBinkP::StepTransmit() {
    TBatch& tx = *TxBatch;
    auto room = static_cast<int32_t>(OutputBlocks * tx.BlockSize);
    while (Port.OutUsed() < room) {
        if (chunkDone_ < chunk_) {
            if (chunkDone_ == 0) {
                inDataFrame_ = true;
                WriteDataHeader(chunk_);
            }
            uint32_t piece = std::min(chunk_ - chunkDone_, PieceSize);
            RestartTimer();
            PutBlock(block_ + chunkDone_, piece);
            chunkDone_ += piece;
            tx.Position += piece;
            if (chunkDone_ < chunk_) continue;
            // Commands may be written again from here, and the WriteQueue calls below let out
            // those that gathered during the block.
            inDataFrame_ = false;
        }
        if (tx.Position >= tx.Size) {
            // The empty data frame closes the file for peers that wait for it.
            WriteDataHeader(0);
            SendPadding();
            WriteQueue();
            WantsDrain = false;
            tx_ = Tx::Wait_M_GOT;
        } else {
            WriteQueue();
            tx_ = Tx::ReadNextBlock;
        }
        return;
    }
}

// All data is out, so the M_GOT that means a refusal in StepReadBlock means success here.
void TBinkP::StepWaitGot() {
    TakeAnswer(TSendDisposition::Sent);
}

void TBinkP::KeepAnswer(std::deque<std::string>& list, TBinkpCmd command) {
    if (list.size() >= MaxWaitingAnswers) {
        ConsumeFrame();
        Fail(Format("Too many %s frames", BinkpCommandName(static_cast<int32_t>(command))));
        return;
    }
    list.push_back(frameText_);
    ConsumeFrame();
}

// Handles the frames that can arrive in several receiving states and mostly continues at the given
// state. Data that gets here is dropped: it was still under way when we answered with M_SKIP,
// M_GOT or M_GET, or it is the empty frame that closes a file.
bool TBinkP::CommonFrame(int32_t frame, TBinkpRxState back) {
    if (frame == BinkpFrameData) {
        ConsumeFrame();
        rx_ = back;
        return true;
    }
    switch (static_cast<TBinkpCmd>(frame)) {
    case TBinkpCmd::M_NUL:
        HandleNul();
        break;
    case TBinkpCmd::M_GOT:
        KeepAnswer(gotList_, TBinkpCmd::M_GOT);
        break;
    case TBinkpCmd::M_GET:
        KeepAnswer(getList_, TBinkpCmd::M_GET);
        break;
    case TBinkpCmd::M_SKIP:
        KeepAnswer(skipList_, TBinkpCmd::M_SKIP);
        break;
    case TBinkpCmd::M_ERR:
        session_ = TBinkpSessionState::GotErr;
        return true;
    case TBinkpCmd::M_BSY:
        RemoteBusy();
        return true;
    default:
        // A known command that gets here is out of place, and its frame is left unconsumed for the
        // Unrec state. A number outside the known range is skipped and rx_ stays as it is.
        if (IsKnownCommand(frame)) {
            session_ = TBinkpSessionState::Unrec;
        } else {
            ConsumeFrame();
        }
        return true;
    }
    rx_ = back;
    return true;
}

// A file goes through WaitFile, StartFile, StartReceData and ReceData, then back to WaitFile.
// M_EOB leads to Done, which still reads frames because our own sender may be waiting for answers.
void TBinkP::RxStep() {
    switch (rx_) {
    case Rx::Init:
        rx_ = Rx::StartWaitFile;
        break;
    case Rx::StartWaitFile:
        rx_ = Rx::WaitFile;
        break;
    case Rx::WaitFile:
        StepWaitFile(Rx::StartWaitFile);
        break;
    case Rx::StartFile:
        StepStartFile();
        break;
    case Rx::StartReceData:
        // If the peer offers the file from 0 and we resume at 500, an M_GET asks for 500 and the
        // peer must announce the file again. If both offsets agree, the data follows the first
        // M_FILE directly.
        if (RxBatch->RestartOffset != rxOfferedOffset_) {
            getLine_ =
                BinkpLongLine(RxBatch->FileName, RxBatch->Size, RxBatch->FileTime, RxBatch->RestartOffset);
            SendCommand(TBinkpCmd::M_GET, getLine_);
            SendPadding();
            rx_ = Rx::WaitFileSync;
        } else {
            rx_ = Rx::ReceData;
        }
        break;
    case Rx::StartWaitFileSync:
        rx_ = Rx::WaitFileSync;
        break;
    case Rx::WaitFileSync: {
        int32_t frame = ReadFrame();
        // No frame, lost carrier, abort and timeout all lie below BinkpFrameData; NextStep deals
        // with them.
        if (frame < BinkpFrameData) break;
        if (IsCommand(frame, TBinkpCmd::M_FILE)) {
            rx_ = Rx::GotFileSync;
        } else if (IsCommand(frame, TBinkpCmd::M_EOB)) {
            session_ = TBinkpSessionState::Unrec;
        } else {
            CommonFrame(frame, Rx::StartWaitFileSync);
        }
        break;
    }
    case Rx::GotFileSync: {
        auto theirs = ParseBinkpFileLine(frameText_, 4);
        auto ours = ParseBinkpFileLine(getLine_, 4);
        // The new M_FILE must repeat the name, size, time and offset of our M_GET, with case
        // ignored in the name. Data from another offset would land in the wrong place.
        if (!theirs || !ours || UpperCase(theirs->Name) != UpperCase(ours->Name) ||
            theirs->Size != ours->Size || theirs->Time != ours->Time || theirs->Offset != ours->Offset) {
            session_ = TBinkpSessionState::Unrec;
            break;
        }
        ConsumeFrame();
        rx_ = Rx::ReceData;
        break;
    }
    case Rx::ReceDataAgain:
        rx_ = Rx::ReceData;
        break;
    case Rx::ReceData:
        StepReceData();
        break;
    case Rx::Got_M_EOB:
        Ask(TProtocolEvent::ReceiveEndOfBatch);
        rx_ = Rx::Done;
        break;
    case Rx::DoneAgain:
        rx_ = Rx::Done;
        break;
    case Rx::Done: {
        int32_t frame = ReadFrame();
        if (frame < BinkpFrameData) break;
        CommonFrame(frame, Rx::DoneAgain);
        break;
    }
    }
}

void TBinkP::StepWaitFile(TBinkpRxState back) {
    int32_t frame = ReadFrame();
    if (frame < BinkpFrameData) return;
    if (IsCommand(frame, TBinkpCmd::M_FILE)) {
        // The frame stays unconsumed, since StepStartFile still has to read its text.
        RxBatch->Clear();
        rx_ = Rx::StartFile;
    } else if (IsCommand(frame, TBinkpCmd::M_EOB)) {
        ConsumeFrame();
        rx_ = Rx::Got_M_EOB;
    } else {
        CommonFrame(frame, back);
    }
}

void TBinkP::StepStartFile() {
    TBatch& rx = *RxBatch;
    auto line = ParseBinkpFileLine(frameText_, 4);
    if (!line || !rx.SetFileName(line->Name)) {
        session_ = TBinkpSessionState::Unrec;
        return;
    }
    ConsumeFrame();
    rx.Size = line->Size;
    rx.FileTime = line->Time;
    rxOfferedOffset_ = line->Offset;
    rx.Position = 0;
    rx.RestartOffset = 0;
    rxShortLine_ = BinkpShortLine(rx.FileName, rx.Size, rx.FileTime);
    // Without a receiver the sender keeps the file for another session.
    TAcceptAnswer answer = FAcceptFile ? FAcceptFile(*this) : TAcceptAnswer::Delay;
    // The answer decides what the sender does with the file: M_GOT settles it for good, M_SKIP
    // leaves it for later.
    switch (answer) {
    case TAcceptAnswer::Accept:
        rx_ = Rx::StartReceData;
        break;
    case TAcceptAnswer::Refuse:
        SendCommand(TBinkpCmd::M_GOT, rxShortLine_);
        SendPadding();
        rx_ = Rx::WaitFile;
        break;
    case TAcceptAnswer::Delay:
        SendCommand(TBinkpCmd::M_SKIP, rxShortLine_);
        SendPadding();
        rx_ = Rx::WaitFile;
        break;
    case TAcceptAnswer::Disconnect:
        Fail("Ending the session on " + rx.FileName);
        break;
    }
}

void TBinkP::StepReceData() {
    TBatch& rx = *RxBatch;
    // The exchange reads and clears the request in one step, so it is served once.
    if (SkipRequest.exchange(false)) {
        SendCommand(TBinkpCmd::M_SKIP, rxShortLine_);
        SendPadding();
        FinishReceive(TReceiveDisposition::Skipped);
        rx_ = Rx::WaitFile;
        return;
    }
    if (RefuseRequest.exchange(false)) {
        SendCommand(TBinkpCmd::M_GOT, rxShortLine_);
        SendPadding();
        FinishReceive(TReceiveDisposition::Refused);
        rx_ = Rx::WaitFile;
        return;
    }
    // Tested before reading, so an empty file is complete without any data frame.
    if (rx.Position >= rx.Size) {
        // M_GOT makes the sender forget the file: only for one that is stored.
        ReceivedFileNotKept = false;
        // This has to run after the flag is cleared and before the answer is chosen, so that a
        // flag set while the file is being stored turns the M_GOT into M_SKIP.
        FinishReceive(TReceiveDisposition::Complete);
        SendCommand(ReceivedFileNotKept ? TBinkpCmd::M_SKIP : TBinkpCmd::M_GOT, rxShortLine_);
        SendPadding();
        rx_ = Rx::WaitFile;
        return;
    }
    int32_t frame = ReadFrame();
    if (frame < BinkpFrameData) return;
    if (frame != BinkpFrameData) {
        if (IsCommand(frame, TBinkpCmd::M_FILE) || IsCommand(frame, TBinkpCmd::M_EOB))
            session_ = TBinkpSessionState::Unrec;
        else
            CommonFrame(frame, Rx::ReceDataAgain);
        return;
    }
    uint32_t length = reader_.Length;
    ConsumeFrame();
    // Position is below Size here, so the subtraction can't wrap. At 900 of 1000 bytes a frame of
    // 100 fits and one of 101 fails the session.
    if (length > rx.Size - rx.Position) {
        Fail("Data past the end of " + rx.FileName);
        return;
    }
    if (length > 0 && (!rx.Stream || rx.Stream->Write(reader_.Data(), length) != length)) {
        std::string name = rx.FileName;
        FinishReceive(TReceiveDisposition::WriteError);
        Fail("Write error on " + name);
        return;
    }
    rx.Position += length;
    rx_ = Rx::ReceDataAgain;
}
