/*
 * Simulates a modem on a pseudo-terminal with one thread that owns the call, the mode and the
 * buffers. Each pass runs posted actions, timers, script steps and DTR changes, reports the lines,
 * and then polls until a descriptor is ready or the nearest deadline comes. Bytes for the DTE wait
 * in toDte_ and bytes for the remote in toLine_. Other threads reach the simulator by posting
 * actions to it, and read the recorded events and data as copies under a separate lock.
 */
#include "tests/support/modem/ModemSim.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/ModemLineChannel.h"
#include "tests/support/modem/ModemBridge.h"

namespace {

// Bytes read ahead toward either side before the simulator stops reading the other one.
constexpr size_t BufferLimit = 16384;
// A child's exit shows on none of the polled descriptors, so Wait wakes this often while one is
// left.
constexpr auto ChildPoll = std::chrono::milliseconds(100);

// The cast cuts off fractions, so one is added: 2.4 ms becomes 3. Without it the poll would end
// just before the deadline and then spin with a timeout of zero. Longer waits are cut to a minute
// and worked out again.
int MillisecondsUntil(TModemSim::Clock::time_point now, TModemSim::Clock::time_point then) {
    if (then <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
    return static_cast<int>(std::min<int64_t>(ms, 60000));
}

} // namespace

TModemSim::TModemSim(TModemScenario scenario, const std::string& linesSocket)
    : scenario_(std::move(scenario)) {
    master_ = plat::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        throw std::runtime_error("cannot make a pty");
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) throw std::runtime_error("ptsname");
    slavePath_ = name;
    // Held open so that the master never reads end of file while the program has the port closed.
    slave_ = plat::UniqueFd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // Raw mode keeps the terminal layer from echoing, editing or translating bytes before the
    // program sets its own mode.
    termios t{};
    if (!slave_ || ::tcgetattr(slave_.get(), &t) != 0) throw std::runtime_error("cannot open the pty slave");
    ::cfmakeraw(&t);
    ::tcsetattr(slave_.get(), TCSANOW, &t);
    wake_ = plat::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) throw std::runtime_error("eventfd");
    if (!linesSocket.empty()) lines_ = std::make_unique<TModemLinesServer>(linesSocket);
    ResetProfile(false);
    // The list keeps pointers into scenario_.Calls, which must therefore not change while the
    // simulator lives.
    for (const TModemScript& call : scenario_.Calls)
        if (call.At) timedCalls_.emplace_back(&call, started_ + *call.At);
    // Both start equal, so the state at start-up is not reported as a change.
    dtr_ = lastDtr_ = DtrRaised();
    // Started last, because Run uses what is set up above.
    thread_ = std::thread([this] { Run(); });
}

TModemSim::~TModemSim() {
    // Set before the wake-up, so that the thread finds it when poll returns. Only after the join
    // may this thread touch the call, the bridge and the children.
    stop_ = true;
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
    if (bridge_) bridge_->Detach(this);
    if (call_ && call_->Child > 0) children_.push_back(call_->Child);
    for (pid_t pid : children_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void TModemSim::Post(std::function<void()> action) {
    {
        // The action is queued before the wake-up is written. If the thread is not in poll yet,
        // the eventfd stays readable and the next poll returns at once, so no action is left
        // waiting.
        std::lock_guard guard(postLock_);
        posted_.push_back(std::move(action));
    }
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void TModemSim::PlayCall(const std::string& name) {
    Post([this, name] {
        const TModemScript* script = scenario_.Call(name);
        if (!script) {
            Note("no call " + name);
            return;
        }
        // A call asked for while another is up is refused, not kept for later.
        if (CallUp()) {
            Note("busy");
            return;
        }
        StartIncoming(script);
    });
}

void TModemSim::DropCarrier() {
    Post([this] {
        if (call_) EndCall("NO CARRIER", "no carrier");
    });
}

std::vector<std::string> TModemSim::Events() const {
    std::lock_guard guard(recordLock_);
    return events_;
}

std::vector<std::string> TModemSim::CommandLines() const {
    std::lock_guard guard(recordLock_);
    return commandLines_;
}

bool TModemSim::SawEvent(const std::string& event) const {
    std::lock_guard guard(recordLock_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
}

std::string TModemSim::DataFromDte() const {
    std::lock_guard guard(recordLock_);
    return dataFromDte_;
}

void TModemSim::Note(const std::string& event) {
    std::lock_guard guard(recordLock_);
    events_.push_back(event);
}

void TModemSim::Run() {
    while (!stop_) {
        Clock::time_point now = Clock::now();
        RunPosted();
        RunTimers(now);
        RunScript(now);
        CheckDtr();
        // Comes after the steps that can change carrier or ring, so the port hears of them before
        // the thread sleeps.
        SendLines();
        if (stop_) break;
        Wait(Clock::now());
    }
}

void TModemSim::RunPosted() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard guard(postLock_);
        // Swapped out so that actions run without the lock: one that posts again does not
        // deadlock, and its new action waits for the next round.
        actions.swap(posted_);
    }
    for (auto& action : actions) action();
}

void TModemSim::Wait(Clock::time_point now) {
    const bool online = mode_ == Mode::Online;
    const bool line = call_ && call_->Line;
    std::optional<Clock::time_point> due;
    auto consider = [&](std::optional<Clock::time_point> t) {
        if (t && (!due || *t < due)) due = t;
    };
    if (call_) {
        consider(call_->StepDue);
        consider(call_->CarrierDeadline);
        consider(call_->DropAt);
        consider(call_->NextRing);
    }
    if ((call_ && call_->Child > 0) || !children_.empty()) consider(now + ChildPoll);
    if (riOn_) consider(riOff_);
    // The guard time counts in units of 20 ms: a register value of 50 gives 1000 ms.
    if (escapeCount_ == 3) consider(lastEscapeByte_ + std::chrono::milliseconds(regs_[12] * 20));
    for (const auto& timed : timedCalls_) consider(timed.second);

    // In data mode the DTE is read as fast as the line takes its bytes.
    bool readDte = toLine_.size() < BufferLimit;
    // With no allowance left the DTE is not polled for input, since waiting bytes would make poll
    // return at once; the time of the next permitted byte wakes the loop instead.
    if (online && dteToLine_.Allowance(now) < 1) {
        readDte = false;
        consider(dteToLine_.NextByte(now));
    }
    // Once toDte_ is full the line is left unread, so the remote is held back by its own socket
    // buffer.
    bool readLine = line && online && toDte_.size() < BufferLimit;
    if (readLine && lineToDte_.Allowance(now) < 1) {
        readLine = false;
        consider(lineToDte_.NextByte(now));
    }

    pollfd fds[6];
    int n = 0;
    fds[n++] = {wake_.get(), POLLIN, 0};
    // Output is polled for only when something is queued, because an idle terminal is usually
    // writable and would keep the loop spinning.
    fds[n++] = {master_.get(), static_cast<short>((readDte ? POLLIN : 0) | (toDte_.empty() ? 0 : POLLOUT)),
                0};
    int lineIndex = -1, listenIndex = -1, clientIndex = -1;
    if (line) {
        lineIndex = n;
        fds[n++] = {call_->Line.get(),
                    static_cast<short>((readLine ? POLLIN : 0) | (toLine_.empty() ? 0 : POLLOUT)), 0};
    }
    if (lines_) {
        listenIndex = n;
        fds[n++] = {lines_->ListenFd(), POLLIN, 0};
        if (lines_->ClientFd() >= 0) {
            clientIndex = n;
            fds[n++] = {lines_->ClientFd(), POLLIN, 0};
        }
    }
    // With nothing due the wait has no limit, and a post still ends it through the eventfd.
    int timeout = due ? MillisecondsUntil(now, *due) : -1;
    if (::poll(fds, static_cast<nfds_t>(n), timeout) < 0) return;
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        (void)!::read(wake_.get(), &count, sizeof count);
        // What was posted before the bytes came (a bridge, a call) is in place before they are read.
        RunPosted();
    }
    now = Clock::now();
    if (fds[1].revents & POLLOUT) WriteDte();
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadDte(now);
    // The call is tested again because a posted action or a byte from the DTE may have ended it
    // since the poll.
    if (lineIndex >= 0 && call_ && call_->Line) {
        if (fds[lineIndex].revents & POLLOUT) WriteLine();
        if (call_ && call_->Line && (fds[lineIndex].revents & (POLLIN | POLLHUP | POLLERR))) ReadLine(now);
    }
    if (listenIndex >= 0 && (fds[listenIndex].revents & POLLIN)) lines_->Accept(LineBits());
    // Accept may just have replaced the client that was polled. The read does not block, so a new
    // one with nothing to say costs nothing.
    if (clientIndex >= 0 && (fds[clientIndex].revents & (POLLIN | POLLHUP | POLLERR))) lines_->ReadClient();
}

void TModemSim::ReadDte(Clock::time_point now) {
    uint8_t buf[4096];
    size_t want = sizeof buf;
    // Reading no more than the allowance is what holds the DTE to the line's rate.
    if (mode_ == Mode::Online)
        want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), dteToLine_.Allowance(now)));
    if (want == 0) return;
    ssize_t n = ::read(master_.get(), buf, want);
    if (n <= 0) return;
    size_t i = 0;
    while (i < static_cast<size_t>(n)) {
        if (mode_ == Mode::Online) {
            // Data up to a change of mode goes on as data; the bytes after it are commands.
            size_t start = i;
            while (i < static_cast<size_t>(n) && mode_ == Mode::Online) EscapeByte(buf[i++], now);
            // The run includes the byte that changed the mode, and all of it is charged to the
            // rate.
            DataFromDteBytes(buf + start, i - start);
            dteToLine_.Spend(static_cast<int64_t>(i - start));
        } else if (mode_ == Mode::FaxPage) {
            FaxPageByte(buf[i++]);
        } else if (mode_ == Mode::Dialling) {
            // Any key stops a dial; the key itself is spent on it.
            ++i;
            Note("abort");
            EndCall("NO CARRIER", "");
        } else {
            CommandByte(buf[i++]);
        }
    }
}

void TModemSim::WriteDte() {
    ssize_t n = ::write(master_.get(), toDte_.data(), toDte_.size());
    // What the terminal did not take stays at the front for the next round.
    if (n > 0) toDte_.erase(0, static_cast<size_t>(n));
}

void TModemSim::ReadLine(Clock::time_point now) {
    uint8_t buf[4096];
    size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buf, lineToDte_.Allowance(now)));
    ssize_t n = ::read(call_->Line.get(), buf, want);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // The other modem hung up, or the program on the data channel ended.
        EndCall("NO CARRIER", "no carrier");
        return;
    }
    if (n < 0) return;
    toDte_.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    lineToDte_.Spend(n);
}

void TModemSim::WriteLine() {
    ssize_t n = ::send(call_->Line.get(), toLine_.data(), toLine_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) toLine_.erase(0, static_cast<size_t>(n));
}

void TModemSim::RunTimers(Clock::time_point now) {
    if (riOn_ && now >= riOff_) riOn_ = false;
    for (auto it = timedCalls_.begin(); it != timedCalls_.end();) {
        // A timed call that comes due while another is up stays in the list and starts once the
        // line is free.
        if (now >= it->second && !CallUp()) {
            StartIncoming(it->first);
            it = timedCalls_.erase(it);
        } else {
            ++it;
        }
    }
    if (escapeCount_ == 3 && now - lastEscapeByte_ >= std::chrono::milliseconds(regs_[12] * 20)) {
        // Cleared even when the call has left data mode meanwhile; then no OK is given.
        escapeCount_ = 0;
        if (mode_ == Mode::Online) {
            mode_ = Mode::OnlineCommand;
            Note("escape");
            Result("OK");
        }
    }
    std::erase_if(children_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
    if (!call_) return;
    // The -1 keeps the destructor from killing a process id that may have been reused. The exit
    // alone does not end the call; ReadLine does that when the data channel closes.
    if (call_->Child > 0 && ::waitpid(call_->Child, nullptr, WNOHANG) == call_->Child) call_->Child = -1;
    if (call_->NextRing && now >= *call_->NextRing) Ring(now);
    // Ring may have ended the call, so it is tested again.
    if (!call_) return;
    if (call_->CarrierDeadline && now >= *call_->CarrierDeadline) {
        EndCall("NO CARRIER", "no carrier");
        return;
    }
    if (call_->DropAt && now >= *call_->DropAt) EndCall("NO CARRIER", "no carrier");
}

// Without a lines socket there is nobody to report DTR, and it counts as raised.
bool TModemSim::DtrRaised() const {
    return !lines_ || lines_->Dtr();
}

void TModemSim::CheckDtr() {
    const bool raised = DtrRaised();
    // Acts on changes only, so a DTR that stays low ends a call once and does not stop later ones.
    if (raised == lastDtr_) return;
    lastDtr_ = raised;
    dtr_ = raised;
    Note(raised ? "dtr 1" : "dtr 0");
    // A call that only rings is not off hook yet: DTR does not end it.
    if (!raised && dtrMode_ != 0 && call_ && mode_ != Mode::Ringing) EndCall("NO CARRIER", "hangup");
}

uint8_t TModemSim::LineBits() const {
    uint8_t bits = plat::ModemLineBits::Cts | plat::ModemLineBits::Dsr;
    // Mode 0 shows carrier all the time; otherwise it follows a connected call.
    if (dcdMode_ == 0 || (call_ && call_->Connected)) bits |= plat::ModemLineBits::Dcd;
    if (riOn_) bits |= plat::ModemLineBits::Ring;
    return bits;
}

void TModemSim::SendLines() {
    const uint8_t bits = LineBits();
    // Recorded even without a lines socket. Calling this on every pass is cheap, as the server
    // skips a state it has already sent.
    dcd_ = (bits & plat::ModemLineBits::Dcd) != 0;
    if (lines_) lines_->SendLines(bits);
}
