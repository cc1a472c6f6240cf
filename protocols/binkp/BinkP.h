#pragma once
// BinkP (binkp/1.0) over any port: frames, the byte layer with this system's DES-CBC link
// encryption, and the session, transmit and receive machines that run on them. Everything the
// machines need to know about nodes, passwords, keys and files comes through the callbacks and
// events of the protocol bases.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/crypto/Des.h"
#include "lines/BinkpCommand.h"
#include "protocols/Protocol.h"
#include "protocols/binkp/BinkpCipher.h"
#include "protocols/binkp/BinkpFrameReader.h"
#include "protocols/binkp/BinkpReadAhead.h"
#include "protocols/binkp/BinkpStates.h"

class TBinkP final : public TBiDirProtocol {
public:
    // Data frames are read from the file in blocks of at most this, and put on the line in
    // pieces of at most PieceSize.
    static constexpr uint32_t MaxBlockSize = 4096;
    static constexpr uint32_t PieceSize = 1024;

    explicit TBinkP(TPort& port);

    void Cancel() override {}
    uint32_t WaitTime() override;
    void Start(TAcceptFileFn acceptFile, TFinishReceiveFn finishReceive, TGetNextFileFn getNextFile,
               TFinishSendFn finishSend) override;
    void GetStateText(std::string& text) override;
    void ReportTraf(uint32_t netmailBytes, uint32_t fileBytes) override;
    bool NextStep() override;

    // Seconds the answerer waits for the caller's addresses (0: no bound of its own). Frames
    // without them renew the protocol's timer, so a caller sending only junk would otherwise
    // hold its incoming slot for as long as it likes.
    uint32_t AddressTimeout = 0;

    int32_t ReadFrame();
    void ConsumeFrame() {
        // A frame taken is progress even when the step did not read it itself (the step's last
        // look at the line may have): the other direction may move on it, so the step runs again.
        if (frame_ != BinkpFrameNone) inputActivity_ = true;
        frame_ = BinkpFrameNone;
        frameText_.clear();
    }
    void SendCommand(TBinkpCmd command, std::string_view argument);
    void SendRaw(std::string_view frame);
    void WriteQueue();
    void SendPadding();
    void WriteDataHeader(uint32_t length);
    void StartEncrypting();
    void StartDecrypting();

    [[nodiscard]] TBinkpSessionState SessionState() const { return session_; }
    [[nodiscard]] TBinkpTxState TxState() const { return tx_; }
    [[nodiscard]] TBinkpRxState RxState() const { return rx_; }
    [[nodiscard]] const std::string& FrameText() const { return frameText_; }
    [[nodiscard]] uint32_t FrameLength() const { return reader_.Length; }
    [[nodiscard]] const uint8_t* FrameData() const { return reader_.Data(); }
    [[nodiscard]] bool Encrypting() const { return encrypting_; }
    [[nodiscard]] bool Decrypting() const { return decrypting_; }
    [[nodiscard]] bool CramUsed() const { return cramUsed_; }

private:
    // Byte layer.
    bool GetByte(uint8_t& b) { return decrypting_ ? decryptor_.Get(Port, b) : Port.GetChar(b); }
    bool ByteReady() { return decrypting_ ? decryptor_.Ready(Port) : Port.CharReady(); }
    void PutByte(uint8_t b) {
        if (encrypting_)
            encryptor_.Put(Port, b);
        else
            Port.PutChar(b);
    }
    void PutBlock(const uint8_t* bytes, uint32_t count);
    void RestartTimer();

    // Session machine and its checks.
    void SessionStep();
    void StepWaitFirstMsg();
    void StepWaitPwd();
    void StepGetInKey();
    void StepWaitOk();
    void StepSendPwd();
    // Both machines side by side.
    void StepTransfer();
    void StepUnrec();
    void StepGotErr();
    void StepDrain();
    // True while the session's end waits: for the pause after a good session, or for the output
    // of a failing one to leave while the peer is there to take it.
    bool PreDoneWaits();
    void SendStationLines();
    void SendOurAddresses();
    void HandleNul();
    void ParseOptions(std::string_view line);
    // False when the check ended the session or left it for another state.
    bool CheckAddresses();
    void CheckPassword();
    void CheckEncDesCbc();
    void CheckEncOk();
    // A frame the waiting state does not expect: unrecognised for a known command, else dropped.
    void OtherFrame(TBinkpSessionState back);
    void SetSessionKey(std::string_view bytes);
    [[nodiscard]] bool HasSessionKey() const { return keyHigh_ != 0 || keyLow_ != 0; }
    [[nodiscard]] uint16_t KeyCheckWord() const;
    // M_ERR with the reason, the same in our log, and the session fails.
    void Fail(std::string_view error);
    // An M_BSY: the remote cannot take the session now.
    void RemoteBusy();

    // Transmit machine.
    void TxStep();
    void StepReadBlock();
    void StepTransmit();
    void StepWaitGot();
    // The receiver's first answer to the file being sent: an M_GET, else an M_GOT (the file is
    // finished as gotDisposition), else an M_SKIP; false when none waits.
    bool TakeAnswer(TSendDisposition gotDisposition);
    bool TakeListedAnswer(std::deque<std::string>& list, TSendDisposition disposition);
    void ServeGet();
    [[nodiscard]] bool FirstIsOurs(const std::deque<std::string>& list) const;
    [[nodiscard]] uint32_t FullBlockSize() const;
    // M_ERR "File names mismatch" for an answer that names another file than ours.
    void OtherFileAnswered(const std::string& line);
    void FinishSend(TSendDisposition disposition);

    // Receive machine.
    void RxStep();
    void StepWaitFile(TBinkpRxState back);
    void StepStartFile();
    void StepReceData();
    // M_NUL, M_GOT, M_GET, M_SKIP, M_ERR and data frames while no data is expected; false for any
    // other frame.
    bool CommonFrame(int32_t frame, TBinkpRxState back);
    // Keeps an M_GOT, M_GET or M_SKIP for the transmitter; more than a batch can hold is an error.
    void KeepAnswer(std::deque<std::string>& list, TBinkpCmd command);
    void FinishReceive(TReceiveDisposition disposition);

    TBinkpFrameReader reader_;
    TDesKeySchedule schedule_{};
    TBinkpEncryptor encryptor_{schedule_};
    TBinkpDecryptor decryptor_{schedule_};
    uint32_t keyHigh_ = 0;
    uint32_t keyLow_ = 0;
    bool encrypting_ = false;
    bool decrypting_ = false;
    // "ENC OK" seen (caller) or sent (answerer): both directions run encrypted.
    bool encAgreed_ = false;
    // The answerer's options name our encryption.
    bool encOffered_ = false;
    // The caller sent an M_NUL before the encryption ran.
    bool clearLineReceived_ = false;

    bool cramUsed_ = false;
    std::string peerChallenge_;
    std::string ownChallenge_;
    bool addressReceived_ = false;
    bool passwordReceived_ = false;
    bool optReceived_ = false;

    TickTimer timer_;
    TickTimer preDoneTimer_;
    bool endAwaitsOutput_ = false;
    TickTimer addressTimer_;
    std::deque<std::string> queue_;
    std::deque<std::string> gotList_;
    std::deque<std::string> getList_;
    std::deque<std::string> skipList_;
    // M_GETs for the file being sent that asked for no offset beyond the furthest one yet.
    uint32_t repeatedGets_ = 0;
    std::optional<uint32_t> furthestGet_;
    std::string getLine_;
    std::string rxShortLine_;
    // The offset the sender's M_FILE began at: data from anywhere but where we want it is asked
    // for again from our offset, never written at the start of the file.
    uint32_t rxOfferedOffset_ = 0;
    std::string frameText_;
    TBinkpReadAhead fileAhead_;
    // The data block being put on the line, in fileAhead_.
    const uint8_t* block_ = nullptr;

    bool inputActivity_ = false;
    TBinkpSessionState history_[3] = {};
    TBinkpSessionState session_ = TBinkpSessionState::None;
    TBinkpTxState tx_ = TBinkpTxState::Init;
    TBinkpRxState rx_ = TBinkpRxState::Init;
    int32_t frame_ = BinkpFrameNone;
    uint32_t chunk_ = 0;
    uint32_t chunkDone_ = 0;
    bool inDataFrame_ = false;
};

[[nodiscard]] std::unique_ptr<TBinkP> CreateBinkP(TPort& port);
