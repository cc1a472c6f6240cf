// The EMSI handshake, states msEMSI_h2 to msEMSI_DCD of the line: receiving the remote's
// EMSI_DAT (h states), sending ours (c states), and the checks of the remote's addresses and
// password between them.

#include <algorithm>

#include "config/ini/StartupSwitches.h"
#include "core/base/Version.h"
#include "core/text/Format.h"
#include "core/text/GlobalFail.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "engine/emsi/EmsiPacket.h"
#include "engine/emsi/EmsiTrace.h"
#include "engine/events/EventProcessor.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/ClockSync.h"
#include "engine/remote/RemoteIdentity.h"

namespace {

using enum TMailerState;

constexpr std::string_view EmsiInq = "**EMSI_INQC816";
constexpr std::string_view EmsiReq = "**EMSI_REQA77E";
// The pair goes out as one line: SendSeq adds a single line end after both copies.
constexpr std::string_view EmsiAckAck = "**EMSI_ACKA490**EMSI_ACKA490";
constexpr std::string_view EmsiNak = "**EMSI_NAKEEC3";
constexpr std::string_view EmsiInqInq = "**EMSI_INQC816**EMSI_INQC816";

// The count is raised before it is compared, so ten receive tries run and the eleventh entry
// fails. Sending works the same way with six.
constexpr uint32_t MaxReceiveTries = 10;
constexpr uint32_t MaxSendTries = 6;
constexpr uint32_t ResendSecs = 5;
constexpr uint32_t NakGuardSecs = 1;

// One step of the EMSI state machine. The caller sends first (c states) and then receives (h
// states); the answering side receives first and then sends; both leave for msStartWZ when the
// checks pass. An object lives for a single step, so whatever must last until the next one, such
// as retry count, timers and unread input, belongs in the session behind s_, r_ and e_.
class TEmsiStep {
public:
    explicit TEmsiStep(TMailerThread& line)
        : line_(line), s_(line.Session()), r_(s_.Remote), e_(s_.Emsi), calling_(IsCalling(line)) {}

    void Run(TMailerState state);

private:
    void Next(TMailerState state) { line_.SetNextState(state); }
    void Send(std::string_view text) {
        // Without a port the text is dropped, and the state still moves on.
        if (TPort* port = line_.Port()) PutString(*port, text);
    }
    void SendSeq(std::string_view seq) { Send(std::string(seq) + EmsiLineEnd); }
    void TakeStageInput();
    TEmsiSeqKind Scan();
    // Never shortens a running countdown, only lifts it to the minimum: with a minimum of 60, 20
    // seconds left become 60 and 90 stay 90. A timer that is not installed counts as 0.
    uint32_t PublicSecsAtLeastT4() {
        TickTimer& t = line_.PublicTimer();
        uint32_t left = TimerInstalled(t) ? TimerLeftSecs(t) : 0;
        return std::max(left, line_.Timeouts()[3]);
    }

    void ReceiveTry();
    void ScanReceive();
    void TakeRemotePacket();
    bool ParsePacket();
    void ApplyPacket(const TEmsiRemoteData& d);
    void CheckRemote();
    void StartSending();
    void SendTry();
    void SendPacket();
    void ScanSend();
    void FinishSend();

    TMailerThread& line_;
    // Declared before r_ and e_, which are bound to its members: C++ initialises in the order of
    // declaration.
    TMailerThreadInitData& s_;
    TRemoteData& r_;
    TEmsiState& e_;
    const bool calling_;
};

void TEmsiStep::TakeStageInput() {
    // What the line's input watch read between steps, and what the handshake stage left
    // unconsumed, comes before what the port holds now.
    if (s_.Response.Text().empty()) return;
    e_.Input.Append(s_.Response.Text());
    // Emptied once moved, or the next scan would append the same text again.
    s_.Response.Clear();
}

// Adds everything waiting to the session's input and then looks for one sequence. The input
// outlives the step, so a sequence that arrives in pieces can be completed by later scans.
TEmsiSeqKind TEmsiStep::Scan() {
    TakeStageInput();
    if (TPort* port = line_.Port()) {
        uint8_t buffer[4096];
        while (port->CharReady()) {
            int32_t got = port->GetBlock(buffer, sizeof buffer);
            // Ends the loop when the port announces data but delivers none, which would otherwise
            // spin here.
            if (got <= 0) break;
            e_.Input.Append(
                std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got)));
        }
    }
    return e_.Input.Scan();
}

// Opens one receive try. The answering side asks with a REQ each time, while the caller stays
// silent on its first try and sends a NAK from the second on. A count of 3 is logged as retry 2,
// since the first try is no retry.
void TEmsiStep::ReceiveTry() {
    ++e_.RetryCount;
    if (e_.RetryCount > MaxReceiveTries) {
        Next(msEMSI_FailTries);
        return;
    }
    if (!calling_) {
        if (e_.RetryCount > 1) line_.Log(3, "EMSI retry");
        SendSeq(EmsiReq);
        Next(msEMSI_h3);
        return;
    }
    if (e_.RetryCount == 1) {
        // Skips msEMSI_h3, because FinishSend has just started the session timer that h3 would
        // start.
        Next(msEMSI_h4);
        return;
    }
    line_.Logf(3, "EMSI retry %d", e_.RetryCount - 1);
    SendSeq(EmsiNak);
    Next(msEMSI_h3);
}

// The next state decides about the timer: msEMSI_h3 restarts the wait, msEMSI_h4z leaves it
// running. A heartbeat (HBT) therefore prolongs the wait and a repeated INQ does not. A damaged
// packet goes to msEMSI_h2 and so costs a try.
void TEmsiStep::ScanReceive() {
    TEmsiSeqKind kind = Scan();
    switch (kind) {
    case TEmsiSeqKind::INQ:
        Next(msEMSI_h4z);
        break;
    case TEmsiSeqKind::HBT:
        Next(msEMSI_h3);
        break;
    case TEmsiSeqKind::DAT:
        // A remote that sends an EMSI packet has settled the protocol; a later TZP or PZT is then
        // only reported as unexpected.
        s_.BinkpAllowed = false;
        Next(msEMSI_h5);
        break;
    case TEmsiSeqKind::ACK:
        s_.BinkpAllowed = false;
        Next(msEMSI_h4z);
        break;
    case TEmsiSeqKind::TZP:
    case TEmsiSeqKind::PZT:
        // The answering side accepts only TZP and the caller only PZT: with calling_ true the
        // first comparison must be false, and the other way round.
        if (s_.BinkpAllowed && (kind == TEmsiSeqKind::TZP) != calling_) {
            Next(msHSh_TCP);
        } else {
            ReportUnexpectedEmsi(line_, kind);
            Next(msEMSI_h4z);
        }
        break;
    case TEmsiSeqKind::None:
        break;
    case TEmsiSeqKind::BadDat:
        s_.BinkpAllowed = false;
        Next(msEMSI_h2);
        break;
    default:
        ReportUnexpectedEmsi(line_, kind);
        Next(msEMSI_h4z);
        break;
    }
}

bool TEmsiStep::ParsePacket() {
    // A caller that answered our request with its packet at once: the handshake stage found it
    // and left its data in the stage's buffer.
    TakeStageInput();
    std::string data = e_.Input.TakePacketData();
    // Traced before parsing, so that a packet whose fields are refused shows up in the trace too.
    if (SessionEvents(line_).HasAtom(AtomLogEmsiData)) TraceEmsiPacket(true, data);
    TEmsiRemoteData d;
    if (!ParseEmsiFields(data, d)) return false;
    ApplyPacket(d);
    return true;
}

void TEmsiStep::ApplyPacket(const TEmsiRemoteData& d) {
    ParseRemoteAkas(line_, d.Addresses);
    r_.MailerName = d.MailerName;
    r_.ProductCode = d.ProductCode;
    r_.Version = d.Version;
    r_.Serial = d.Serial;
    line_.SetDisplayString(TDisplayString::RemoteMailer, d.MailerName + "/" + d.Version + "/" + d.Serial);
    if (d.HasIdent) {
        line_.SetDisplayString(TDisplayString::RemoteStation, d.Ident[0]);
        line_.SetDisplayString(TDisplayString::RemoteLocation, d.Ident[1]);
        line_.SetDisplayString(TDisplayString::RemoteSysop, d.Ident[2]);
        line_.SetDisplayString(TDisplayString::RemotePhone, d.Ident[3]);
        line_.SetDisplayString(TDisplayString::RemoteFlags, d.Ident[4] + "," + d.Ident[5]);
    }
    // Appended and not assigned, so lines already held for this remote are kept.
    r_.AddonLines.insert(r_.AddonLines.end(), d.AddonLines.begin(), d.AddonLines.end());
    // An announcement of 0 leaves the earlier values standing.
    if (d.TrafficForUs != 0) {
        r_.TrafficForUs = d.TrafficForUs;
        r_.TrafficLine = d.TrafficLine;
        line_.Status().RemoteTraffic = d.TrafficForUs;
    }
    if (d.RemoteTime) {
        r_.RemoteTimeText = UnixTimeStr(*d.RemoteTime);
        // TRX# is the remote's local time; ours runs this far from UTC.
        const int64_t localOffset =
            static_cast<int64_t>(UnixTimeLocal()) - static_cast<int64_t>(UnixTimeUtc());
        // With a local time two hours ahead of UTC the offset is 7200, and a TRX# of 1000007200
        // gives 1000000000. Signed 64-bit arithmetic lets a result below zero be seen and skipped
        // instead of wrapping round.
        const int64_t utc = static_cast<int64_t>(*d.RemoteTime) - localOffset;
        if (utc > 0 && utc <= UINT32_MAX) KeepRemoteClock(line_, static_cast<uint32_t>(utc));
    }
    r_.PresentedPassword = d.Password;
    r_.LinkCodesText = d.LinkCodesText;
    r_.LinkCodes = d.LinkCodes;
    r_.CodesText = d.CodesText;
    r_.Codes = d.Codes;
    r_.SessionFlags = EmsiRemoteSessionFlags(d.Codes, d.LinkCodes, calling_, d.BinkPlus);
    // On the answering side SendPacket returns this one choice to the caller as the protocol of
    // the session.
    s_.Wz.Chosen = static_cast<TChosenProtocol>(EmsiChooseProtocol(r_.OfferedCodes, d.Codes));
}

// Decides on the remote once its addresses and password are known. The answering side does not
// stop at a failed password: it goes on to send its packet, which tells the caller of the failure,
// and FinishSend ends the session afterwards. The caller has sent its packet already and can end
// at once.
void TEmsiStep::CheckRemote() {
    // The caller's own list is chosen in SendPacket instead, by the address it called.
    if (!calling_) r_.OurAkaList = SelectAkaListForRemote(line_);
    r_.PasswordFailed = !CheckLinkKeyAkas(line_) || !CheckSessionPassword(line_);
    if (!BusyLockRemoteAkas(line_)) {
        Next(msSE_SessionAborted);
        return;
    }
    if (!calling_) {
        Next(msEMSI_h5calc);
        return;
    }
    // A caller whose check failed ends the session as the answering side does.
    Next(r_.PasswordFailed ? msEMSI_PswVio : msStartWZ);
}

void TEmsiStep::StartSending() {
    // A timer left from the stage before would otherwise pull the line out of sending.
    line_.ClearSessionTimer();
    line_.SetPublicTimer(PublicSecsAtLeastT4(), msEMSI_Timeout);
    SetTimerSecs(e_.ResendTimer, ResendSecs);
    line_.Log(4, "EMSI data send");
    // From here on a carrier change leads to msEMSI_DCD, which logs a possible password failure,
    // since a remote may simply hang up on a wrong password.
    s_.CarrierChangeState = msEMSI_DCD;
    e_.RetryCount = 0;
    Next(msEMSI_c2);
}

// Counts the tries that come through msEMSI_c2. A step straight to msEMSI_c2a sends the packet
// again without counting.
void TEmsiStep::SendTry() {
    ++e_.RetryCount;
    if (e_.RetryCount > MaxSendTries) {
        Next(msEMSI_FailTries);
        return;
    }
    if (e_.RetryCount > 1) line_.Logf(3, "EMSI data send - retry %d", e_.RetryCount - 1);
    Next(msEMSI_c2a);
}

// Builds the packet anew for every send, so a repeat carries the current time and traffic. The
// fields depend on the side: the caller offers, the answering side replies to what it has
// received.
void TEmsiStep::SendPacket() {
    if (!r_.Station) LoadStationData(line_);
    const TStationLists& st = *r_.Station;
    TEmsiOutData out;
    auto called = CalledAddress(line_);
    if (calling_ && called) r_.OurAkaList = SelectAkaList(line_, *called);
    if (r_.OurAkaList.empty()) r_.OurAkaList = st.Strings[1];
    out.Addresses = r_.OurAkaList;
    out.Answering = !calling_;
    if (r_.PasswordFailed) {
        out.PasswordFailed = true;
        // These reserved words replace the password and are recognised by the receiving side in
        // msEMSI_h5a. An empty presented password gives NO_PASSWORD, any other one that failed
        // gives BAD_PASSWORD.
        out.Password = r_.PresentedPassword.empty() ? "NO_PASSWORD" : "BAD_PASSWORD";
    } else if (calling_) {
        out.Password = called ? GetSessionPassword(line_, *called) : std::string();
    } else {
        out.Password =
            s_.RemoteAddrs && r_.MainAddrKnown ? GetSessionPassword(line_, s_.RemoteMainAddr) : std::string();
    }
    r_.OurPassword = out.Password;
    // The caller lists all it offers; the answering side names just the protocol chosen in
    // ApplyPacket.
    TEmsiCodeSet codes =
        calling_ ? r_.OfferedCodes : EmsiCodeBit(EmsiProtocolCode(static_cast<uint8_t>(s_.Wz.Chosen)));
    for (TEmsiCode always : {TEmsiCode::ARC, TEmsiCode::XMA, TEmsiCode::HFR}) codes |= EmsiCodeBit(always);
    if (!r_.AcceptFreqs) codes |= EmsiCodeBit(TEmsiCode::NRQ);
    out.Codes = codes;
    out.Version = VersionText;
    out.Station = st.Strings[0];
    out.Sysop = st.Strings[2];
    out.Location = st.Strings[3];
    out.Phone = st.Strings[4];
    out.Flags = st.Strings[5];
    out.ConnectSpeed = s_.ConnectSpeed;
    out.LocalTime = UnixTimeLocal();
    out.MailBytes = s_.MailBytesForRemote;
    out.FileBytes = s_.FileBytesForRemote;
    out.DateTime = Rfc822Now();
    const std::string fields = BuildEmsiFields(out);
    const std::string body = EmsiDatBody(fields);
    std::string prefix;
    // Both prefixes belong to the caller: the preamble goes out while binkp is still possible, the
    // INQ until msEMSI_c4nak clears InqPrefix.
    if (calling_ && s_.BinkpAllowed) prefix += std::string(CallerPreamble) + EmsiLineEnd;
    if (calling_ && e_.InqPrefix) prefix += std::string(EmsiInq) + EmsiLineEnd;
    Send(prefix + "**" + body);
    // The checksum is taken over the body alone, without the prefix and the two asterisks sent
    // before it.
    Send(EmsiDatCrc(body) + EmsiLineEnd);
    if (SessionEvents(line_).HasAtom(AtomLogEmsiData)) TraceEmsiPacket(false, fields);
    Next(msEMSI_c3);
}

// Waits for the answer to our packet. A REQ causes no repeat, as the packet is out already and the
// session timer started in msEMSI_c3 still leads back to msEMSI_c2.
void TEmsiStep::ScanSend() {
    TEmsiSeqKind kind = Scan();
    switch (kind) {
    case TEmsiSeqKind::REQ:
        Next(msEMSI_c4req);
        break;
    case TEmsiSeqKind::DAT:
    case TEmsiSeqKind::BadDat:
        s_.BinkpAllowed = false;
        ReportUnexpectedEmsi(line_, kind);
        if (kind == TEmsiSeqKind::DAT) (void)e_.Input.TakePacketData();
        // The answering side already has the caller's packet, so another one is only acknowledged,
        // or refused when damaged, and its data is dropped. Our own packet then goes out again by
        // way of msEMSI_c4nak.
        if (!calling_) SendSeq(kind == TEmsiSeqKind::DAT ? EmsiAckAck : EmsiNak);
        Next(msEMSI_c4nak);
        break;
    case TEmsiSeqKind::ACK:
        s_.BinkpAllowed = false;
        Next(msEMSI_c5);
        break;
    case TEmsiSeqKind::NAK:
        line_.Log(3, "Got EMSI_NAK");
        // Repeated NAKs within the guard second cause one resend only: of NAKs at 0, 0.4 and 1.5
        // seconds, the first and the last are acted on.
        if (TimerInstalled(e_.NakGuard) && !TimerExpired(e_.NakGuard)) break;
        SetTimerSecs(e_.NakGuard, NakGuardSecs);
        Next(msEMSI_c4nak);
        break;
    case TEmsiSeqKind::TZP:
    case TEmsiSeqKind::PZT:
        if (s_.BinkpAllowed && (kind == TEmsiSeqKind::TZP) != calling_) {
            Next(msHSh_TCP);
            break;
        }
        ReportUnexpectedEmsi(line_, kind);
        // Limits resends to one in five seconds here: a stray sequence 2 seconds after the timer
        // was set just keeps waiting, one after 6 seconds starts a new try.
        if (TimerExpired(e_.ResendTimer)) {
            SetTimerSecs(e_.ResendTimer, ResendSecs);
            Next(msEMSI_c2);
        } else {
            Next(msEMSI_c4_);
        }
        break;
    case TEmsiSeqKind::None:
        break;
    default:
        line_.Log(4, "Unexpected EMSI - CISCO system possible");
        SendSeq(EmsiInqInq);
        // Goes past SendTry, so this repeat does not raise the count.
        Next(msEMSI_c2a);
        break;
    }
}

void TEmsiStep::FinishSend() {
    if (calling_) {
        line_.SetPublicTimer(PublicSecsAtLeastT4(), msEMSI_Timeout);
        line_.Log(4, "EMSI data receive");
        // Both directions share the counter; without the reset the send tries would eat into the
        // receive tries.
        e_.RetryCount = 0;
        line_.SetSessionTimerSecs(line_.Timeouts()[2], msEMSI_h2);
        Next(msEMSI_h2);
        return;
    }
    // Only now does the answering side act on a failed password, after the caller has acknowledged
    // the packet that reports it.
    Next(r_.PasswordFailed ? msEMSI_PswVio : msStartWZ);
}

void TEmsiStep::Run(TMailerState state) {
    switch (state) {
    case msEMSI_h2:
        ReceiveTry();
        break;
    case msEMSI_h3:
        // When the timer runs out, the line returns to msEMSI_h2, where the wait counts as a
        // further try.
        line_.SetSessionTimerSecs(line_.Timeouts()[2], msEMSI_h2);
        Next(msEMSI_h4);
        break;
    case msEMSI_h4z:
        Next(msEMSI_h4);
        break;
    case msEMSI_h4:
        ScanReceive();
        break;
    case msEMSI_h5:
        line_.ClearSessionTimer();
        // Acknowledges the packet as received, before its fields are read; fields that cannot be
        // parsed still end the session through msEMSI_FailPkt.
        SendSeq(EmsiAckAck);
        Next(ParsePacket() ? msEMSI_parsed : msEMSI_FailPkt);
        break;
    case msEMSI_parsed:
        LogRemoteInfo(line_);
        Next(s_.RemoteAddrs ? msEMSI_h5_0 : ms_NoValidAddr);
        break;
    case msEMSI_h5_0: {
        auto called = CalledAddress(line_);
        // A caller must find the address it dialled among the remote's own. RemoteAddrs is set
        // here, because msEMSI_parsed lets no line through without it.
        Next(calling_ && called && !s_.RemoteAddrs->HasAddr(*called) ? ms_WrongOutDial : msEMSI_h5a);
        break;
    }
    case msEMSI_h5a:
        if (r_.PresentedPassword == "BAD_PASSWORD" || r_.PresentedPassword == "NO_PASSWORD") {
            if (calling_)
                line_.Log(3, "Remote reported password failure");
            else
                line_.Logf(3, "Remote presented reserved word \"%s\"", r_.PresentedPassword);
            Next(msEMSI_PswVio);
        } else {
            Next(msEMSI_h5b);
        }
        break;
    case msEMSI_h5b:
        CheckRemote();
        break;
    case msEMSI_h5calc:
        Next(msEMSI_c1);
        break;
    case msEMSI_c1z:
        SendSeq(EmsiInq);
        Next(msEMSI_c1);
        break;
    case msEMSI_c1:
        StartSending();
        break;
    case msEMSI_c2:
        SendTry();
        break;
    case msEMSI_c2a:
        SendPacket();
        break;
    case msEMSI_c3:
        line_.SetSessionTimerSecs(line_.Timeouts()[2], msEMSI_c2);
        Next(msEMSI_c4);
        break;
    case msEMSI_c4req:
    case msEMSI_c4_:
        Next(msEMSI_c4);
        break;
    case msEMSI_c4nak:
        // A resend after a NAK or an unexpected packet goes out without the INQ in front.
        e_.InqPrefix = false;
        Next(msEMSI_c2);
        break;
    case msEMSI_c4:
        ScanSend();
        break;
    case msEMSI_c5:
        FinishSend();
        break;
    case msEMSI_FailPkt:
        line_.Log(0, "Invalid EMSI packet - handshake failure - disconnecting");
        Next(msSE_SessionAborted);
        break;
    case msEMSI_Timeout:
        line_.Log(0, "EMSI timed out - disconnecting");
        Next(msSE_SessionAborted);
        break;
    case msEMSI_FailTries:
        line_.Log(3, "EMSI handshake failure - too many tries - disconnecting");
        Next(msSE_SessionAborted);
        break;
    case msEMSI_PswVio:
        line_.Log(3, "Password security violation - disconnecting");
        Next(msSE_SessionAborted);
        break;
    case msEMSI_DCD:
        LogRemoteInfo(line_);
        line_.Log(4, "Password failure?");
        Next(msCarrierLost);
        break;
    default:
        // Reaching this means DoEMSI was called for a state that is not one of the handshake's.
        GlobalFail("TMailerThread.DoEMSI ??");
    }
}

} // namespace

// Runs exactly one step for the current state and returns, so waiting for the remote takes
// repeated calls and not a loop in here.
void TMailerThread::DoEMSI() {
    TEmsiStep(*this).Run(currentState_);
}
