#include "tools/xfer/XferSession.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "core/base/Events.h"
#include "core/text/Format.h"
#include "platform/Handles.h"
#include "platform/Signals.h"
#include "protocols/ProtocolLoop.h"
#include "protocols/RemoteText.h"
#include "protocols/files/ReceivedFiles.h"
#include "protocols/files/SentFiles.h"
#include "tools/xfer/XferProgress.h"

namespace {

constexpr uint32_t StepWaitMs = 100;
// A link layer moves bytes only when it is flushed: the line thread looks at it this often.
constexpr uint32_t LinkLayerStepMs = 20;
constexpr int DrainWaitMs = 5000;

// The session's last bytes (the final ACK) must leave before the port closes.
void DrainOutput(TPort& port) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DrainWaitMs);
    const bool linkLayer = port.LogMessages() != nullptr;
    while (port.OutUsed() > 0 && port.DCD() && std::chrono::steady_clock::now() < deadline) {
        port.Flush();
        if (linkLayer)
            WaitEvt(port.InputEvent(), LinkLayerStepMs);
        else
            WaitEvt(port.OutEmptyEvent(), 50);
    }
}

// With a link layer in place the line thread steps the protocol on a flat period and waits on no
// port handle: the device's events say nothing of the layer's queues (its output-empty event stays
// set while the layer holds blocks, which would spin the loop).
bool RunLinkLayerPass(TBaseProtocol& protocol, const std::function<bool()>& giveUp) {
    THandle period = CreateEvt(false);
    for (;;) {
        if (protocol.NextStep()) return true;
        if (giveUp()) return false;
        protocol.Port.Flush();
        WaitEvt(period, LinkLayerStepMs);
    }
}

// The descriptor a termination signal makes readable; it stays readable once a signal came.
bool Signalled(plat::Handle handle) {
    const plat::WaitHandle readable = plat::WaitHandle::Readable(handle);
    return handle >= 0 && plat::WaitForHandles({&readable, 1}, 0, false) == plat::WaitObject0;
}

} // namespace

int RunXferSession(const TXferOptions& o, TBaseProtocol& protocol, TPort& port, TXferLog& log) {
    auto logLine = [&log](const std::string& line) { log.Line(line); };
    TReceivedFiles received(o.RecvDir, o.PartialDir, logLine);
    TSentFiles sent(o.Send, logLine);
    protocol.LogFile = &log;
    TAcceptFileFn accept;
    TFinishReceiveFn finishReceive;
    TGetNextFileFn getNext;
    TFinishSendFn finishSend;
    if (!o.RecvDir.empty()) {
        accept = [&](TBaseProtocol& p) { return received.Accept(p); };
        finishReceive = [&](TBaseProtocol& p, TReceiveDisposition d) { received.Finish(p, d); };
    } else if (protocol.IsBiDir()) {
        // Both directions always run: without a receive directory every offer waits for later.
        accept = [&](TBaseProtocol& p) {
            log.Line("Not receiving " + EscapeRemoteText(p.RxBatch->FileName) + ": no receive directory");
            return TAcceptAnswer::Delay;
        };
        finishReceive = [](TBaseProtocol&, TReceiveDisposition) {};
    }
    if (!o.Send.empty() || protocol.IsBiDir()) {
        getNext = [&](TBaseProtocol& p) { sent.GetNext(p); };
        finishSend = [&](TBaseProtocol& p, TSendDisposition d) { sent.Finish(p, d); };
    }
    // From here a termination signal ends the session as a give-up does, so that an unfinished
    // file is put away (kept for resume, or removed) rather than left where nobody looks.
    const plat::Handle termination = plat::TerminationRequestHandle();
    auto started = std::chrono::steady_clock::now();
    protocol.Start(accept, finishReceive, getNext, finishSend);

    TXferProgress progress;
    auto lastProgress = started;
    bool terminated = false;
    auto giveUp = [&] {
        if (Signalled(termination)) {
            terminated = true;
            return true;
        }
        auto now = std::chrono::steady_clock::now();
        if (progress.Look(protocol, received, sent)) lastProgress = now;
        return o.TimeoutSecs > 0 && now - lastProgress > std::chrono::seconds(o.TimeoutSecs);
    };
    bool ended =
        o.Niagara ? RunLinkLayerPass(protocol, giveUp) : RunProtocolPass(protocol, StepWaitMs, giveUp);
    if (!ended) {
        log.Line(terminated ? std::string("Ended by a termination signal")
                            : "No progress for " + std::to_string(o.TimeoutSecs) + " s, giving up");
        protocol.Cancel();
        protocol.NextStep();
    }
    DrainOutput(port);
    received.EndSession(protocol);
    // A link layer's lines that the protocol did not take into its log.
    if (TStringColl* lines = port.LogMessages()) {
        for (int64_t i = 0; i < lines->Count(); ++i) log.Line(lines->StringAt(i));
        lines->FreeAll();
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string result(ProtocolResultText(protocol.Result));
    log.Line("Result: " + result);
    if (log.ChecksFailed) log.Line("Checks failed: the received files are from an unprotected session");
    uint64_t moved = received.Bytes + sent.Bytes;
    auto cps = secs > 0 ? static_cast<uint64_t>(static_cast<double>(moved) / secs) : moved;
    std::string summary =
        Format("sent %d files %d bytes, received %d files %d bytes, %.3f s, CPS %d, result %s\n", sent.Sent,
               sent.Bytes, received.Completed, received.Bytes, secs, cps, result);
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    bool ok = ended && protocol.Result == TProtocolResult::Ok && received.Failed == 0 && sent.Failed == 0 &&
              sent.AllSent();
    return ok ? XferExitOk : XferExitFailed;
}
