#include <memory>
#include <optional>
#include <vector>

#include "config/ini/StartupSwitches.h"
#include "config/records/EventRecs.h"
#include "core/ftn/FidoAddrColl.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "engine/handshake/HandshakeServices.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteIdentity.h"
#include "lines/NiagaraPort.h"

namespace {

using enum TMailerState;

constexpr int32_t CallingRetries = 4;
constexpr uint32_t InquiryResendMs = 200;
constexpr std::string_view EmsiInquiry = "**EMSI_INQC816";

// The ENQ bytes that start YooHoo: one more while EMSI is offered, since an EMSI answerer
// may send a stray one.
uint32_t CallingYooHooNeed(const TMailerThreadInitData& s) {
    return s.EmsiAllowed ? 3 : 2;
}

// The grid of the first active login script whose node list holds the polled address.
std::vector<TLoginStep> LoginScriptFor(TMailerThread& line) {
    std::vector<TLoginStep> steps;
    TFidoPoll* poll = line.Session().Poll;
    if (!poll) return steps;
    std::optional<TFidoAddress> addr = ParseFidoAddr(LineServices().Polls->PollAddress(*poll));
    std::unique_ptr<TColl> atoms = line.EventProcessor().AtomList(AtomLoginScript);
    if (!addr || !atoms) return steps;
    for (int64_t i = 0; i < atoms->Count(); ++i) {
        const auto* atom = dynamic_cast<const TEvParGrid*>(atoms->At<TEventAtom>(i));
        if (!atom || !AddrMatchesMaskList(*addr, atom->S)) continue;
        auto cell = [atom](size_t column, int64_t row) -> std::string {
            if (column >= atom->Columns.size()) return {};
            const TStringColl& coll = *atom->Columns[column];
            return row < coll.Count() ? coll.StringAt(row) : std::string();
        };
        const int64_t rows = atom->Columns.empty() ? 0 : atom->Columns[0]->Count();
        for (int64_t row = 0; row < rows; ++row)
            steps.push_back({cell(0, row), cell(1, row), cell(2, row), cell(3, row)});
        break;
    }
    return steps;
}

// Nothing came: once the input settled, the ENQ check.
void AwaitAnswerer(TMailerThread& line) {
    if (!InputSettled(line)) return;
    (void)CheckYooHooBytes(line, EnqByte, CallingYooHooNeed(line.Session()));
}

void ScanForAnswerer(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    const TEmsiSeqKind kind = s.Response.Scan();
    if (kind == TEmsiSeqKind::REQ && s.EmsiAllowed) {
        line.SetNextState(msEMSI_c1z);
    } else if (kind == TEmsiSeqKind::PZT && s.BinkpAllowed) {
        line.SetNextState(msHSh_TCP);
    } else if (kind == TEmsiSeqKind::None) {
        AwaitAnswerer(line);
    } else {
        ReportUnexpectedEmsi(line, kind);
        line.SetNextState(msHSh_swz);
    }
}

void SendInquiry(TMailerThread& line, TMailerState onTimer) {
    SendToRemote(line, std::string(EmsiInquiry) + EmsiLineEnd);
    line.SetSessionTimerMs(InquiryResendMs, onTimer);
    line.SetNextState(msHSh_sw);
}

} // namespace

void RunCallingStep(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    THandshakeData& h = s.Handshake;
    const auto& timeouts = line.Timeouts();
    switch (line.CurrentState()) {
    case msHSh_s1:
        s.LogResponses = false;
        s.RetryCount = CallingRetries;
        h.LoginSteps = LoginScriptFor(line);
        h.LoginStep = 0;
        line.SetNextState(h.LoginSteps.empty() ? msHSh_s1c : msHSh_Login_1);
        break;
    case msHSh_Login_1:
        LineServices().Modem->SendModemCommand(line, h.LoginSteps.at(h.LoginStep).ModemCommand);
        line.SetNextState(msHSh_Login_2);
        break;
    case msHSh_Login_2: {
        const TLoginStep& step = h.LoginSteps.at(h.LoginStep);
        HandshakeServices().StartLoginScanner(line, step.Expect);
        const uint32_t secs = DecToInt(TrimBlanks(step.TimeoutSecs));
        line.SetSessionTimerSecs(secs == InvalidDec ? 0 : secs, msHSh_Login_4);
        line.SetNextState(msHSh_Login_3);
        break;
    }
    case msHSh_Login_2_matched:
        HandshakeServices().DropLoginScanner(line);
        ++h.LoginStep;
        line.SetNextState(h.LoginStep < h.LoginSteps.size() ? msHSh_Login_1 : msHSh_s1c);
        break;
    case msHSh_Login_3:
        break;
    case msHSh_Login_4: {
        const TLoginStep& step = h.LoginSteps.at(h.LoginStep);
        if (!step.TimeoutCommand.empty()) {
            LineServices().Modem->SendModemCommand(line, step.TimeoutCommand);
            line.SetNextState(msHSh_Login_2);
        } else {
            if (h.LoginStep > 0) --h.LoginStep;
            line.SetNextState(msHSh_Login_1);
        }
        break;
    }
    case msHSh_s1c:
        line.SetSessionTimerSecs(timeouts[0], msHSh_s1t);
        if (s.EmsiAllowed)
            SendToRemote(line, EmsiLineEnd);
        else if (s.YooHooAllowed)
            SendToRemote(line, std::string(1, static_cast<char>(YooHooByte)));
        line.SetNextState(msHSh_sw);
        break;
    case msHSh_s1t:
        if (--s.RetryCount < 0) {
            s.RetryCount = 0;
            SetTimerTicks(h.InputSettle, InputSettleTicks);
            line.SetNextState(msHSh_s3);
        } else {
            line.SetNextState(msHSh_s1c);
        }
        break;
    case msHSh_swz:
        line.SetNextState(msHSh_sw);
        break;
    case msHSh_sw:
        ScanForAnswerer(line);
        break;
    case msHSh_s3:
        line.SetSessionTimerSecs(s.EmsiAllowed ? timeouts[1] : timeouts[0], msHSh_s3);
        line.SetNextState(msHSh_s3c);
        break;
    case msHSh_s3c:
        line.SetNextState(s.EmsiAllowed ? msHSh_sES : msHSh_sYh);
        break;
    case msHSh_sES:
        SendInquiry(line, msHSh_sES2);
        break;
    case msHSh_sES2:
        SendInquiry(line, msHSh_sYh);
        break;
    case msHSh_sYh:
        if (s.YooHooAllowed) SendToRemote(line, std::string(2, static_cast<char>(YooHooByte)));
        line.SetNextState(msHSh_sw);
        break;
    default:
        GlobalFail("TMailerThread.DoHSh UnkState");
    }
}

void TMailerThread::DoHSh() {
    switch (currentState_) {
    case msHSh_s1:
    case msHSh_Login_1:
    case msHSh_Login_2:
    case msHSh_Login_2_matched:
    case msHSh_Login_3:
    case msHSh_Login_4:
    case msHSh_s1c:
    case msHSh_s1t:
    case msHSh_swz:
    case msHSh_sw:
    case msHSh_s3:
    case msHSh_s3c:
    case msHSh_sES:
    case msHSh_sES2:
    case msHSh_sYh:
        RunCallingStep(*this);
        break;
    case msHSh_r1:
    case msHSh_r2z:
    case msHSh_r2:
    case msHSh_TCP:
        RunAnsweringStep(*this);
        break;
    case msHSh_Rmt:
        RunConsoleStep(*this);
        break;
    default:
        GlobalFail("TMailerThread.DoHSh UnkState");
    }
}

void TMailerThread::InsertLinkLayer(bool originator) {
    std::lock_guard lock(portLock_);
    if (session_->LinkLayerInserted || !port_) return;
    // Only a device port (serial or socket) carries the layer.
    auto* device = dynamic_cast<TDevicePort*>(port_.get());
    if (!device) GlobalFail("TMailerThread.InsertLinkLayer no device port");
    (void)port_.release();
    port_ = CreateNiagaraPort(std::unique_ptr<TDevicePort>(device), originator);
    session_->LinkLayerInserted = true;
    MarkDisplayChanged();
}
