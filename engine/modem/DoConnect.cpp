// Connect detection: the modem's CONNECT or the carrier, the connect speed, and the start of the
// handshake.

#include "core/base/LngTools.h"
#include "engine/line/MlrThr.h"
#include "engine/modem/ModemIo.h"
#include "resources/LngIds.h"

namespace {

using enum TMailerState;

constexpr uint32_t CarrierWaitSecs = 180;
constexpr uint32_t ConnectLineSecs = 1;
constexpr uint32_t ConnectAfterDcdSecs = 10;
constexpr uint32_t OneTickMs = 50;

// An HST connection is fast one way only: Hydra, which sends both ways at once, is not offered.
void WithoutHydra(TMailerThreadInitData& s) {
    const TEmsiCodeSet hydra = EmsiCodeBit(TEmsiCode::HYD);
    s.Wz.Offer.Offered &= static_cast<TEmsiCodeSet>(~hydra);
    s.Remote.OfferedCodes &= static_cast<TEmsiCodeSet>(~hydra);
}

void HandshakeStart(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    s.CarrierChangeState = msCarrierLost;
    if (s.Poll)
        line.SetLineStatus(LngStatusNegotiating,
                           FormatLng(LngStatusNegotiating, LineServices().Polls->PollAddress(*s.Poll)));
    else
        line.SetLineStatus(LngStatusNegotiatingCaller, LngStr(LngStatusNegotiatingCaller));
    // What followed the connect response is the remote's first text.
    s.Response.Append(s.Modem.Responses.Text());
    s.Modem.Responses.Clear();
    s.Modem.Connected = true;
    line.ClearSessionTimer();
    if (!LineServices().SessionParts->SetupSession(line)) return;
    if (s.Modem.HstConnection) WithoutHydra(s);
    uint32_t t4 = line.Timeouts()[3];
    uint32_t left = TimerLeftSecs(line.PublicTimer());
    line.SetPublicTimer(left == TimerNotInstalled ? t4 : std::max(left, t4), msHandshakeTimeout);
    if (line.IsDialup()) {
        line.SetSessionTimerMs(OneTickMs, msCN_HandshakeOK);
        line.SetNextState(msCN_HandshakeDelay);
    } else {
        line.SetNextState(msCN_HandshakeOK);
    }
}

void ConnectAfterDcd(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    if (m.Responses.Text().find("+FCO") != std::string::npos) {
        line.SetNextState(msFaxBegin);
        return;
    }
    int response = MatchModemResponse(line);
    if (response == RespConnect) {
        line.ClearSessionTimer();
        line.SetNextState(msCN_GetSpeed);
    } else if (response == RespRing) {
        // A modem that answers by itself raises the carrier while the RING lines that came
        // before its answer may still wait to be read: they are no answer to the call, which
        // goes on to the CONNECT.
    } else if (response != NoResponse) {
        line.Logf(3, "Unexpected modem response (%s) - disconnecting", m.LastResponse);
        line.SetNextState(msSE_NoConnect);
    }
}

} // namespace

void TMailerThread::DoCN() {
    TMailerThreadInitData& s = *session_;
    switch (currentState_) {
    case msCN_ConnectStringTmr:
        s.CarrierChangeState = msNone;
        GetConnectSpeed(*this);
        break;
    case msCN_ConnectStringDCD:
        s.CarrierChangeState = msCarrierLost;
        SetSessionTimerSecs(ConnectLineSecs, msCN_HandshakeStart);
        nextState_ = msCN_GetSpeed;
        break;
    case msCN_ConnectString:
        s.CarrierChangeState = msCN_ConnectStringDCD;
        SetSessionTimerSecs(ConnectLineSecs, msCN_ConnectStringTmr);
        nextState_ = msCN_HandshakeDelay;
        break;
    case msCN_ConnectString_A:
        SetPublicTimer(CarrierWaitSecs, msInit);
        Log(4, "Carrier detected by CONNECT string");
        nextState_ = msCN_ConnectString;
        break;
    case msCN_GetSpeed:
        GetConnectSpeed(*this);
        break;
    case msCN_HandshakeDelay:
        break;
    case msCN_HandshakeOK:
        nextState_ = s.Poll ? msHSh_s1 : msHSh_r1;
        break;
    case msCN_HandshakeStart:
        HandshakeStart(*this);
        break;
    case msCN_ConnectDCD:
        SetDisplayString(TDisplayString::ConnectText, "CONNECT DCD/???");
        s.CarrierChangeState = msCarrierLost;
        SetSessionTimerSecs(ConnectAfterDcdSecs, msCN_HandshakeStart);
        nextState_ = msCN_ConnectDCD_w;
        break;
    case msCN_ConnectDCD_A:
        SetPublicTimer(CarrierWaitSecs, msInit);
        Log(4, "Carrier detected by DCD");
        nextState_ = msCN_ConnectDCD;
        break;
    case msCN_ConnectDCD_w:
        ConnectAfterDcd(*this);
        break;
    default:
        GlobalFail("TMailerThread.DoCN ??");
    }
}
