#pragma once
// The FTS-0001 receiver: the XMODEM-style transfer of a session that the FTS-0001 handshake chose,
// with its header block, CRC blocks and EOT. It only receives. While the first data block of the
// session arrives it reads the mail packet's header and hands the sender's address and packet
// password to the engine for checking.

#include <cstdint>
#include <memory>
#include <optional>

#include "protocols/Fts1Blocks.h"
#include "protocols/Protocol.h"

class TFTS1Protocol : public TOneWayProtocol {
public:
    enum class TState : uint8_t {
        Done = 0,
        Failed = 1,
        Begin = 2,
        AcceptFile = 3,
        SendNak = 4,
        SendC = 5,
        WaitHeader = 6,
        HeaderDone = 7,
        WaitData = 8,
        DataDone = 9,
        CheckEarlyEnd = 10,
        FileDone = 11,
        DrainBeforeAck = 12,
    };

    explicit TFTS1Protocol(TPort& port);

    void Cancel() override;
    void GetStateText(std::string& text) override;
    void ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) override;
    void InitReceive(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive) override;
    void InitTransmit(TGetNextFileFn getNextFile, TFinishSendFn finishSend) override;
    bool ReceiveStep() override;
    bool TransmitStep() override { return true; }

    [[nodiscard]] TState State() const { return state_; }
    // The engine's answers to the checks of the packet header (events 29 and 31); empty until
    // asked. A session whose checks did not pass is not a protected one.
    [[nodiscard]] std::optional<bool> AddressAccepted() const { return addressAccepted_; }
    [[nodiscard]] std::optional<bool> PasswordAccepted() const { return passwordAccepted_; }

private:
    void CheckLine();
    void Run(TState state);
    void Send(uint8_t b);
    void OnHeaderRead();
    void OnFirstBlock();
    void WaitHeaderStep();
    void WaitDataStep();
    void GoodDataBlock();
    void ReadPacketHeader(const uint8_t* data);
    void EndOfFile();
    void Fail(TProtocolResult result);

    TState state_ = TState::Begin;
    fts1::TBlockReader reader_;
    uint32_t retries_ = 0;
    uint8_t expected_ = 0;
    bool packetHeaderRead_ = false;
    bool senderNameReported_ = false;
    // A data block of this file has been taken: a header block or block 0 now is a repeat.
    bool dataStarted_ = false;
    std::optional<bool> addressAccepted_;
    std::optional<bool> passwordAccepted_;
};

std::unique_ptr<TFTS1Protocol> CreateFTS1Protocol(TPort& port);
