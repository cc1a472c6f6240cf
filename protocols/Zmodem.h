#pragma once
// The ZModem family: ZedZip (1 KB blocks), ZedZap (8 KB blocks) and DirZap (8 KB blocks, direct
// mode: no XON/XOFF handling and only ZDLE escaped). A session runs it in two passes, one
// receiving and one sending.

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "protocols/Protocol.h"
#include "protocols/ZmodemFrames.h"

// Option bits of CreateZmodem.
constexpr uint8_t ZmodemDirect = 1;
constexpr uint8_t ZmodemBigBlocks = 2;

class TZmodem : public TOneWayProtocol {
public:
    enum class TState : uint8_t {
        TxInitial = 0,
        TxSendZRQI = 1,
        TxHandshake = 2,
        TxStartFile = 3,
        TxGetFile = 4,
        TxSendFile = 5,
        TxCheckFile = 6,
        TxStartData = 7,
        TxEscapeData = 8,
        TxSendData = 9,
        TxWaitAck = 10,
        TxSendEof = 11,
        TxDrainEof = 12,
        TxCheckEof = 13,
        TxSendFinish = 14,
        TxCheckFinish = 15,
        TxError = 16,
        TxCleanup = 17,
        TxDone = 18,
        RxRqstFile = 19,
        RxWaitFile = 20,
        RxCollectFile = 21,
        RxSendInit = 22,
        RxSendBlock = 23,
        RxSync = 24,
        RxStartFile = 25,
        RxStartData = 26,
        RxCollectData = 27,
        RxGotData = 28,
        RxWaitEof = 29,
        RxEndOfFile = 30,
        RxSendFinish = 31,
        RxDrainFIN = 32,
        RxError = 33,
        RxWaitCancel = 34,
        RxCleanup = 35,
        RxDone = 36,
    };

    static constexpr size_t AttentionSize = 32;
    // A remote's attention string may ask for pauses; it gets one per attention and this many in
    // a session.
    static constexpr uint32_t MaxAttentionPauses = 3;
    // Bounds of the header timeout derived from the line speed, the same in both directions.
    static constexpr uint32_t MinTimeoutSecs = 5;
    static constexpr uint32_t MaxTimeoutSecs = 120;

    TZmodem(TPort& port, uint8_t optionFlags);

    void Cancel() override;
    void GetStateText(std::string& text) override;
    void ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) override;
    void InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) override;
    void InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) override;
    bool ReceiveStep() override;
    bool TransmitStep() override;

    [[nodiscard]] TState State() const { return state_; }
    [[nodiscard]] uint32_t MaxBlockSize() const { return maxBlock_; }

private:
    enum class TDisposition : uint8_t { Normal = 1, Skipped = 2, Refused = 3 };

    void CheckLine(TState errorState);
    bool BatchEnded() const;
    void EnterErrorState();
    bool Running(TState from, TState to) const { return state_ >= from && state_ <= to; }
    // One more retry and error; past limit the session is cancelled and goes to fail.
    void RetryOrAbort(TState next, TState fail, uint32_t limit);
    void SendHex(const zm::THeader& header);
    void SendBinary(const zm::THeader& header);
    // Sends the attention string up to its first pause; the rest follows when the pause is over.
    void SendAttention();
    // True once a pause of the attention is over and its rest sent; until then the input is read
    // only for a cancel.
    bool AttentionPauseOver();
    void SendRaw(const std::vector<uint8_t>& bytes);
    void Report(TProtocolEvent event) { Ask(event); }
    void Note(const std::string& text) { Ask(TProtocolEvent::DetailLevel3, text); }
    uint32_t Secs(uint32_t multiple) const { return multiple * timeout_; }
    // 3T with 8 KB blocks, 2T with 1 KB blocks.
    uint32_t DataWaitSecs() const { return Secs(maxBlock_ > 1024 ? 3 : 2); }
    uint32_t EofWaitSecs() const;
    bool HaveInput() { return Port.CharReady(); }
    zm::TRead ReadHeader();
    // A data subpacket; a CRC error or an overlong one is counted and reported here.
    zm::TRead ReadData();
    void TakeExpectedPosition();

    void RunReceive();
    void RxWaitFileStep();
    void RxSubpacketStep(TState onData, TState afterNak);
    void RxStartFileStep();
    void RxStartDataStep();
    void RxDataHeader(const zm::THeader& header);
    void RxCollectDataStep();
    void RxWaitEofStep();
    void RxUnexpected(TProtocolEvent event);
    bool WriteBlock();
    void RefuseFile();
    void SkipFile();
    void FinishReceive();

    void RunTransmit();
    void TxHandshakeStep();
    bool TxGetFileStep();
    void TxSendFileData();
    void TxCheckFileStep();
    void TxEscapeDataStep();
    void TxSendDataStep();
    void TxAnswer(const zm::THeader& header, bool eofStage);
    void TxAwaitAnswerStep(TState retryState, bool eofStage);
    void TxDrainEofStep();
    void TxCheckFinishStep();
    void HandleZrpos(const zm::THeader& header);
    // A ZSKIP or ZFERR for the file offered or being sent: it is finished and the next one taken.
    void FileSkipped(zm::TFrame answer);
    // Counts a ZRPOS to p that asks for no new data; false (and the session cancelled) past the
    // limit.
    bool RepositionAllowed(uint32_t p);
    void TakeAcknowledged(uint32_t p);
    void UndoGrowthBeyond(uint32_t p);
    void FinishSend();
    bool OutputHasRoom() const;

    uint32_t maxBlock_;
    TState state_ = TState::TxInitial;
    zm::TReader reader_;
    zm::TEscaper escaper_;
    TDisposition txDisposition_ = TDisposition::Normal;
    TDisposition rxDisposition_ = TDisposition::Normal;
    bool firstPass_ = false;
    bool resendReported_ = false;
    bool crc32_ = false;
    uint32_t fileManagement_ = 5;
    std::array<uint8_t, AttentionSize> attention_{};
    // What is left of the attention string while it pauses.
    std::vector<uint8_t> attentionRest_;
    bool attentionPausing_ = false;
    uint32_t attentionPausesLeft_ = MaxAttentionPauses;
    uint32_t goodBlocks_ = 0;
    // Where the transmit block size grew, and what it was before, since the last ZRPOS.
    struct TGrowth {
        uint32_t Position;
        uint32_t Before;
    };
    std::vector<TGrowth> growths_;
    uint32_t blockLength_ = 0;
    uint32_t bytesSinceZcrcw_ = 0;
    zm::TFrameEnd frameEnd_ = zm::TFrameEnd::CrcG;
    std::vector<uint8_t> out_;
    std::vector<uint8_t> fileInfo_;
    uint32_t receiverBuffer_ = 0;
    uint32_t timeout_ = 10;
    uint32_t expectedPosition_ = 0;
    // The furthest position of the current transmit file the receiver has asked for or
    // acknowledged, and the ZRPOS since then that asked for nothing beyond it.
    uint32_t acknowledged_ = 0;
    uint32_t repositions_ = 0;
    // ZEOFs of the current transmit file sent again because no answer came.
    uint32_t eofRepeats_ = 0;
    // Runs from the first ZEOF at a position: past it an unanswered ZEOF ends the pass.
    TickTimer eofDeadline_;
    // Names this receiver asked to have sent later (ZFERR) in this session.
    std::set<std::string> deferred_;
};

[[nodiscard]] std::unique_ptr<TZmodem> CreateZmodem(TPort& port, uint8_t optionFlags);
