/*
 * Waits for an external program to end and turns its exit code into the result of a poll.
 * WaitExternal comes first and, on shutdown or time-out, kills the program with a chosen code;
 * ExternalProcessEnded then reads the code back, judges the poll by it and closes the process.
 * Both go by the node's definition if it has one, whose Options hold four exit-code lists, a
 * time-out and the exit code for that time-out, in this order.
 */
#include <algorithm>
#include <array>

#include "config/ini/MemVorIni.h"
#include "core/ftn/AdvNode.h"
#include "core/ftn/PollParams.h"
#include "core/text/StrUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/events/ProcessColl.h"
#include "engine/external/ExtApps.h"
#include "engine/line/LineServices.h"
#include "engine/log/AbstractLogger.h"
#include "engine/outbound/Outbound.h"

namespace {

// A program stopped for any reason but the time-out of a definition reads as failed.
constexpr uint32_t StoppedExitCode = 1;
constexpr int32_t KilledWaitMs = 1000;
// The tokens of a definition before its time-out: the four exit-code lists.
constexpr int ExitCodeLists = 4;

const TAdvNodeExtData* Definition(const TAdvNode* node) {
    return node && node->ExtData ? node->ExtData.get() : nullptr;
}

// The definition's tokens from its time-out on.
std::string AfterExitCodeLists(const TAdvNodeExtData& def) {
    // Cuts a copy, so the definition keeps its text: "A B C D T X" leaves "T X".
    std::string rest = def.Options;
    for (int i = 0; i < ExitCodeLists; ++i) (void)CutToken(rest, ' ');
    return rest;
}

// -1 for no limit. A definition the dialog would refuse counts as none.
int32_t TimeoutMs(const TAdvNodeExtData* def) {
    if (!def) {
        const int32_t ms = MemVorIni()->ExtTimeOut;
        return ms > 0 ? ms : -1;
    }
    std::string rest = AfterExitCodeLists(*def);
    const std::optional<int32_t> ms = ParsePollSleep(rest, nullptr);
    // A definition's time-out that cannot be parsed or is not positive means no limit; ExtTimeOut
    // does not step in for it.
    return ms && *ms > 0 ? *ms : -1;
}

uint32_t TimeoutExitCode(const TAdvNodeExtData& def) {
    std::string rest = AfterExitCodeLists(def);
    (void)CutToken(rest, ' ');
    const std::optional<uint32_t> code = ParsePollExitCode(rest, nullptr);
    if (!code) return StoppedExitCode;
    // A code of 0xFFFFFFFF becomes 0, so the poll is then judged as for a program that exited with
    // 0.
    return *code == static_cast<uint32_t>(-1) ? 0 : *code;
}

void JudgePoll(uint32_t code, const TAdvNodeExtData& def, const TAdvNode& node, TFidoPoll* poll) {
    std::string lists = def.Options;
    std::array<bool, ExitCodeLists> in{};
    // Each call takes the next list off the front, so all four must run even after a match.
    for (bool& listed : in) listed = NumListHas(lists, code, nullptr);
    TLinePolls& polls = *LineServices().Polls;
    // The first list wins over the others, and a code in no list counts as success too: a 5 found
    // only in the second list makes the poll busy, an unlisted 9 completes it.
    if (in[0] || std::none_of(in.begin(), in.end(), [](bool b) { return b; })) {
        if (TOutbound* outbound = Outbound()) outbound->PurgeFlowLists(node.Addr, false);
        if (poll) polls.PollSessionDone(*poll);
    } else if (!poll) {
        return;
    } else if (in[1]) {
        polls.PollBusy(*poll, "BUSY");
    } else if (in[2]) {
        polls.PollNoConnect(*poll);
    } else {
        polls.PollSessionAborted(*poll);
    }
}

} // namespace

bool WaitExternal(TProcessInformation& process, const TAdvNode* node, TAbstractLogger& logger,
                  const TExtAppWaiter& waiter) {
    const TAdvNodeExtData* def = Definition(node);
    const int32_t timeout = TimeoutMs(def);
    // Before start-up made the closing event (a test, a tool) only the program is waited for.
    const TWaitHandle closing = ClosingEvent;
    // The order fixes the results tested below: index 0 is the program, index 1 the closing event.
    const TWaitHandle all[] = {process.Process, closing};
    const std::span<const TWaitHandle> handles(all, closing.valid() ? 2 : 1);
    const uint32_t result = waiter ? waiter(handles, timeout) : WaitEvtArr(handles, timeout);
    if (result == WAIT_OBJECT_0) return true;
    bool ended = true;
    uint32_t exitCode = StoppedExitCode;
    if (result == WAIT_OBJECT_0 + 1) {
        logger.Log(4, "Terminated by mailer shutdown");
        ended = false;
    } else {
        if (def) exitCode = TimeoutExitCode(*def);
        logger.Log(4, "External Poll Timeout");
    }
    (void)plat::TerminateProcess(process.Process, exitCode);
    (void)WaitEvt(process.Process, KilledWaitMs);
    return ended;
}

void ExternalProcessEnded(TProcessInformation& process, TAbstractLogger& logger, const TAdvNode* node,
                          TFidoPoll* poll) {
    uint32_t code = 0;
    // A code that cannot be read is judged as 0.
    if (!plat::GetExitCodeProcess(process.Process, code)) code = 0;
    if (const TAdvNodeExtData* def = Definition(node)) JudgePoll(code, *def, *node, poll);
    TProcessNfo nfo;
    // The handle moves to nfo, so the exit code has to be read before this.
    nfo.Info.Process = std::move(process.Process);
    nfo.Info.ProcessId = process.ProcessId;
    LogProcessExit(logger, nfo, false, {});
    CloseProcessInfo(nfo.Info);
    process.ProcessId = 0;
}
