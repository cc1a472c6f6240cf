/*
 * Connects a line thread with the file traffic of its session. The host answers the traffic's
 * questions from the line, its session and the configuration, while the remote's data is pushed
 * the other way by ShareRemoteWithTraffic. The traffic itself is created on first use and ends
 * with EndLineTraffic.
 */
#include "engine/traffic/LineTraffic.h"

#include "config/ini/MemVorIni.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "engine/events/EventProcessor.h"
#include "engine/events/ExtProcesses.h"
#include "engine/line/MlrEvt.h"
#include "engine/outbound/Outbound.h"
#include "engine/remote/ProtocolAnswers.h"
#include "engine/traffic/TossBwz.h"

bool TLineTrafficHost::LogThreadError() {
    const bool logged = line_.LogThreadError();
    // Logged once: a later failure of something else must not repeat it.
    if (logged) SetErrorMsg("");
    return logged;
}

// The event processor is created at the first question and then reused. An atom that is not set
// gives nullopt, which callers treat differently from an empty text.
std::optional<std::string> TLineTrafficHost::AtomText(int32_t type) {
    if (!events_) events_ = std::make_unique<TMailerThreadEventProcessor>(line_.LineId());
    std::string text;
    if (!events_->AtomString(type, text)) return std::nullopt;
    return text;
}

std::optional<int32_t> TLineTrafficHost::AtomInt(int32_t type) {
    return line_.EventProcessor().IntegerAtom(type);
}

bool TLineTrafficHost::TransmitHold() {
    TLinePolls& polls = *LineServices().Polls;
    // The flag is read under the polls lock, which is released by hand, so a return added in
    // between would leave it locked.
    polls.Lock();
    const bool hold = MemVorIni()->TransmitHold;
    polls.Unlock();
    return hold;
}

void TLineTrafficHost::CancelSession() {
    line_.PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
}

TOutbound* TLineTrafficHost::Outbound() {
    // The "::" is needed: without it the method would call itself.
    return ::Outbound();
}

uint32_t TLineTrafficHost::Now() {
    return UnixTimeUtc();
}

void TLineTrafficHost::ReapProcesses() {
    ReapLoggerProcesses(logger_);
}

void TLineTrafficHost::AnswerRequests(const std::vector<std::string>&) {
    // The request answering is not part of the traffic: until it lands a request is only logged.
    line_.Log(3, "File requests are not answered on this line");
}

void TLineIdentityEvents::LogFile(TBaseProtocol& protocol, TProtocolEvent event) {
    // The answers run first because they may change the session's remote data, which is then
    // passed on.
    LineProtocolAnswers(line_).LogFile(protocol, event);
    line_.ShareRemoteWithTraffic();
}

// Must run again after each change to Session().Remote that the traffic should see; the flags set
// here decide what CheckItem lets through.
void TMailerThread::ShareRemoteWithTraffic() {
    const TRemoteData& r = Session().Remote;
    TTrafficRemote& shared = Traffic().Remote;
    shared.Flags = r.SessionFlags;
    shared.Secure = r.Protected;
    shared.Fts1InfoRequired = r.Fts1InfoRequired;
    shared.OurAddrText = r.OurAkaList;
    shared.Password = r.OurPassword;
}

TSessionTraffic& TMailerThread::Traffic() {
    TMailerThreadInitData& s = Session();
    if (!s.Traffic) s.Traffic = std::make_unique<TLineTraffic>(*this);
    return s.Traffic->Traffic;
}

void TMailerThread::TossBwz(bool force) {
    // A host of its own, so the store can be tossed without creating a session's traffic; the
    // timer lives in the thread and lasts between calls.
    TLineTrafficHost host(*this);
    TossBwzStore(host, tossTimer_, force);
}

void EndLineTraffic(TMailerThread& line) {
    // Tests the pointer directly, since Traffic() would create the object just to end it.
    if (!line.HasSession() || !line.Session().Traffic) return;
    line.Session().Traffic->Traffic.RunDeferredPostProcessors();
    line.TossBwz(false);
}
