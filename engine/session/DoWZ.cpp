// The session stage of the line, states msStartBinkP to msWZOK: the YooHoo handshake, the
// transfer protocol that the handshake agreed on, driven through its batches in the order the
// roles require, and the end of the session.

#include "core/text/GlobalFail.h"
#include "core/text/TimeUtil.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteFlags.h"
#include "engine/remote/RemoteIdentity.h"
#include "engine/session/ProductCodes.h"
#include "protocols/RemoteText.h"

namespace {

using enum TMailerState;

constexpr uint8_t Enq = 0x05;
constexpr uint8_t Ack = 0x06;
constexpr uint8_t YooHoo = 0xF1;
constexpr uint32_t YooHooResendSecs = 5;

// A poll in the session means that this side placed the call; without one it is answering.
bool Calling(TMailerThread& line) {
    return line.Session().Poll != nullptr;
}

// The bytes that came since the last look.
void ReadInput(TMailerThread& line) {
    // What the line's input watch read between steps, and what the handshake stage left
    // unconsumed, comes first.
    TMailerThreadInitData& s = line.Session();
    std::string& input = s.Wz.Input;
    // Response holds bytes that were read earlier than those still in the port, so it is appended
    // first to keep the order of arrival. It is moved even when there is no port.
    input += s.Response.Text();
    s.Response.Clear();
    TPort* port = line.Port();
    if (!port) return;
    uint8_t b = 0;
    while (port->CharReady() && port->GetChar(b)) input += static_cast<char>(b);
}

void Send(TMailerThread& line, std::string_view bytes) {
    if (TPort* port = line.Port()) (void)port->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

void SendByte(TMailerThread& line, uint8_t b) {
    Send(line, std::string(1, static_cast<char>(b)));
}

// Drops input up to the first of the bytes wanted; that byte, or 0 when none came.
uint8_t TakeUntil(std::string& input, std::initializer_list<uint8_t> wanted) {
    // With Ack wanted, the input 00 06 43 returns 06 and leaves 43 for the next reader. When
    // nothing matches, the whole input is dropped, so a later call does not scan it again.
    for (size_t i = 0; i < input.size(); ++i) {
        auto b = static_cast<uint8_t>(input[i]);
        for (uint8_t w : wanted) {
            if (b != w) continue;
            input.erase(0, i + 1);
            return b;
        }
    }
    input.clear();
    return 0;
}

std::string OurYooHooFrame(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TWzSession& wz = s.Wz;
    // The hello is built once and kept, so a resend after "?" repeats the same packet without
    // looking up the addresses and password again.
    if (!wz.Hello.Ours) {
        TRemoteData& r = s.Remote;
        if (!r.Station) LoadStationData(line);
        const auto& station = r.Station->Strings;
        std::optional<TFidoAddress> called = CalledAddress(line);
        if (r.OurAkaList.empty())
            r.OurAkaList = called ? SelectAkaList(line, *called) : SelectAkaListForRemote(line);
        if (Calling(line) && called)
            r.OurPassword = GetSessionPassword(line, *called);
        else if (!Calling(line) && r.MainAddrKnown)
            r.OurPassword = GetSessionPassword(line, s.RemoteMainAddr);
        // The caller states all it offers, while the answering side states what follows from
        // wz.Chosen. ParseYooHoo sets that choice, so an answering line must have parsed the
        // remote's hello before it builds its own.
        uint16_t caps = Calling(line) ? YooHooCapabilities(wz.Offer.Offered)
                                      : YooHooCapabilitiesFor(wz.Chosen, wz.Offer.Offered);
        wz.Hello.Ours = TYooHooPacket::Build(station[0], station[2], r.OurAkaList, r.OurPassword, caps);
    }
    return TYooHooPacket::Frame(*wz.Hello.Ours);
}

// The remote's hello; false while it is not complete. A bad one is answered with "?".
bool ReceiveYooHoo(TMailerThread& line) {
    TWzSession& wz = line.Session().Wz;
    std::string& in = wz.Input;
    bool yoohooPassed = false;
    size_t start = 0;
    // Skips noise before the start byte. A YooHoo byte seen on the way is remembered, because the
    // erase below removes it from the input.
    while (start < in.size() && static_cast<uint8_t>(in[start]) != YooHooStart) {
        if (static_cast<uint8_t>(in[start]) == YooHoo) yoohooPassed = true;
        ++start;
    }
    in.erase(0, start);
    while (in.size() > YooHooFrameSize && static_cast<uint8_t>(in[0]) == YooHooStart) in.erase(0, 1);
    // The start byte stays in the input until a full frame follows it, so a partial frame is found
    // again at the next call. With N as the frame size, a start byte and N - 1 bytes wait here;
    // one more byte lets the loop above drop the start byte and leave exactly N.
    if (in.size() < YooHooFrameSize || static_cast<uint8_t>(in[0]) == YooHooStart) {
        // The remote is still asking for attention, so Enq invites it to send its hello. Each look
        // at the input gives at most one Enq, however many YooHoo bytes were skipped.
        if (yoohooPassed) SendByte(line, Enq);
        return false;
    }
    std::span<const uint8_t, YooHooFrameSize> frame(reinterpret_cast<const uint8_t*>(in.data()),
                                                    YooHooFrameSize);
    if (!YooHooFrameCrcGood(frame)) {
        // The rest of the input is dropped with the bad frame, so that the repeat requested by "?"
        // is read from a clean start.
        in.clear();
        Send(line, "?");
        return false;
    }
    TYooHooBytes packet;
    std::copy(frame.begin(), frame.begin() + YooHooPacketSize, packet.begin());
    wz.Hello.Remote = packet;
    // Takes off just this frame; bytes that came after it remain in the input.
    in.erase(0, YooHooFrameSize);
    SendByte(line, Ack);
    return true;
}

// The remote's hello read into the session; false when it is not acceptable.
bool ParseYooHoo(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    TWzSession& wz = s.Wz;
    TRemoteData& r = s.Remote;
    if (!wz.Hello.Remote) return false;
    TYooHooHello hello = TYooHooPacket::Parse(*wz.Hello.Remote);
    // The steps below fill the session as they go, so a refusal further down leaves the names,
    // version and addresses read so far in place for the closing log and the choice of the end
    // state.
    if (hello.Signal != YooHooSignal) return false;
    r.Version = Format("%d.%d", hello.MajorVersion, hello.MinorVersion);
    line.SetDisplayString(TDisplayString::RemoteStation, EscapeRemoteText(hello.SystemName));
    line.SetDisplayString(TDisplayString::RemoteSysop, EscapeRemoteText(hello.SysopName));
    r.PresentedPassword = hello.Password;
    r.ProductCode = std::to_string(hello.ProductCode);
    r.MailerName = FtscProductName(hello.ProductCode);
    line.SetDisplayString(TDisplayString::RemoteMailer, EscapeRemoteText(r.MailerName) + "/" + r.Version);
    ParseRemoteAkas(line, FidoAddrStr(hello.Address));
    if (!s.RemoteAddrs || s.RemoteAddrs->Count() == 0) return false;
    std::optional<TFidoAddress> called = CalledAddress(line);
    // A caller insists on reaching the node it dialled: the address in the hello must match the
    // called one. An answering line has no called address and skips this test.
    if (Calling(line) && called && !s.RemoteAddrs->HasAddr(*called)) return false;
    if (!CheckRemoteSession(line, nullptr)) return false;
    if (hello.HelloVersion != YooHooHelloVersion) return false;
    // Settles the protocol from what both sides can do. StartProtocol uses it later, and an
    // answering line also puts it into its own hello.
    wz.Chosen = YooHooChoice(hello.Capabilities, wz.Offer.Offered);
    s.SessionType = SessionTypeWaZoo;
    LogRemoteInfo(line);
    return true;
}

} // namespace

// Carries out one state per call and names the following one in nextState_. A caller sends its
// hello, waits for Ack, then receives and parses the remote's hello. An answering line does the
// reverse: it receives and parses first, then sends YooHoo, waits for Enq, sends its hello and
// waits for Ack. Both then meet in msStartWZ.
void TMailerThread::DoWZ() {
    TMailerThreadInitData& s = *session_;
    TWzSession& wz = s.Wz;
    const bool calling = s.Poll != nullptr;
    switch (currentState_) {
    case msStartBinkP:
        wz.Chosen = TChosenProtocol::Unset;
        if (!s.Remote.Station) LoadStationData(*this);
        // When the setup fails, the session start is not stamped and msStartWZ is not requested
        // here.
        if (!SessionSetup()) break;
        s.SessionStart = UnixTimeUtc();
        s.Remote.SessionFlags |= RemoteHoldFreqs;
        nextState_ = msStartWZ;
        break;
    case msStartWZ:
        StartProtocol();
        break;
    case msStartFTS1:
        s.Remote.Fts1InfoRequired = true;
        s.SessionType = SessionTypeFts1;
        nextState_ = msStartWZ;
        break;
    case msStartYooHoo:
        if (calling) {
            Log(4, "YooHooStart (sender)");
            nextState_ = msSendYooHoo;
        } else {
            wz.Input.clear();
            SendByte(*this, Enq);
            Log(4, "YooHooStart (receiver)");
            nextState_ = msWaitYooHooPkt;
        }
        break;
    case msSendYooHoo:
        // Ends the resend timer that msInitYooHoo started; left running, it would take the line
        // back to that state after the hello had gone out.
        ClearSessionTimer();
        wz.Input.clear();
        Send(*this, OurYooHooFrame(*this));
        Log(4, "YooHoo packet sent");
        nextState_ = msWaitYooHooAck;
        break;
    case msWaitYooHooAck: {
        ReadInput(*this);
        uint8_t got = TakeUntil(wz.Input, {Ack, static_cast<uint8_t>('?')});
        if (got == Ack) {
            Log(4, "YooHoo - got ACK");
            if (calling) {
                wz.Input.clear();
                // The caller's first Ack means that its hello arrived and the remote's is still to
                // come. A further Ack goes straight to the transfer. The counter is raised in both
                // cases.
                nextState_ = wz.YooHooAcks++ == 0 ? msWaitYooHooPkt : msStartWZ;
            } else {
                nextState_ = msStartWZ;
            }
        } else if (got == '?') {
            nextState_ = msSendYooHoo;
        }
        break;
    }
    case msWaitYooHooEnq:
        ReadInput(*this);
        if (TakeUntil(wz.Input, {Enq}) == Enq) {
            Log(4, "YooHoo - got ENQ");
            wz.Input.clear();
            nextState_ = msSendYooHoo;
        }
        break;
    case msInitYooHoo:
        // Until Enq arrives, the timer brings the line back to this state, so the YooHoo byte is
        // repeated every 5 seconds.
        SetSessionTimerSecs(YooHooResendSecs, msInitYooHoo);
        SendByte(*this, YooHoo);
        nextState_ = msWaitYooHooEnq;
        break;
    case msParseYooHoo:
        if (!ParseYooHoo(*this)) {
            Log(3, "Invalid YooHoo packed");
            nextState_ = msFinishWZ;
        } else {
            nextState_ = calling ? msStartWZ : msInitYooHoo;
        }
        break;
    case msWaitYooHooPkt:
        ClearSessionTimer();
        ReadInput(*this);
        if (ReceiveYooHoo(*this)) nextState_ = msParseYooHoo;
        break;
    case msFinishWZ:
        FinishSession();
        break;
    case msOneWayStartTxBatch1:
    case msOneWayStartTxBatch3:
        StartBatch(false, true);
        // Relies on the order of TMailerState: the running state of a batch must directly follow
        // its start state, as msOneWayTxBatch1 follows msOneWayStartTxBatch1.
        nextState_ = static_cast<TMailerState>(static_cast<uint8_t>(currentState_) + 1);
        break;
    case msOneWayStartRxBatch2:
        StartBatch(true, false);
        nextState_ = msOneWayRxBatch2;
        break;
    case msBiDirStartBatch1:
    case msBiDirStartBatch2:
        StartBatch(true, true);
        nextState_ = static_cast<TMailerState>(static_cast<uint8_t>(currentState_) + 1);
        break;
    case msOneWayTxBatch1:
    case msOneWayRxBatch2:
    case msOneWayTxBatch3:
    case msBiDirBatch1:
    case msBiDirBatch2:
        RunBatch();
        break;
    case msWZOK:
        // Must be set before msFinishWZ, since FinishSession reads it for the completed flag in
        // the binary log and for the choice of msSE_OK.
        wz.SessionComplete = true;
        nextState_ = msFinishWZ;
        break;
    default:
        GlobalFail("TMailerThread.DoWZ ??");
    }
}
