/*
 * Carries out the commands queued to a line, each as a Run called with the line it acts on. Most
 * set a flag, a timer or the next state and return, leaving the real work to the line's next
 * steps. Closing and cancelling both go through TMlrEvtChStatus, which lets a running protocol
 * stop by itself before the state changes. Skip and refuse can also set a process-wide flag for
 * the next .TIC file.
 */
#include "engine/line/MlrEvt.h"

#include <algorithm>

#include "config/ini/MemVorIni.h"
#include "engine/line/MlrThr.h"
#include "resources/LngIds.h"

namespace {

// [Polls] Flags: the character at index is '1'.
bool PollsFlagSet(size_t index) {
    const std::string& flags = MemVorIni()->FileAskFlags;
    return flags.size() > index && flags[index] == '1';
}

// Indexes count from 0, so these are the third and fourth characters: "0010" turns on only the
// reject flag and "0001" only the skip flag. A string too short for an index counts as off.
constexpr size_t RejectNextTicFlag = 2;
constexpr size_t SkipNextTicFlag = 3;
constexpr uint32_t PublicTimerMaxSecs = 999;
constexpr uint32_t PublicTimerStepSecs = 30;
constexpr uint32_t IdleReinitAfterPublicSecs = 5;

} // namespace

std::atomic<bool> SkipNextTic{false};
std::atomic<bool> RejectNextTic{false};

void TMlrEvtSkip::Run(TMailerThread& line) {
    line.Session().SkipRequested = true;
    line.Status().OperatorAction = true;
    if (PollsFlagSet(SkipNextTicFlag)) SkipNextTic = true;
    line.Log(4, "Skipping");
}

void TMlrEvtRefuse::Run(TMailerThread& line) {
    line.Session().RefuseRequested = true;
    line.Status().OperatorAction = true;
    if (PollsFlagSet(RejectNextTicFlag)) RejectNextTic = true;
    line.Log(4, "Rejecting");
}

void TMlrEvtAnswer::Run(TMailerThread& line) {
    line.Session().AnswerRequested = true;
}

void TMlrEvtClearTmrPublic::Run(TMailerThread& line) {
    SetTimerTicks(line.PublicTimer(), 0);
    line.MarkDisplayChanged();
}

void TMlrEvtIncTmrPublic::Run(TMailerThread& line) {
    // A timer that is not running counts as far off: the sum never wraps below the limit.
    uint64_t left = TimerLeftSecs(line.PublicTimer());
    // With 40 seconds left the timer becomes 70; with 980 left the sum of 1010 is cut to 999.
    auto secs = static_cast<uint32_t>(std::min<uint64_t>(PublicTimerMaxSecs, left + PublicTimerStepSecs));
    SetTimerSecs(line.PublicTimer(), secs);
    // Keeps the idle re-init 5 seconds behind the public timer, so extending the one does not let
    // the other fire first: 70 goes with 75.
    SetTimerSecs(line.Session().IdleReinitTimer, secs + IdleReinitAfterPublicSecs);
    line.MarkDisplayChanged();
}

void TMlrEvtTerminate::Run(TMailerThread& line) {
    // The cancel is queued as a command of its own, while CloseLine is set at once; the line is
    // thus already marked for closing when the cancel takes effect.
    line.PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
    line.Log(0, Reason());
    line.CloseLine = true;
}

void TMlrEvtPollsRecalc::Run(TMailerThread& line) {
    // Acts only on a line about to idle. In other states the request is dropped, so a call or
    // session in progress is not pulled away to check the polls.
    if (line.NextState() != TMailerState::msIdle) return;
    line.SetNextState(TMailerState::msCheckOut);
    ClearTimer(line.PollIntervalTimer());
}

void TMlrEvtTossBwz::Run(TMailerThread& line) {
    line.TossBwz(true);
}

void TMlrEvtChStatus::Run(TMailerThread& line) {
    // A running protocol is asked to abort and the next state is left alone, because switching it
    // here would leave the protocol in mid-transfer. State is used only when there is no protocol.
    if (TBaseProtocol* protocol = line.Session().Protocol.get())
        protocol->AbortRequest = true;
    else
        line.SetNextState(State);
}

void TMlrEvtEnterMdmCmds::Run(TMailerThread& line) {
    // Checked again on the line thread, since the state may have moved on or the port gone between
    // the request and this run.
    if (!CanEnterCmdMode(line.NextState()) || !line.Port()) return;
    line.SetNextState(TMailerState::msModemCmdIdle);
    TWinMsg msg;
    msg.Msg = WM_MODEM_COMMAND_MODE;
    msg.Line = &line;
    // The window may have closed meanwhile; then no message is sent, but the line still enters
    // command mode.
    if (auto sink = FindWindowSink(Window)) sink->Post(std::move(msg));
    // Both timers are stopped, as their expiry would otherwise take the line out of command mode
    // into the state stored with them.
    line.ClearSessionTimer();
    line.ClearPublicTimer();
    line.SetLineStatus(LngStatusText, "Command Mode");
}

void TMlrEvtSendMdmCmd::Run(TMailerThread& line) {
    LineServices().Modem->SendModemCommand(line, std::string(Text));
}

void TMlrEvtLogAndCancel::Run(TMailerThread& line) {
    line.PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
    line.Log(4, LogText);
}
