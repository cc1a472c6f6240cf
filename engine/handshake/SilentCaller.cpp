/*
 * Times a network caller's silence with SilentRepeat, separate from the session timer that brings
 * the answering step back. Starting the wait arms it; each watch then resends the banner, ends the
 * session or just sees that the step will run again.
 */
#include "engine/handshake/SilentCaller.h"

#include "core/text/Format.h"
#include "engine/handshake/HandshakeStage.h"
#include "engine/line/MlrThr.h"

namespace {

uint32_t RepeatSecs(TMailerThread& line) {
    return line.Timeouts()[0];
}

} // namespace

void StartSilentCallerWait(TMailerThread& line) {
    if (line.IsDialup()) return;
    THandshakeData& h = line.Session().Handshake;
    h.SilentRepeats = 0;
    SetTimerSecs(h.SilentRepeat, RepeatSecs(line));
}

void WatchSilentCaller(TMailerThread& line) {
    TMailerThreadInitData& s = line.Session();
    THandshakeData& h = s.Handshake;
    if (line.IsDialup() || !TimerInstalled(h.SilentRepeat) || line.NextState() != TMailerState::msHSh_r2)
        return;
    if (TimerExpired(h.SilentRepeat)) {
        // Four expiries repeat the banner and the fifth ends the session, hence the factor of five
        // in the log: with 20 seconds per wait, 100 seconds.
        if (h.SilentRepeats == SilentCallerRepeats) {
            line.Log(3, Format("Caller %s sent no handshake in %u seconds - disconnecting",
                               CallerSource(line), RepeatSecs(line) * (SilentCallerRepeats + 1)));
            line.SetNextState(TMailerState::msSE_SessionAborted);
            return;
        }
        ++h.SilentRepeats;
        SendEmsiBanner(line);
        SetTimerSecs(h.SilentRepeat, RepeatSecs(line));
    }
    // The input-settle check may have armed the session timer for sooner.
    if (!TimerInstalled(s.SessionTimer))
        line.SetSessionTimerMs(TimerLeftMs(h.SilentRepeat) + 1, TMailerState::msHSh_r2);
}
