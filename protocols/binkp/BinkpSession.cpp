#include <charconv>

#include "core/base/Version.h"
#include "core/crypto/HmacMd5.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeText.h"
#include "platform/SystemRandom.h"
#include "protocols/binkp/BinkP.h"
#include "protocols/binkp/BinkpFileLine.h"

namespace {

using S = TBinkpSessionState;

constexpr uint32_t PreDoneMs = 100;
// How long a failing session waits for its last frames (the M_ERR that says why) to leave: a
// peer that still reads takes them at once, one that stopped reading must not hold the line.
constexpr uint32_t FailDrainMs = 3000;
constexpr size_t ChallengeBytes = 16;
constexpr std::string_view CramPrefix = "CRAM-MD5-";
constexpr char RawOk[] = {'\x80', '\x01', '\x04'};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string HexText(const uint8_t* bytes, size_t count) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 15];
    }
    return text;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && UpperCase(text.substr(0, prefix.size())) == UpperCase(prefix);
}

// A fresh challenge that a peer cannot predict from earlier ones.
std::string OwnChallenge() {
    uint8_t bytes[ChallengeBytes];
    if (!plat::FillSystemRandom(bytes, sizeof bytes)) GlobalFail("TBinkP.OwnChallenge no random source");
    return HexText(bytes, sizeof bytes);
}

// An M_ERR of the encryption handshake carries a check word, which stays out of every log.
std::string WithoutCheckWord(const std::string& text) {
    auto words = BinkpWords(text);
    if (words.size() >= 2 && words[0] == "ENC" && words[1] == "DES/CBC") return "ENC DES/CBC";
    return text;
}

} // namespace

void TBinkP::Fail(std::string_view error) {
    SendCommand(TBinkpCmd::M_ERR, error);
    // Our own log says what the peer was told.
    Ask(TProtocolEvent::DetailLevel3, "Ending the session: " + std::string(error));
    session_ = S::FinishFail;
}

void TBinkP::RemoteBusy() {
    std::string text = frameText_;
    ConsumeFrame();
    Ask(TProtocolEvent::DetailLevel3, "Remote is busy: " + text);
    Result = TProtocolResult::RemoteBusy;
    session_ = S::FinishFail;
}

void TBinkP::SessionStep() {
    if (TimerInstalled(addressTimer_) && (addressReceived_ || TimerExpired(addressTimer_))) {
        ClearTimer(addressTimer_);
        if (!addressReceived_ && session_ != S::FinishFail) {
            Fail(Format("No addresses in %u seconds", AddressTimeout));
            return;
        }
    }
    switch (session_) {
    case S::None:
        break;
    case S::Init:
        // With a link key the station lines wait for the encrypted stream; only what the other
        // side needs to find the key goes in clear.
        if (Originator) {
            SetSessionKey(Ask(TProtocolEvent::SessionKey));
            if (!HasSessionKey()) SendStationLines();
            SendOurAddresses();
        } else {
            std::string options = "OPT ENC-DES-CBC";
            if (!CramDisabled) {
                ownChallenge_ = OwnChallenge();
                options += " ";
                options += CramPrefix;
                options += ownChallenge_;
            }
            SendCommand(TBinkpCmd::M_NUL, options);
        }
        session_ = Originator ? S::StartWaitFirstMsg : S::StartWaitPwd;
        break;
    case S::StartWaitFirstMsg:
        session_ = S::WaitFirstMsg;
        break;
    case S::WaitFirstMsg:
        StepWaitFirstMsg();
        break;
    case S::StartWaitPwd:
        session_ = S::WaitPwd;
        break;
    case S::WaitPwd:
        StepWaitPwd();
        break;
    case S::GetInKey:
        StepGetInKey();
        break;
    case S::StartWaitOK:
        session_ = S::WaitOK;
        break;
    case S::WaitOK:
        StepWaitOk();
        break;
    case S::WaitDoneOK:
        ConsumeFrame();
        session_ = S::StartTransfer;
        break;
    case S::SendPwd:
        StepSendPwd();
        break;
    case S::SendOKPwd:
        SendRaw(std::string_view(RawOk, sizeof RawOk));
        SendPadding();
        session_ = S::StartTransfer;
        break;
    case S::SendBadPwd:
        Fail("Bad password");
        break;
    case S::AllAKAsBusy:
        Fail("All AKAs are busy");
        break;
    case S::StartTransfer:
        tx_ = TBinkpTxState::Init;
        rx_ = TBinkpRxState::Init;
        session_ = S::Transfer;
        break;
    case S::Transfer:
        StepTransfer();
        break;
    case S::Unrec:
        StepUnrec();
        break;
    case S::GotErr:
        StepGotErr();
        break;
    case S::FinishFail:
        if (Result == TProtocolResult::Ok) Result = TProtocolResult::FatalError;
        // Nothing is streamed any more: a drained output would only wake the wait at once.
        WantsDrain = false;
        // The port closes with the session: what is still in its output would never be sent.
        SetTimerMs(preDoneTimer_, FailDrainMs);
        ClearTimer(addressTimer_);
        endAwaitsOutput_ = true;
        session_ = S::PreDone;
        break;
    case S::StartDrain:
        session_ = S::Drain;
        break;
    case S::Drain:
        StepDrain();
        break;
    case S::FinishOK:
        SetTimerMs(preDoneTimer_, PreDoneMs);
        WantsDrain = false;
        session_ = S::PreDone;
        break;
    case S::PreDone:
        // What the remote still sends is dropped: left waiting, it would have the step spin on it
        // until the timer ran out.
        if (frame_ != BinkpFrameNone) ConsumeFrame();
        if (!PreDoneWaits()) {
            ClearTimer(preDoneTimer_);
            session_ = S::Done;
        }
        break;
    case S::Done:
        break;
    }
}

bool TBinkP::PreDoneWaits() {
    if (!TimerInstalled(preDoneTimer_) || TimerExpired(preDoneTimer_)) return false;
    if (!endAwaitsOutput_) return true;
    Port.Flush();
    return Port.DCD() && !Port.OutputSent();
}

void TBinkP::StepTransfer() {
    {
        // What the transmitter puts until the output holds enough leaves in one write.
        TOutputBatch batch(Port);
        for (TBinkpTxState before = tx_; session_ == S::Transfer; before = tx_) {
            TxStep();
            if (tx_ == before) break;
        }
    }
    for (TBinkpRxState before = rx_; session_ == S::Transfer; before = rx_) {
        RxStep();
        if (rx_ == before) break;
    }
    if (session_ == S::Transfer && tx_ == TBinkpTxState::Done && rx_ == TBinkpRxState::Done) {
        WantsDrain = true;
        session_ = S::StartDrain;
    }
}

void TBinkP::SendStationLines() {
    auto line = [this](size_t i) { return i < StationLines.size() ? StationLines[i] : std::string(); };
    SendCommand(TBinkpCmd::M_NUL, "SYS " + line(0));
    SendCommand(TBinkpCmd::M_NUL, "ZYZ " + line(2));
    SendCommand(TBinkpCmd::M_NUL, "LOC " + line(3));
    SendCommand(TBinkpCmd::M_NUL, "PHN " + line(4));
    SendCommand(TBinkpCmd::M_NUL, "NDL " + line(5));
    SendCommand(TBinkpCmd::M_NUL, "TIME " + Rfc822Now());
    SendCommand(TBinkpCmd::M_NUL, Format("VER %s/%s/ binkp/1.0", ProductName, VersionText));
}

void TBinkP::SendOurAddresses() {
    SendCommand(TBinkpCmd::M_ADR, Ask(TProtocolEvent::OurAddresses));
    SendPadding();
}

void TBinkP::ParseOptions(std::string_view line) {
    optReceived_ = true;
    auto words = BinkpWords(line);
    for (size_t i = 1; i < words.size(); ++i) {
        std::string_view option = words[i];
        if (UpperCase(option) == "ENC-DES-CBC") encOffered_ = true;
        size_t first = option.find('-');
        if (first == std::string_view::npos || UpperCase(option.substr(0, first)) != "CRAM") continue;
        size_t second = option.find('-', first + 1);
        std::string_view hash =
            option.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
        if (UpperCase(hash).find("MD5") == std::string::npos || CramDisabled) continue;
        std::string_view text =
            second == std::string_view::npos ? std::string_view() : option.substr(second + 1);
        if (text.empty() || text.size() % 2 != 0) {
            Fail(Format("Invalid length of challenge string (%d chars)", text.size()));
            return;
        }
        std::string bytes;
        for (size_t at = 0; at < text.size(); at += 2) {
            int high = HexValue(text[at]), low = HexValue(text[at + 1]);
            if (high < 0 || low < 0) {
                Fail(Format("Invalid challenge string (%s)", text));
                return;
            }
            bytes += static_cast<char>(high * 16 + low);
        }
        peerChallenge_ = std::move(bytes);
    }
}

void TBinkP::HandleNul() {
    std::string line = frameText_;
    ConsumeFrame();
    if (StartsNoCase(line, "OPT")) ParseOptions(line);
    Ask(TProtocolEvent::RemoteNul, line);
}

void TBinkP::OtherFrame(TBinkpSessionState back) {
    if (frame_ == static_cast<int32_t>(TBinkpCmd::M_BSY)) {
        RemoteBusy();
        return;
    }
    if (frame_ >= static_cast<int32_t>(TBinkpCmd::M_NUL) &&
        frame_ <= static_cast<int32_t>(TBinkpCmd::M_SKIP)) {
        session_ = S::Unrec;
        return;
    }
    ConsumeFrame();
    session_ = back;
}

bool TBinkP::CheckAddresses() {
    if (addressReceived_) {
        session_ = S::Unrec;
        return false;
    }
    addressReceived_ = true;
    std::string list = frameText_;
    ConsumeFrame();
    std::string answer = Ask(TProtocolEvent::CheckAddressList, list);
    if (answer.empty()) return true;
    switch (answer[0]) {
    case CheckRefused:
        Fail("Invalid addrs: " + list);
        break;
    case CheckBadPassword:
        session_ = S::SendBadPwd;
        break;
    case CheckAllAkasBusy:
        session_ = S::AllAKAsBusy;
        break;
    default:
        Fail("Addresses not accepted: " + list);
        break;
    }
    return false;
}

void TBinkP::StepWaitFirstMsg() {
    int32_t frame = ReadFrame();
    if (frame <= BinkpFrameNone) return;
    switch (static_cast<TBinkpCmd>(frame)) {
    case TBinkpCmd::M_NUL:
        HandleNul();
        // The challenge with CRAM required, and the offer of our encryption with a link key, may
        // come in a later line, before the addresses.
        if (session_ == S::WaitFirstMsg) {
            bool waitForOptions =
                (CramRequired && peerChallenge_.empty()) || (HasSessionKey() && !encOffered_);
            session_ = waitForOptions ? S::StartWaitFirstMsg : S::SendPwd;
        }
        break;
    case TBinkpCmd::M_ADR:
        // An answerer may send its addresses and nothing more before it hears our password. One
        // that shows them in clear without offering our encryption will never run it.
        if (!CheckAddresses()) break;
        if (HasSessionKey() && !encOffered_)
            Fail("Encryption required");
        else
            session_ = S::SendPwd;
        break;
    case TBinkpCmd::M_ERR:
        CheckEncOk();
        break;
    default:
        OtherFrame(S::StartWaitFirstMsg);
        break;
    }
}

void TBinkP::StepWaitPwd() {
    int32_t frame = ReadFrame();
    if (frame <= BinkpFrameNone) return;
    switch (static_cast<TBinkpCmd>(frame)) {
    case TBinkpCmd::M_NUL:
        if (!decrypting_) clearLineReceived_ = true;
        HandleNul();
        if (session_ != S::WaitPwd) break;
        // A caller that waits for our addresses, which the link key holds back, would wait until
        // the timer ran out.
        if (HasSessionKey() && !encAgreed_)
            Fail("Encryption required");
        else
            session_ = S::StartWaitPwd;
        break;
    case TBinkpCmd::M_ADR:
        if (CheckAddresses()) session_ = S::GetInKey;
        break;
    case TBinkpCmd::M_PWD:
        // The addresses choose the password, the link key and whether the remote is the one
        // expected: a password before them would pass every check unseen.
        if (!addressReceived_) {
            ConsumeFrame();
            Fail("M_PWD before M_ADR");
        } else if (passwordReceived_) {
            session_ = S::Unrec;
        } else {
            CheckPassword();
        }
        break;
    case TBinkpCmd::M_ERR:
        CheckEncDesCbc();
        break;
    default:
        OtherFrame(S::StartWaitPwd);
        break;
    }
}

void TBinkP::CheckPassword() {
    passwordReceived_ = true;
    std::string presented = frameText_;
    ConsumeFrame();
    // One side must never run encrypted while the other runs in clear.
    if (HasSessionKey() && !encAgreed_) {
        Fail("Encryption required");
        return;
    }
    if (CramRequired && !StartsNoCase(presented, CramPrefix)) {
        Fail("CRAM-MD5 authentication required");
        return;
    }
    std::string answer = Ask(TProtocolEvent::CheckPassword, ownChallenge_ + " " + presented);
    ownChallenge_.clear();
    if (answer == BadPasswordAnswer)
        session_ = S::SendBadPwd;
    else if (answer.size() == 1 && answer[0] == CheckAllAkasBusy)
        session_ = S::AllAKAsBusy;
    else
        session_ = S::SendOKPwd;
}

void TBinkP::StepGetInKey() {
    SetSessionKey(Ask(TProtocolEvent::LinkKeyOfRemote));
    if (!HasSessionKey()) {
        SendStationLines();
        SendOurAddresses();
    } else if (passwordReceived_) {
        session_ = S::Unrec;
        return;
    } else if (clearLineReceived_) {
        // A caller that runs our encryption sends nothing in clear but its addresses and its
        // proposal: one that sent its station lines so will never propose it.
        Fail("Encryption required");
        return;
    }
    session_ = S::StartWaitPwd;
}

void TBinkP::CheckEncDesCbc() {
    session_ = S::GotErr;
    auto words = BinkpWords(frameText_);
    if (!addressReceived_ || words.size() < 3 || words[0] != "ENC" || words[1] != "DES/CBC") return;
    auto theirs = BinkpDecimal(words[2]);
    if (!theirs || *theirs > 0xFFFF) return;
    // A caller left without an answer would wait for its "ENC OK" until the line drops.
    ConsumeFrame();
    if (!HasSessionKey()) {
        Fail("No encryption key for this link");
        return;
    }
    if (*theirs != KeyCheckWord()) {
        Ask(TProtocolEvent::InvalidKeyChecksum);
        Fail("Invalid encryption key");
        return;
    }
    SendCommand(TBinkpCmd::M_ERR, "ENC OK");
    Port.Flush();
    StartDecrypting();
    StartEncrypting();
    encAgreed_ = true;
    SendPadding();
    SendStationLines();
    SendOurAddresses();
    session_ = S::StartWaitPwd;
}

void TBinkP::CheckEncOk() {
    auto words = BinkpWords(frameText_);
    if (!HasSessionKey() || words.size() < 2 || words[0] != "ENC" || words[1] != "OK") {
        session_ = S::GotErr;
        return;
    }
    ConsumeFrame();
    StartDecrypting();
    encAgreed_ = true;
    session_ = S::StartWaitOK;
}

void TBinkP::StepWaitOk() {
    int32_t frame = ReadFrame();
    if (frame <= BinkpFrameNone) return;
    switch (static_cast<TBinkpCmd>(frame)) {
    case TBinkpCmd::M_NUL:
        HandleNul();
        if (session_ == S::WaitOK) session_ = S::StartWaitOK;
        break;
    case TBinkpCmd::M_ADR:
        if (!Originator) {
            session_ = S::Unrec;
        } else if (CheckAddresses()) {
            session_ = S::StartWaitOK;
        }
        break;
    case TBinkpCmd::M_OK:
        // Nothing of ours goes out before the answerer's addresses passed the check against the
        // node we called, and with a link key before the encryption is agreed.
        if (!addressReceived_) {
            ConsumeFrame();
            Fail("M_OK before M_ADR");
        } else if (HasSessionKey() && !encAgreed_) {
            ConsumeFrame();
            Fail("Encryption required");
        } else {
            session_ = S::WaitDoneOK;
        }
        break;
    case TBinkpCmd::M_ERR:
        CheckEncOk();
        break;
    default:
        OtherFrame(S::StartWaitOK);
        break;
    }
}

void TBinkP::StepSendPwd() {
    if (HasSessionKey()) {
        SendCommand(TBinkpCmd::M_ERR,
                    Format("ENC DES/CBC %d (Encrypted session not supported)", KeyCheckWord()));
        Port.Flush();
        StartEncrypting();
        SendPadding();
        SendStationLines();
    }
    std::string answer = Ask(TProtocolEvent::CalledNodePassword);
    char flag = answer.empty() ? ' ' : answer[0];
    std::string password = answer.empty() ? std::string() : answer.substr(1);
    if (password.empty()) password = "-";
    if (flag != ' ') SendCommand(TBinkpCmd::M_NUL, "FREQ");
    if (password == "-") {
        SendCommand(TBinkpCmd::M_PWD, password);
    } else if (!peerChallenge_.empty()) {
        std::string digest = HmacMd5Hex(password.data(), static_cast<int>(password.size()),
                                        peerChallenge_.data(), static_cast<int>(peerChallenge_.size()));
        SendCommand(TBinkpCmd::M_PWD, std::string(CramPrefix) + digest);
        cramUsed_ = true;
        peerChallenge_.clear();
        Ask(TProtocolEvent::CramUsed);
    } else if (CramRequired) {
        Fail("CRAM-MD5 authentication required");
        return;
    } else {
        SendCommand(TBinkpCmd::M_PWD, password);
    }
    SendPadding();
    session_ = S::StartWaitOK;
}

void TBinkP::StepUnrec() {
    std::string text = frame_ == BinkpFrameData ? std::string("Data Block") : BinkpFrameName(frame_);
    if (!frameText_.empty()) {
        // A password stays out of every echo and log line.
        std::string argument =
            frame_ == static_cast<int32_t>(TBinkpCmd::M_PWD) ? "***" : WithoutCheckWord(frameText_);
        text = Format("%s \"%s\" st=%s tx=%s rx=%s blk=%s", text, argument, BinkpStateName(history_[1]),
                      BinkpStateName(tx_), BinkpStateName(rx_), BinkpStateName(reader_.State));
    }
    ConsumeFrame();
    SendCommand(TBinkpCmd::M_ERR, "Unrecognized packet " + text);
    Ask(TProtocolEvent::UnrecognisedFrame, text);
    session_ = S::FinishFail;
}

void TBinkP::StepGotErr() {
    std::string text = WithoutCheckWord(frameText_);
    ConsumeFrame();
    Ask(TProtocolEvent::RemoteError, text);
    session_ = S::FinishFail;
}

void TBinkP::StepDrain() {
    if (Port.OutUsed() == 0) {
        session_ = S::FinishOK;
        return;
    }
    int32_t frame = ReadFrame();
    if (frame >= BinkpFrameData) {
        ConsumeFrame();
        session_ = S::StartDrain;
    }
}
