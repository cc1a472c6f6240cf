#pragma once
// Hydra: files move both ways at once over one line. One transmit machine and one receive
// machine share the line; every packet that arrives is handled by whichever of them it belongs
// to, and each side's timers ask the other side again when a packet was lost.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "protocols/HydraCodec.h"
#include "protocols/Protocol.h"

class THydra : public TBiDirProtocol {
public:
    enum class TTxState : uint8_t {
        Done = 0,
        Start = 1,
        SWait = 2,
        Init = 3,
        InitAck = 4,
        RInit = 5,
        NextFile = 6,
        FInfo = 7,
        FInfoAck = 8,
        XData = 9,
        DataAck = 10,
        XWait = 11,
        Eof = 12,
        EofAck = 13,
        REnd = 14,
        End = 15,
        EndAck = 16,
        Drain = 17,
    };
    enum class TRxState : uint8_t { Done = 0, Init = 1, FInfo = 2, Data = 3 };

    // The revision stamp of the protocol this side speaks.
    static constexpr uint32_t Revision = 0x2B1AAB00;
    static constexpr uint32_t MaxBlock = 2048;
    static constexpr uint32_t IdleSecs = 120;

    // option: the options this side desires (its low five bits count).
    THydra(TPort& port, uint8_t option);

    void Cancel() override;
    [[nodiscard]] uint32_t WaitTime() override;
    void Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
               TFinishSendFn finishSend) override;
    void GetStateText(std::string& text) override;
    void ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) override;
    bool NextStep() override;

    // Window limits announced in INIT (0: none); set before Start.
    uint32_t TxWindowLimit = 0;
    uint32_t RxWindowLimit = 0;
    // The one-second waits a peer's packet prefix asks for (at most one a step and a few a
    // session); tests and fuzzing put in their own.
    std::function<void()> PrefixPause;

    [[nodiscard]] TTxState TxState() const { return txState_; }
    [[nodiscard]] TRxState RxState() const { return rxState_; }
    [[nodiscard]] uint8_t NegotiatedOptions() const { return decoder_.Options; }
    [[nodiscard]] uint8_t TxOptions() const { return txOptions_; }
    [[nodiscard]] uint32_t TxWindow() const { return txWindow_; }
    [[nodiscard]] uint32_t RxWindow() const { return rxWindow_; }

private:
    // Conditions the packet reader reports beside packet types.
    enum TCondition : int {
        NoPacket = 0,
        Cancelled = -1,
        LostCarrier = -2,
        AbortAsked = -3,
        TxTimeout = -4,
        IdleTimeout = -6
    };

    void SendPacket(hydra::TPacketType type, std::span<const uint8_t> data);
    void SendWord(hydra::TPacketType type, int32_t word);
    void SendRPos(int32_t word, uint32_t blockSize, int32_t id);
    void WritePrefix();
    void SendInit();
    void SendFInfo();

    // One state of the transmit machine, repeated while it moves on; true when something was sent.
    bool TransmitStep();
    bool RunTxState();
    bool SendDataBlock();
    // FGetNextFile until it gives a file Hydra can carry, or none; the others wait for later.
    void NextFileThatFits();
    // A packet type, NoPacket or a condition.
    int ReceivePacket();
    void HandlePacket(hydra::TPacketType type, const std::vector<uint8_t>& data);
    void HandleCondition(int condition);

    void OnStart();
    void OnInit(const std::vector<uint8_t>& data);
    void OnInitAck();
    void OnFInfo(const std::vector<uint8_t>& data);
    void AcceptOffer(const std::vector<uint8_t>& data);
    void OnFInfoAck(int32_t word);
    void OnData(const std::vector<uint8_t>& data);
    void OutOfPlace(uint32_t position, TProtocolEvent event);
    void OnDataAck(uint32_t position);
    void OnRPos(const std::vector<uint8_t>& data);
    void OnEof(int32_t word);
    void OnEofAck();
    void OnEnd();
    void OnIdle();

    void SetTxTimer(uint32_t secs) { SetTimerSecs(txTimer_, secs); }
    // T on the first attempt, T div 2 on retries.
    void SetTxRetryTimer();
    void TxTimerOff() { ClearTimer(txTimer_); }
    void RestartIdle() { SetTimerSecs(idleTimer_, IdleSecs); }
    void Fail(TProtocolResult result);
    void FinishSend(TSendDisposition disposition);
    void FinishReceive(TReceiveDisposition disposition);
    // The word a packet carries for the file: the file word when negative, else the position.
    [[nodiscard]] int32_t RxWord() const;
    [[nodiscard]] int32_t TxWord() const;
    bool SeekTx(uint32_t position);
    void LogUnknownPosition(int32_t word);
    void LogPastTheEnd(uint32_t position);
    // Counts an RPOS to this position; false when it asked once too often for data it has not
    // taken, which ends the session.
    bool CountReposition(uint32_t position);
    void LogFirstInit(std::string_view appInfo, uint32_t peerRevision, uint8_t peerDesired);

    uint8_t option_;
    uint8_t desired_ = 0;
    uint8_t peerDesired_ = 0;
    uint8_t txOptions_ = 0;
    std::string prefix_;
    uint32_t txWindow_ = 0;
    uint32_t rxWindow_ = 0;
    TickTimer idleTimer_;
    uint8_t lastEscaped_ = 0;
    hydra::TDecoder decoder_;
    TTxState txState_ = TTxState::Start;
    TRxState rxState_ = TRxState::Init;
    uint32_t lastAcked_ = 0;
    TickTimer txTimer_;
    TickTimer rxTimer_;
    uint32_t txRetries_ = 0;
    uint32_t rxRetries_ = 0;
    int64_t lastBadPosition_ = 0;
    int32_t lastRPosIdIn_ = 0;
    int32_t rposIdOut_ = 0;
    uint32_t growthThreshold_ = 0;
    uint32_t sinceGrowth_ = 0;
    uint32_t batchesReceived_ = 0;
    bool txWait_ = false;
    uint32_t timeout_ = 10;
    bool firstInit_ = true;
    // Repositions since the receiver last took new data: to this mark or before it.
    uint32_t repositionMark_ = 0;
    uint32_t idleRepositions_ = 0;
    uint32_t prefixPausesLeft_ = 0;
    bool pausedThisStep_ = false;
    std::vector<uint8_t> sendBuffer_;
    std::vector<uint8_t> blockBuffer_;
};

std::unique_ptr<THydra> CreateHydra(TPort& port, uint8_t option);
