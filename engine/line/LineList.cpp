/*
 * Keeps the program's list of mailer lines and sees each line from its creation to its release. A
 * new line is listed first and then let run; commands go into the line's own queue; an ended line
 * is taken off the list, waited for and freed. The list owns its lines, so pointers handed out
 * here are borrowed. Where the polls lock is held together with the list lock, it is taken first.
 */
#include <algorithm>
#include <chrono>

#include "config/records/CfgContainer.h"
#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"

std::unique_ptr<TPort> OpenConfiguredLinePort(int32_t lineId, std::string& error,
                                              const std::optional<TKeptSerialLine>& kept);

namespace {

std::atomic<bool> mainWindowGone{false};

constexpr int ShutdownRounds = 50;
constexpr int ShutdownRoundMs = 100;

// Dial-up lines before every TCP/IP line; TCP/IP lines by their number.
void InsertInOrder(std::vector<std::unique_ptr<TMailerThread>>& items, std::unique_ptr<TMailerThread> line) {
    // With TCP/IP 1 and 3 listed, number 2 goes in front of 3, and a dial-up line goes in front of
    // 1 but behind the other dial-up lines. When nothing matches, the line goes to the end.
    auto at = std::find_if(items.begin(), items.end(), [&](const std::unique_ptr<TMailerThread>& other) {
        if (other->IsDialup()) return false;
        return line->IsDialup() || other->IpLineNumber() > line->IpLineNumber();
    });
    items.insert(at, std::move(line));
}

// Makes a new object on each call, because the queue that receives it takes ownership.
std::unique_ptr<TMlrEvt> CommandOf(TLineCommand command) {
    switch (command) {
    case TLineCommand::Skip:
        return std::make_unique<TMlrEvtSkip>();
    case TLineCommand::Refuse:
        return std::make_unique<TMlrEvtRefuse>();
    case TLineCommand::Answer:
        return std::make_unique<TMlrEvtAnswer>();
    case TLineCommand::ClearTmrPublic:
        return std::make_unique<TMlrEvtClearTmrPublic>();
    case TLineCommand::IncTmrPublic:
        return std::make_unique<TMlrEvtIncTmrPublic>();
    case TLineCommand::OperatorTerminate:
        return std::make_unique<TMlrEvtOperatorTerminate>();
    case TLineCommand::FlagTerminate:
        return std::make_unique<TMlrEvtFlagTerminate>();
    case TLineCommand::PollsRecalc:
        return std::make_unique<TMlrEvtPollsRecalc>();
    case TLineCommand::Cancel:
        return std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel);
    case TLineCommand::TossBadWazoo:
        return std::make_unique<TMlrEvtTossBwz>();
    }
    GlobalFail("PostLineCommand ??");
}

} // namespace

TMailerThreadList& MailerThreads() {
    static TMailerThreadList list;
    return list;
}

bool MainWindowGone() {
    return mainWindowGone;
}

void SetMainWindowGone(bool gone) {
    mainWindowGone = gone;
}

TMailerThread* MakeMailerThread(std::unique_ptr<TPort> port, int32_t lineId,
                                std::unique_ptr<TNewIpLineData> handOver) {
    auto line = std::make_unique<TMailerThread>(std::move(port), lineId, std::move(handOver));
    TMailerThread* made = line.get();
    TLinePolls& polls = *LineServices().Polls;
    // Held over the insertion, so no new line appears in the list while other code works under the
    // polls lock.
    polls.Lock();
    {
        TMailerThreadList& list = MailerThreads();
        std::lock_guard lock(list.Lock());
        InsertInOrder(list.Items(), std::move(line));
    }
    polls.Unlock();
    return made;
}

TMailerThread* CreateMailerThread(std::unique_ptr<TPort> port, int32_t lineId,
                                  std::unique_ptr<TNewIpLineData> handOver) {
    TMailerThread* line = MakeMailerThread(std::move(port), lineId, std::move(handOver));
    // Let run after it is listed, so the line can already be found in the list when its thread
    // gets going.
    line->SetSuspended(false);
    return line;
}

// Passes ownership to the caller, or returns nil when the line is not listed. LineEnded is called
// before the search, so the pointer must still refer to an existing line.
std::unique_ptr<TMailerThread> UnlistMailerThread(TMailerThread* line) {
    // The polls lock comes before the line list's.
    LineServices().Polls->LineEnded(*line);
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    auto& items = list.Items();
    auto at = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.get() == line; });
    if (at == items.end()) return nullptr;
    std::unique_ptr<TMailerThread> taken = std::move(*at);
    items.erase(at);
    return taken;
}

void FreeIpLineNow(std::unique_ptr<TMailerThread> line) {
    line->WaitFor();
    // Read now, because the line no longer exists after the reset.
    const bool callLine = line->IsCallLine();
    // A session cut off by a shutdown lets go of its poll and busy flags only with its data.
    line.reset();
    // Not before: a waiting poll called while the ended call still held its poll could be this
    // very node again, before its failure was counted and its partial files were kept.
    if (callLine) LineServices().Polls->CallLineFreed();
}

// Returns false when the line was not in the list, for example because it was taken off before. A
// dial-up line is waited for and freed here; a TCP/IP line goes to the FreeIpLine service, which
// may still be working on it when this returns.
bool FreeEndedLine(TMailerThread* line) {
    std::unique_ptr<TMailerThread> taken = UnlistMailerThread(line);
    if (!taken) return false;
    if (taken->IsDialup())
        taken->WaitFor();
    else
        LineServices().FreeIpLine(std::move(taken));
    return true;
}

int MailerThreadCount() {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    return static_cast<int>(list.Items().size());
}

// The names are sorted as text, so "TCP/IP 10" comes before "TCP/IP 2", unlike the order of the
// list.
std::vector<std::string> RunningLineNames() {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    std::vector<std::string> names;
    for (const auto& line : list.Items()) names.push_back(line->LineName());
    std::sort(names.begin(), names.end());
    return names;
}

TMailerThread* RunningDialupLine(int32_t lineId) {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    for (const auto& line : list.Items())
        if (line->IsDialup() && line->LineId() == lineId) return line.get();
    return nullptr;
}

// Returns how many lines got the command, 0 when none runs with this id. The list lock is held
// while posting, so a line cannot be unlisted and freed in between.
int PostDialupLineCommand(int32_t lineId, TLineCommand command) {
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    int posted = 0;
    for (const auto& line : list.Items())
        if (line->IsDialup() && line->LineId() == lineId) {
            line->PostEvent(CommandOf(command));
            ++posted;
        }
    return posted;
}

// Tells each listed line to end, waits for the threads and then has handleEnded free the lines. It
// must be called on the thread that frees them, because the pointers gathered here are used after
// the list lock is released.
void StopMailerThreads(const std::function<void(int waitMs)>& handleEnded) {
    std::vector<TMailerThread*> lines;
    {
        TMailerThreadList& list = MailerThreads();
        std::lock_guard lock(list.Lock());
        for (const auto& line : list.Items()) {
            line->KeepRunning = false;
            line->Terminated = true;
            line->PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msCancel));
            line->PostEvent(std::make_unique<TMlrEvtShutdownTerminate>());
            lines.push_back(line.get());
        }
    }
    // Only the dispatcher frees a line, and it runs on this thread: the pointers stay valid.
    for (TMailerThread* line : lines) line->WaitFor();
    // Ends early once the list is empty. If the handler keeps to its 100 ms, the 50 rounds last
    // about 5 seconds.
    for (int round = 0; round < ShutdownRounds && MailerThreadCount() > 0; ++round)
        handleEnded(ShutdownRoundMs);
    TMailerThreadList& list = MailerThreads();
    std::lock_guard lock(list.Lock());
    for (const auto& line : list.Items()) line->Terminated = true;
}

TMailerThread* OpenDialupLine(int32_t lineId, std::string& error) {
    std::unique_ptr<TPort> port = OpenConfiguredLinePort(lineId, error, std::nullopt);
    if (!port) return nullptr;
    return CreateMailerThread(std::move(port), lineId, nullptr);
}

void OpenStartupLines() {
    std::vector<int32_t> ids;
    {
        // The ids are copied, so the configuration lock is not held while ports are opened.
        TCfgLock lock;
        if (Cfg().Startup) ids = Cfg().Startup->LineIds;
    }
    // A line that fails to open does not keep the ones after it from starting.
    for (int32_t id : ids) {
        std::string error;
        (void)OpenDialupLine(id, error);
    }
}

TLineSnapshot CopyLineSnapshot(TMailerThread& line) {
    return line.CopySnapshot();
}

std::string LineWindowLog(TMailerThread& line, bool& truncated) {
    // Text and flag come from a single copy made under the window lock, so they belong together.
    TLineLog::TWindowCopy copy = line.LineLog().WindowCopy();
    truncated = copy.Truncated;
    return copy.Text;
}

std::string LineNameOf(TMailerThread& line) {
    return line.LineName();
}

void PostLineCommand(TMailerThread& line, TLineCommand command) {
    line.PostEvent(CommandOf(command));
}

void PostEnterModemCommands(TMailerThread& line, intptr_t window) {
    line.PostEvent(std::make_unique<TMlrEvtEnterMdmCmds>(window));
}

void PostSendModemCommand(TMailerThread& line, const std::string& text) {
    line.PostEvent(std::make_unique<TMlrEvtSendMdmCmd>(text));
}

void PostLeaveModemCommands(TMailerThread& line) {
    // Leaving goes through msInit, where the session is renewed before the line returns to idle.
    line.PostEvent(std::make_unique<TMlrEvtChStatus>(TMailerState::msInit));
}
