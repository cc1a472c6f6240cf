#include <algorithm>

#include "config/ini/StartupSwitches.h"
#include "config/records/CfgContainer.h"
#include "config/records/EventRecs.h"
#include "core/text/Escapes.h"
#include "core/text/StrUtil.h"
#include "engine/handshake/ConsoleGate.h"
#include "engine/handshake/HandshakeServices.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/handshake/RemoteConsole.h"
#include "engine/handshake/SilentCaller.h"
#include "engine/line/MlrThr.h"
#include "engine/remote/RemoteIdentity.h"
#include "lines/Port.h"

namespace {

using enum TMailerState;

constexpr std::string_view EmsiRequest = "**EMSI_REQA77E";

// YOOHOO bytes that start YooHoo on the answering side: one more while EMSI is offered.
uint32_t AnsweringYooHooNeed(const TMailerThreadInitData& s) {
    return s.EmsiAllowed ? 4 : 3;
}

constexpr uint32_t TsyncNeed = 3;

// The public timer at least the longest handshake time-out, leading to state.
void ExtendPublicTimer(TMailerThread& line, TMailerState state) {
    const uint32_t longest = line.Timeouts()[3];
    const TickTimer& timer = line.PublicTimer();
    const uint32_t left = TimerInstalled(timer) ? TimerLeftSecs(timer) : 0;
    line.SetPublicTimer(std::max(left, longest), state);
}

void StartEmsiReceive(TMailerThread& line, TMailerState next) {
    ExtendPublicTimer(line, msEMSI_Timeout);
    line.Log(4, "EMSI data receive");
    line.Session().RetryCount = 0;
    line.SetSessionTimerSecs(line.Timeouts()[2], msEMSI_h2);
    line.SetNextState(next);
}

// Each awaited byte counts and goes with what lies before it; true once the count reached need.
bool CountBytes(THandshakeScanner& buffer, uint8_t awaited, uint32_t& count, uint32_t need) {
    size_t at;
    while ((at = buffer.Text().find(static_cast<char>(awaited))) != std::string_view::npos) {
        buffer.Erase(at + 1);
        if (++count == need) return true;
    }
    return false;
}

// CR lines of a caller that is not (yet) a mailer (already judged for the console password)
// each repeat the banner.
void TakeCarriageReturns(TMailerThread& line) {
    THandshakeScanner& buffer = line.Session().Response;
    size_t at;
    bool any = false;
    while ((at = buffer.Text().find('\r')) != std::string_view::npos) {
        buffer.Erase(at + 1);
        any = true;
    }
    if (any) SendEmsiBanner(line);
}

void AwaitCaller(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (!InputSettled(line)) {
        // The session timer is free here: it brings the check back once the input settled,
        // so that a lone CR is answered without waiting for the next byte.
        const uint32_t waited = TimerElapsedTicks(s.Handshake.InputSettle);
        line.SetSessionTimerMs((InputSettleTicks - std::min(waited, InputSettleTicks)) * 50 + 50, msHSh_r2);
        return;
    }
    if (CheckYooHooBytes(line, YooHooByte, AnsweringYooHooNeed(s))) return;
    if (s.Fts1Allowed && CountBytes(s.Response, TsyncByte, s.Handshake.TsyncCount, TsyncNeed)) {
        line.SetNextState(msStartFTS1);
        return;
    }
    TakeCarriageReturns(line);
}

void NothingFound(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    if (TakePasswordLines(line)) {
        line.Log(4, Format("Remote console: password line *** from %s", CallerSource(line)));
        StartRemoteConsole(line);
        return;
    }
    std::string door = FindDoorCommand(line, s.Response.Text());
    if (!door.empty()) {
        s.ExtApp.Command = std::move(door);
        line.SetNextState(msExtApp_0);
        return;
    }
    AwaitCaller(line);
}

void SequenceFound(TMailerThread& line, TEmsiSeqKind kind) {
    TMailerThreadInitData& s = line.Session();
    if (s.EmsiAllowed) {
        s.Fts1Allowed = false;
        s.YooHooAllowed = false;
    }
    if ((kind == TEmsiSeqKind::INQ || kind == TEmsiSeqKind::BadDat) && s.EmsiAllowed) {
        StartEmsiReceive(line, msEMSI_h2);
    } else if (kind == TEmsiSeqKind::DAT && s.EmsiAllowed) {
        s.BinkpAllowed = false;
        StartEmsiReceive(line, msEMSI_h5);
    } else if (kind == TEmsiSeqKind::TZP && s.BinkpAllowed) {
        line.SetNextState(msHSh_TCP);
    } else {
        ReportUnexpectedEmsi(line, kind);
        line.SetNextState(msHSh_r2z);
    }
}

} // namespace

void RunAnsweringStep(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    switch (line.CurrentState()) {
    case msHSh_r1:
        s.LogResponses = false;
        line.ClearSessionTimer();
        SendEmsiBanner(line);
        HandshakeServices().LoadStationData(line);
        SendToRemote(line, s.BannerText);
        StartSilentCallerWait(line);
        line.SetNextState(msHSh_r2);
        break;
    case msHSh_r2z:
        line.SetNextState(msHSh_r2);
        break;
    case msHSh_r2: {
        // Armed again below only while waiting for the input to settle, so that it never
        // fires into the state a step leaves for.
        line.ClearSessionTimer();
        const TEmsiSeqKind kind = s.Response.Scan();
        if (kind == TEmsiSeqKind::None)
            NothingFound(line);
        else
            SequenceFound(line, kind);
        WatchSilentCaller(line);
        break;
    }
    case msHSh_TCP:
        HandshakeServices().LoadStationData(line);
        line.SetProtCore(ProtCoreBinkP);
        line.InsertLinkLayer(s.Poll != nullptr);
        line.SetNextState(msStartWZ);
        break;
    default:
        GlobalFail("TMailerThread.DoHSh UnkState");
    }
}

void SendEmsiBanner(TMailerThread& line) {
    const TMailerThreadInitData& s = line.Session();
    if (s.EmsiAllowed) {
        const std::string request = std::string(EmsiRequest) + EmsiLineEnd;
        SendToRemote(line, request);
        SendToRemote(line, request);
    }
    if (s.BinkpAllowed) SendToRemote(line, std::string(AnswererPreamble) + EmsiLineEnd);
}

void SendToRemote(TMailerThread& line, std::string_view text) {
    if (TPort* port = line.Port()) PutString(*port, text);
}

bool CheckYooHooBytes(TMailerThread& line, uint8_t awaited, uint32_t need) {
    TMailerThreadInitData& s = line.Session();
    if (!s.YooHooAllowed || s.Response.Text().find(static_cast<char>(awaited)) == std::string_view::npos)
        return false;
    s.Fts1Allowed = false;
    if (!CountBytes(s.Response, awaited, s.Handshake.YooHooCount, need)) return false;
    line.SetNextState(msStartYooHoo);
    return true;
}

bool InputSettled(TMailerThread& line) {
    TickTimer& settle = line.Session().Handshake.InputSettle;
    if (TimerInstalled(settle) && TimerElapsedTicks(settle) < InputSettleTicks) return false;
    SetTimerTicks(settle, InputSettleTicks);
    return true;
}

std::string FindDoorCommand(TMailerThread& line, std::string_view text) {
    std::vector<std::pair<std::string, std::string>> doors;
    {
        TCfgLock lock;
        const TDrsCollA* entries = Cfg().DrsA.get();
        const TDrsCollB* commands = Cfg().DrsB.get();
        if (entries && commands)
            for (int64_t i = 0; i < std::min(entries->Count(), commands->Count()); ++i)
                doors.emplace_back(entries->StringAt(i), commands->StringAt(i));
    }
    if (std::unique_ptr<TColl> atoms = line.EventProcessor().AtomList(AtomDoor))
        for (int64_t i = 0; i < atoms->Count(); ++i)
            if (const auto* atom = dynamic_cast<const TEvParDStr*>(atoms->At<TEventAtom>(i)))
                doors.emplace_back(atom->S1, atom->S2);
    for (auto& [entry, command] : doors) {
        // An empty entry text would be found in any input.
        if (entry.empty()) continue;
        std::replace(entry.begin(), entry.end(), '\\', '\x1b');
        if (text.find(entry) != std::string_view::npos) return TrimBlanks(command);
    }
    return {};
}

std::string CallerSource(TMailerThread& line) {
    std::string source = line.DisplayString(TDisplayString::RemotePhone);
    if (source.empty() && line.Port()) source = line.Port()->RemoteAddr();
    if (source.empty()) source = "line " + line.LineName();
    return EscapeControlChars(source);
}
