// The states in which a line hands its connection to an external program: the command is
// chosen, the program started with the port, waited for, and the port taken back.

#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "core/ftn/AdvNode.h"
#include "core/text/GlobalFail.h"
#include "engine/external/ExtApps.h"
#include "engine/external/LinePortLoan.h"
#include "engine/line/MlrThr.h"
#include "resources/LngIds.h"

namespace {

// Lets the program start before the line looks at it.
constexpr int32_t StartSettleMs = 300;

std::string ModemFaxProgram(int32_t lineId) {
    TCfgLock lock;
    const auto* line = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId));
    if (!line || !Cfg().Modems) return {};
    const auto* modem = static_cast<const TModemRec*>(Cfg().Modems->GetById(line->Refs.ModemId));
    return modem ? modem->ExtFaxCmd : std::string();
}

const TAdvNode* PolledNode(TFidoPoll* poll) {
    return poll ? LineServices().Polls->PollNode(*poll) : nullptr;
}

} // namespace

void TMailerThread::DoExtApp() {
    using enum TMailerState;
    TExtAppSession& ext = session_->ExtApp;
    TFidoPoll* poll = session_->Poll;
    switch (currentState_) {
    case msExtApp_0:
        ClearPublicTimer();
        if (ext.FaxConnection) {
            Log(4, "Fax connection");
            ext.Command = ModemFaxProgram(lineId_);
        } else if (ext.ExternalPoll) {
            Log(4, "External poll");
            const TAdvNode* node = PolledNode(poll);
            ext.Command = node && node->ExtData ? node->ExtData->Application : std::string();
        }
        nextState_ = msExtApp_1;
        break;
    case msExtApp_1:
        if (RunExternalApp(this, logger_, lineName_, true, nullptr, ext.Process, ext.Command,
                           PolledNode(poll), poll)) {
            const TWaitHandle settle[] = {ext.Process.Process};
            (void)WaitForHandles(settle, StartSettleMs);
            nextState_ = msExtApp_2;
        } else {
            LogThreadError();
            Log(0, "Error starting application");
            ReturnLinePort(*this);
            nextState_ = msSE_SessionAborted;
        }
        break;
    case msExtApp_2:
        SetLineStatus(LngStatusExternalApp, "External");
        status_.ExtAppRunning = true;
        MarkDisplayChanged();
        (void)ResumeProcess(ext.Process);
        nextState_ = msExtAppWait;
        break;
    case msExtAppWait:
        // The line stands still here, commands included, until the program ends; a shutdown
        // that ends the wait leaves the line to end at msInit.
        KeepRunning = false;
        if (WaitExternal(ext.Process, PolledNode(poll), logger_, Waiter)) KeepRunning = true;
        nextState_ = msExtAppWaitOK;
        break;
    case msExtAppWaitOK:
        ReturnLinePort(*this);
        status_.ExtAppRunning = false;
        MarkDisplayChanged();
        ExternalProcessEnded(ext.Process, logger_, PolledNode(poll), poll);
        nextState_ = msInit;
        break;
    default:
        GlobalFail("TMailerThread.DoExtApp ??");
    }
}
