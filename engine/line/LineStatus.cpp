/*
 * Turns the state of a line thread into what the user interface shows: window titles posted to the
 * main window, and a snapshot of the line. Code on the line thread changes status_ and display_
 * and marks the display changed; NotifyDisplay then publishes a snapshot and asks the views to
 * update, and CopySnapshot hands out copies of it. snapshot_ is written and read under
 * displayLock_, so a reader does not see it half filled. Publishing is also where a session over
 * its time limit gets cancelled. Port errors are drained into the logs here as well.
 */
#include "core/base/LngTools.h"
#include "core/base/Version.h"
#include "core/text/xText.h"
#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"
#include "engine/traffic/LineTraffic.h"
#include "lines/WinsockErrors.h"
#include "resources/LngIds.h"

namespace {

// The payload is moved into the message, so ownership leaves the line here and it must not be
// touched after the post.
void PostProgramTitle(std::string title, std::string hint, std::string balloon) {
    auto payload = std::make_unique<TProgramTitle>();
    payload->Title = std::move(title);
    payload->Hint = std::move(hint);
    payload->Balloon = std::move(balloon);
    PostMainMsgObj(WM_PROGRAM_TITLE, std::move(payload));
}

bool AnswerAllowedIn(TMailerState state) {
    return state == TMailerState::msWaitNextRing || state == TMailerState::msIdle ||
           state == TMailerState::msIdleA;
}

} // namespace

// The status text is stored as given, while the title uses a trimmed copy. A blank text falls back
// to the product name before the prefix is added, so a blank text with LngCalling gives "C:" and
// the product name, and " Node " gives "C:Node".
void TMailerThread::SetLineStatus(int32_t id, const std::string& text) {
    status_.StatusId = id;
    SetDisplayString(TDisplayString::StatusText, text);
    MarkDisplayChanged();
    std::string title = TrimBlanks(text);
    if (title.empty()) title = ProductName;
    if (id == LngCalling) title = "C:" + title;
    if (id == LngStatusWaitingForDial) title = "W:" + title;
    PostProgramTitle(title, title, {});
}

// With exactly one line the title carries its text, and the balloon appears only on request. With
// another count, for instance 3, the text and the balloon are dropped and the title becomes "TR: 3
// lines", since one title cannot speak for several lines.
void TMailerThread::SetProgramTitle(const std::string& text, bool balloon) {
    int lines = MailerThreadCount();
    if (lines == 1) {
        PostProgramTitle(text, std::string(ProductName) + " " + text, balloon ? text : std::string());
        return;
    }
    PostProgramTitle(Format("TR: %d lines", lines), Format("%s: %d lines", ProductName, lines), {});
}

void TMailerThread::NotifyDisplay() {
    // The mark is taken and cleared in one step, before the snapshot is built. A change marked
    // while publishing therefore stays set for the next call; clearing it afterwards could lose
    // that change.
    if (displayChanged_.exchange(0) == 0) return;
    PublishLineSnapshot();
    PostMainMsg(WM_UPDATE_VIEWS);
}

// Cancels a session that has reached its configured length. A missing, zero or negative limit
// means no limit, and calls and answered sessions have separate limits.
void TMailerThread::CheckSessionLength() {
    TMailerThreadInitData& s = *session_;
    if (!s.Protocol || s.DurationLimitHit) return;
    std::optional<int32_t> limit =
        eventProcessor_->IntegerAtom(s.Poll ? AtomTransmitDurationMax : AtomAcceptDurationMax);
    if (!limit || *limit <= 0) return;
    uint32_t now = UnixTimeUtc();
    // The first test covers a clock set back behind the session start, where the unsigned
    // subtraction would wrap to a huge length. With a limit of 90 the cancel comes once 5400
    // seconds have passed.
    if (now < s.SessionStart || now - s.SessionStart < 60u * static_cast<uint32_t>(*limit)) return;
    Log(0, Format("Session duration excceeds %d minute(s) - disconnecting", *limit));
    PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
    // Keeps later calls in this session from logging and posting the cancel again while the
    // protocol is still winding down.
    s.DurationLimitHit = true;
}

void TMailerThread::PublishLineSnapshot() {
    // Done before displayLock_ is taken, so posting the cancel and logging do not happen under it.
    // The lock is not recursive: calling SetDisplayString below it would deadlock.
    CheckSessionLength();
    TMailerThreadInitData& s = *session_;
    if (s.Protocol && s.Traffic && Port()) s.Traffic->Traffic.CheckCPS(*s.Protocol);
    std::lock_guard lock(displayLock_);
    status_.Valid = true;
    snapshot_.Status = status_;
    snapshot_.Display = display_;
    snapshot_.AnswerAllowed = AnswerAllowedIn(nextState_);
    snapshot_.ModemCmdAllowed = dialup_ && port_ && CanEnterCmdMode(nextState_);
    snapshot_.NoPort = port_ == nullptr;
    snapshot_.OutPending = port_ ? port_->OutUsed() : 0;
    snapshot_.TrafficForRemote = 0;
    if (s.Traffic) {
        // Added in 64 bits and then capped: 3,000,000,000 mail bytes and 2,000,000,000 file bytes
        // show as 4294967295 instead of wrapping to a small number.
        const uint64_t held = uint64_t{s.Traffic->Traffic.MailBytes} + s.Traffic->Traffic.FileBytes;
        snapshot_.TrafficForRemote = static_cast<uint32_t>(std::min<uint64_t>(held, UINT32_MAX));
    }
    // Cleared first, so that batches and errors of an earlier protocol do not linger in the
    // snapshot once the session has none.
    snapshot_.RxBatch.reset();
    snapshot_.TxBatch.reset();
    snapshot_.ProtocolErrors = 0;
    if (TBaseProtocol* protocol = s.Protocol.get()) {
        snapshot_.ProtocolErrors = protocol->ErrorCount;
        // The name goes straight into the snapshot's copy of the display texts; display_ itself
        // keeps its own entry.
        protocol->ProtocolName(snapshot_.Display[static_cast<size_t>(TDisplayString::Protocol)]);
        if (protocol->RxBatch) snapshot_.RxBatch = protocol->RxBatch->Clone();
        if (protocol->TxBatch) snapshot_.TxBatch = protocol->TxBatch->Clone();
    }
}

// Copies field by field because the batches have to be cloned; both clones are made while the lock
// keeps the publisher from replacing them. A field added to the snapshot must be added here too,
// or readers get its default.
TLineSnapshot TMailerThread::CopySnapshot() {
    std::lock_guard lock(displayLock_);
    TLineSnapshot copy;
    copy.Status = snapshot_.Status;
    copy.AnswerAllowed = snapshot_.AnswerAllowed;
    copy.ModemCmdAllowed = snapshot_.ModemCmdAllowed;
    copy.NoPort = snapshot_.NoPort;
    copy.OutPending = snapshot_.OutPending;
    copy.ProtocolErrors = snapshot_.ProtocolErrors;
    copy.TrafficForRemote = snapshot_.TrafficForRemote;
    copy.Display = snapshot_.Display;
    if (snapshot_.RxBatch) copy.RxBatch = snapshot_.RxBatch->Clone();
    if (snapshot_.TxBatch) copy.TxBatch = snapshot_.TxBatch->Clone();
    return copy;
}

// Empties the port's error list from the front, holding the port's error lock throughout. Each
// record is used before FreeAt releases it, so the error pointer must not be kept past that call.
void TMailerThread::ReportPortErrors() {
    TPort* port = port_.get();
    if (!port) return;
    port->LockComErrors();
    TColl& errors = *port->ComErrors();
    while (errors.Count() > 0) {
        const auto* error = errors.At<TComError>(0);
        if (error->Errors & CE_TXFULL) {
            // The port dropped the line itself: what follows reads as a carrier loss, and is none.
            if (session_) session_->OutputOverflow = true;
            Log(0, FormatLng(LngPortOutputOverflow, error->OutQue));
            if (!dialup_) DaemonLog(FormatLng(LngPortOutputOverflow, error->OutQue));
        } else if (dialup_) {
            // A dial-up error is a set of bits: each set bit that has an entry in ComErrorNames
            // adds its name, with '|' between names. Bits without an entry add nothing, so the
            // list can be empty.
            std::string names;
            for (const TComErrorName& name : ComErrorNames) {
                if ((error->Errors & name.Mask) == 0) continue;
                if (!names.empty()) names += '|';
                names += name.Name;
            }
            Log(3, Format("ComError %s, In=%sb, OutB=%sb", names, IntToStrSep(error->InQue),
                          IntToStrSep(error->OutQue)));
        } else {
            auto code = static_cast<int32_t>(error->Errors);
            std::string line = Format("SockError WS%.5d (%s)", code, WinsockErrorText(code));
            Log(3, line);
            DaemonLog(line);
        }
        errors.FreeAt(0);
    }
    port->UnlockComErrors();
}
