// Calls of the simulated modem: dialling, ringing and answering, the scripted steps, data mode
// with its escape, the program on the data channel, fax calls and the bridge's side of a call.

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>

#include "tests/support/modem/ModemBridge.h"
#include "tests/support/modem/ModemSim.h"

// Carries a call of the simulated modem from its first ring or dialled digit to its end. Dial,
// StartIncoming and OfferBridgeCall create call_; after that RunScript plays the scripted steps,
// or actions posted by the peer simulator move a bridged call on. Connect and GoOnline enter data
// mode, AnswerFax enters fax mode, and EndCall frees call_ and returns to command mode. A step
// that fails or finishes a call leaves call_ null, so code that runs such a step must return or
// test call_ again. The call state belongs to the simulator's thread; the received data that
// Expect searches is shared with test threads under recordLock_.
extern char** environ;

namespace {

// Ids of bridged calls, unique across the simulators of the process.
std::atomic<uint64_t> nextBridgeId{1};

// These results finish a call. As a Result step they go through EndCall, while other texts, such
// as RING, are reported and the script goes on.
bool IsFinalResult(const std::string& text) {
    return text == "BUSY" || text == "NO CARRIER" || text == "NO DIALTONE" || text == "NO ANSWER" ||
           text == "ERROR";
}

// Events are the lower-case form of the result, so "NO DIALTONE" is recorded as "no dialtone".
std::string EventOf(const std::string& result) {
    std::string event = result;
    for (char& c : event) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return event;
}

} // namespace

void TModemSim::Dial(const std::string& rest) {
    if (mode_ == Mode::OnlineCommand || (call_ && call_->Connected)) {
        Result("ERROR");
        return;
    }
    // Going off hook to dial drops a call that was only ringing.
    if (call_) EndCall("", "");
    // The number ends at ';' and loses its spaces and one leading T or P: "T 555 12;" becomes
    // "55512".
    std::string number;
    for (char c : rest) {
        if (c == ';') break;
        if (c != ' ') number += c;
    }
    if (!number.empty() && (std::toupper(static_cast<unsigned char>(number[0])) == 'T' ||
                            std::toupper(static_cast<unsigned char>(number[0])) == 'P'))
        number.erase(0, 1);
    Note("dial " + number);
    call_ = std::make_unique<TCall>();
    // spentDials_ is passed in so that a once section, added to it on the next line, does not
    // serve a second dial.
    call_->Script = scenario_.DialFor(number, spentDials_);
    if (call_->Script && call_->Script->Once) spentDials_.push_back(call_->Script);
    mode_ = Mode::Dialling;
    // S7 is in seconds; 0 sets no deadline, and Connect clears one that was set.
    if (regs_[7] > 0) call_->CarrierDeadline = Clock::now() + std::chrono::seconds(regs_[7]);
    if (call_->Script) return;
    // The id is stored after the post succeeds. The peer's reply is itself an action for this
    // thread, so it cannot run before Dial has returned. If the post fails, BridgeId stays 0 and
    // EndCall sends the peer no withdrawal.
    const uint64_t id = nextBridgeId++;
    if (bridge_ && bridge_->PostToPeer(this, [id](TModemSim& peer) { peer.OfferBridgeCall(id); })) {
        call_->BridgeId = id;
        return;
    }
    EndCall("NO CARRIER", "no carrier");
}

// Takes a ringing call off hook. A scripted call connects later, when RunScript reaches its
// Connect or Fax step; a bridged call connects here, by making a socket pair and handing one end
// to the caller. With no unanswered incoming call the DTE gets NO CARRIER.
void TModemSim::Answer() {
    if (!call_ || !call_->Incoming || call_->Answered) {
        Result("NO CARRIER");
        return;
    }
    Note("answer");
    call_->Answered = true;
    call_->NextRing.reset();
    riOn_ = false;
    mode_ = Mode::Dialling;
    if (regs_[7] > 0) call_->CarrierDeadline = Clock::now() + std::chrono::seconds(regs_[7]);
    if (call_->Script) {
        // Past the ring step; the steps after it say how the call goes on.
        ++call_->Step;
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        EndCall("NO CARRIER", "no carrier");
        return;
    }
    call_->Line = plat::UniqueFd(fds[0]);
    // std::function needs a copyable target, so the descriptor travels in a shared_ptr and
    // BridgeAnswered moves it out.
    auto far = std::make_shared<plat::UniqueFd>(fds[1]);
    const uint64_t id = call_->BridgeId;
    if (!bridge_ ||
        !bridge_->PostToPeer(this, [id, far](TModemSim& peer) { peer.BridgeAnswered(id, far); })) {
        // The call is not yet Connected, so EndCall also tries to tell the caller that it is
        // withdrawn.
        EndCall("NO CARRIER", "no carrier");
        return;
    }
    Connect(bridge_->ConnectText());
}

void TModemSim::StartIncoming(const TModemScript* script) {
    Note("call " + script->Name);
    call_ = std::make_unique<TCall>();
    call_->Incoming = true;
    call_->Script = script;
    mode_ = Mode::Ringing;
}

void TModemSim::Ring(Clock::time_point now) {
    // With a count of 2 the first two calls ring and the third, one interval after the last RING,
    // ends the call as unanswered.
    if (!call_->RingsForever && call_->RingsLeft == 0) {
        // The caller gave up.
        EndCall("", "unanswered");
        return;
    }
    if (!call_->RingsForever) --call_->RingsLeft;
    regs_[1] = ++call_->RingsHeard;
    Note("ring");
    Result("RING");
    const TModemDuration interval = scenario_.Profile.RingInterval;
    riOn_ = true;
    // RI stays up for half the interval, at most one second, so it drops before the next RING.
    riOff_ = now + std::min<TModemDuration>(interval / 2, std::chrono::seconds(1));
    call_->NextRing = now + interval;
    // With S0=2 the first ring counts 1 and is left alone, the second answers. This stays last
    // because Answer can end the call and free call_.
    if (regs_[0] > 0 && call_->RingsHeard >= regs_[0] && DtrRaised()) Answer();
}

// The recorded data is cleared before the connect event is noted, so a test that sees the event
// does not read bytes of an earlier call. CONNECT is queued before data mode starts.
void TModemSim::Connect(const std::string& text) {
    call_->Connected = true;
    call_->ConnectText = text;
    call_->CarrierDeadline.reset();
    {
        std::lock_guard guard(recordLock_);
        dataFromDte_.clear();
    }
    Note("connect " + text);
    Result("CONNECT " + text);
    GoOnline();
}

// Also used by ATO to return to a held call. Setting lastDteByte_ to now makes the silence before
// an escape count from this moment, not from the last command byte.
void TModemSim::GoOnline() {
    mode_ = Mode::Online;
    escapeCount_ = 0;
    lastDteByte_ = Clock::now();
    const int64_t rate = scenario_.Profile.RateBps;
    dteToLine_.SetRate(rate);
    // Bytes from the other modem were held to its rate when it took them from its DTE.
    lineToDte_.SetRate(call_->BridgeId != 0 ? 0 : rate);
}

void TModemSim::StartProgram(const std::vector<std::string>& argv) {
    // The pair is made without SOCK_NONBLOCK because the flag belongs to each end: ours gets it
    // below, while the program keeps ordinary blocking input and output. Close-on-exec keeps both
    // original descriptors out of the program; the copies made on 0 and 1 survive.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        EndCall("NO CARRIER", "no carrier");
        return;
    }
    plat::UniqueFd ours(fds[0]), theirs(fds[1]);
    ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), 1);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // theirs closes on return in either case, so after a successful start the program holds the
    // far end alone.
    if (rc != 0) {
        EndCall("NO CARRIER", "exec failed");
        return;
    }
    call_->Child = pid;
    call_->Line = std::move(ours);
    Note("exec " + argv[0]);
}

void TModemSim::EscapeByte(uint8_t b, Clock::time_point now) {
    // S12 counts units of 20 ms, so the default 50 gives one second.
    const auto guard = std::chrono::milliseconds(regs_[12] * 20);
    // A value of 128 or more in S2 turns the escape off.
    const bool escapeChar = regs_[2] < 128 && b == regs_[2];
    // The first escape character needs a full guard time of silence before it; the second and
    // third must each follow within the guard time. Any other byte, a late one or a fourth resets
    // the count to 0. This method just counts and does not leave data mode.
    if (escapeChar && escapeCount_ == 0 && now - lastDteByte_ >= guard) {
        escapeCount_ = 1;
        lastEscapeByte_ = now;
    } else if (escapeChar && escapeCount_ > 0 && escapeCount_ < 3 && now - lastEscapeByte_ < guard) {
        ++escapeCount_;
        lastEscapeByte_ = now;
    } else {
        escapeCount_ = 0;
    }
    lastDteByte_ = now;
}

void TModemSim::DataFromDteBytes(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    call_->BytesFromDte += static_cast<int64_t>(n);
    // Bytes are recorded for tests when the call has no line; with a program or bridged modem
    // attached they are queued for it instead.
    if (call_->Line) {
        toLine_.append(reinterpret_cast<const char*>(bytes), n);
    } else {
        std::lock_guard guard(recordLock_);
        dataFromDte_.append(reinterpret_cast<const char*>(bytes), n);
    }
    // The limit counts bytes since the call began, and -1 means none. The check comes last because
    // EndCall frees call_ and discards what is still in toLine_.
    if (call_->DropAfterBytes >= 0 && call_->BytesFromDte >= call_->DropAfterBytes)
        EndCall("NO CARRIER", "no carrier");
}

void TModemSim::AnswerFax(const TFaxCallScript& script) {
    // The player's constructor may throw; the reason goes into the event, and EndCall gets an
    // empty event so that no second one is recorded.
    try {
        call_->Fax = std::make_unique<TFaxCallPlayer>(script);
    } catch (const std::exception& e) {
        Note(std::string("fax failed: ") + e.what());
        EndCall("NO CARRIER", "");
        return;
    }
    call_->Connected = true;
    call_->CarrierDeadline.reset();
    Note("fax");
    for (const std::string& line : call_->Fax->AnswerLines()) InfoLine(line);
    Result("OK");
    mode_ = Mode::FaxCommand;
}

// Does nothing without a call, so repeated endings are harmless to the record. State is reset
// before the event and result go out.
void TModemSim::EndCall(const std::string& result, const std::string& event) {
    if (!call_) return;
    // The other modem is told while the call is still being set up. Its own EndCall may send a
    // withdrawal back, which finds no call with this id here and is ignored.
    if (call_->BridgeId != 0 && !call_->Connected && bridge_) {
        const uint64_t id = call_->BridgeId;
        bridge_->PostToPeer(this, [id](TModemSim& peer) { peer.BridgeWithdrawn(id); });
    }
    if (call_->Child > 0) {
        ::kill(call_->Child, SIGTERM);
        // The program may take time to end, so its pid is kept for later reaping instead of
        // waiting here.
        children_.push_back(call_->Child);
    }
    call_.reset();
    mode_ = Mode::Command;
    escapeCount_ = 0;
    riOn_ = false;
    toLine_.clear();
    if (!event.empty()) Note(event);
    if (!result.empty()) Result(result);
}

// Runs steps until one has to wait, then returns; the next pass resumes at the same Step. StepDue
// holds the current step's deadline and must be cleared before moving on, or the next timed step
// would inherit it.
void TModemSim::RunScript(Clock::time_point now) {
    using K = TModemStep::Kind;
    while (call_ && call_->Script && call_->Step < call_->Script->Steps.size()) {
        const TModemStep& s = call_->Script->Steps[call_->Step];
        switch (s.What) {
        case K::Wait:
            if (!call_->StepDue) call_->StepDue = now + s.Duration;
            if (now < *call_->StepDue) return;
            call_->StepDue.reset();
            break;
        case K::Result:
            if (IsFinalResult(s.Text)) {
                EndCall(s.Text, EventOf(s.Text));
                return;
            }
            Result(s.Text);
            break;
        case K::Silence:
            // Without the S7 deadline and with no steps left, the call hangs until something
            // outside the script ends it.
            call_->CarrierDeadline.reset();
            call_->Step = call_->Script->Steps.size();
            return;
        case K::Ring:
            // Answer moves past this step.
            if (!call_->NextRing) {
                call_->RingsLeft = static_cast<int>(s.Count);
                call_->NextRing = now;
            }
            return;
        case K::Connect:
            Connect(s.Text);
            break;
        case K::Inject:
            Emit(s.Text);
            break;
        case K::Expect: {
            bool seen;
            {
                std::lock_guard guard(recordLock_);
                // Searches all data since the connect and consumes nothing, so two steps expecting
                // the same text can both match one occurrence.
                seen = dataFromDte_.find(s.Text) != std::string::npos;
            }
            if (!seen) {
                if (!call_->StepDue) call_->StepDue = now + s.Duration;
                if (now < *call_->StepDue) return;
                EndCall("NO CARRIER", "no carrier");
                return;
            }
            call_->StepDue.reset();
            break;
        }
        case K::Drop:
            EndCall("NO CARRIER", "no carrier");
            return;
        case K::DropAfterBytes:
            call_->DropAfterBytes = s.Count;
            break;
        case K::DropAfterTime:
            call_->DropAt = now + s.Duration;
            break;
        case K::Exec:
            StartProgram(s.Args);
            break;
        case K::Fax:
            AnswerFax(s.Fax);
            break;
        }
        // StartProgram and AnswerFax may have ended the call.
        if (call_) ++call_->Step;
    }
}

void TModemSim::OfferBridgeCall(uint64_t id) {
    if (CallUp()) {
        Note("busy");
        bridge_->PostToPeer(this, [id](TModemSim& peer) { peer.BridgeBusy(id); });
        return;
    }
    Note("call bridge");
    call_ = std::make_unique<TCall>();
    call_->Incoming = true;
    call_->BridgeId = id;
    call_->RingsForever = true;
    call_->NextRing = Clock::now();
    mode_ = Mode::Ringing;
}

void TModemSim::BridgeAnswered(uint64_t id, std::shared_ptr<plat::UniqueFd> line) {
    // The id check drops a late answer to a dial that was given up; the offered descriptor then
    // goes away with its shared_ptr.
    if (!call_ || call_->Incoming || call_->BridgeId != id || call_->Connected) return;
    call_->Line = std::move(*line);
    Connect(bridge_->ConnectText());
}

void TModemSim::BridgeWithdrawn(uint64_t id) {
    if (!call_ || call_->BridgeId != id || call_->Connected) return;
    // An unanswered callee stops ringing silently, while a caller still waiting is told NO
    // CARRIER.
    if (call_->Incoming)
        EndCall("", "unanswered");
    else
        EndCall("NO CARRIER", "no carrier");
}

void TModemSim::BridgeBusy(uint64_t id) {
    if (call_ && !call_->Incoming && call_->BridgeId == id && !call_->Connected) EndCall("BUSY", "busy");
}
