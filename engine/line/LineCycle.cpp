// The states of the line's own cycle that stand until the modem-control part takes DoMisc
// over: start, the session reset at msInit with the end of the line, the port reopened after
// an error, and idle with its re-init timer. The other ranges belong to the connect, handshake,
// session parts; until those land, reaching one of their states is an internal error,
// as an unknown state of theirs will be.

#include "config/ini/MemVorIni.h"
#include "core/base/Version.h"
#include "engine/line/MlrThr.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t DefaultIdleReinitSecs = 600;

uint32_t IdleReinitSecs() {
    int32_t secs = MemVorIni()->InitTime;
    return secs > 0 ? static_cast<uint32_t>(secs) : DefaultIdleReinitSecs;
}

} // namespace

void TMailerThread::DoMisc() {
    using enum TMailerState;
    switch (currentState_) {
    case msStart:
        Log(4, Format("Begin v%s", VersionText));
        nextState_ = msInit;
        break;
    case msInit:
        ReleaseSessionPoll();
        RenewSession();
        // Its expiry state went with the old session.
        ClearPublicTimer();
        if (MainWindowGone() || !KeepRunning || CloseLine || !dialup_) {
            Terminated = true;
            nextState_ = msDone;
            break;
        }
        if (!port_) OpenOrCloseLine();
        nextState_ = CloseLine ? msInit : msStartIdle;
        break;
    case msError:
        // The first error reopens the port; a second one waits for the re-init.
        if (previousState_ == msError) break;
        if (!ModemErrorSeen) {
            ModemErrorSeen = true;
            ClosePort();
            OpenOrCloseLine();
            nextState_ = msInit;
        } else {
            SetLineStatus(LngStatusModemError, "Error");
            SetSessionTimerSecs(timeouts_[3], msInit);
        }
        break;
    case msStartIdle:
        ModemErrorSeen = false;
        SetLineStatus(LngStatusIdle, "Idle");
        SetTimerSecs(session_->IdleReinitTimer, IdleReinitSecs());
        nextState_ = msIdle;
        break;
    case msIdle:
        if (TimerInstalled(session_->IdleReinitTimer) && TimerExpired(session_->IdleReinitTimer))
            nextState_ = msInit;
        break;
    case msCancel:
        nextState_ = msInit;
        break;
    case msModemCmdIdle:
        break;
    case msDone:
        GlobalFail("msDone");
    default:
        GlobalFail("TMailerThread.DoMisc ??");
    }
}

void TMailerThread::DoExtApp() {
    GlobalFail("TMailerThread.DoExtApp ??");
}

void TMailerThread::DoCN() {
    GlobalFail("TMailerThread.DoCN ??");
}

void TMailerThread::DoHSh() {
    GlobalFail("TMailerThread.DoHSh UnkState");
}

void TMailerThread::DoEMSI() {
    GlobalFail("TMailerThread.DoEMSI ??");
}

void TMailerThread::DoWZ() {
    GlobalFail("TMailerThread.DoWZ ??");
}
