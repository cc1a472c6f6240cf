#pragma once
// Which poll a line or the daemon may call now, and by which way: the node's nodelist status,
// the try counters and the stand-off, the caller's restriction, the way's online times, the
// pause marker and the node's busy flag decide.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/PollScheduler.h is private to the engine; include engine/Mailer.h"
#endif

#include <string>
#include <vector>

#include "config/records/DialupRecs.h"
#include "engine/polls/PollColl.h"

class TAbstractLogger;

// What GetPollState answers.
enum class TPollState : int {
    // The node's busy flag is held by another.
    Busy = 1,
    // Taken: the caller serves it now.
    Taken = 2,
    // Not to be called now (owned, Hold/Down/Pvt, standing off).
    NotNow = 3,
    // It would be taken, but a dial is pending.
    Due = 4,
    // No way may be called now.
    NoWay = 5,
    // The node is paused.
    Paused = 6,
};

// Who asks: a line (its view key is its thread) or the daemon, with the restriction in force
// for it (the event atoms' additions already made).
struct TPollAsker {
    TPollOwner Owner = TPollOwner::None();
    const void* ViewKey = nullptr;
    TRestrictionData Restriction;
    // A slot handed over at the end of a call: only polls not called yet are taken, so that a
    // node whose call just failed is not called again at once; the others wait for the next
    // regular round.
    bool UncalledOnly = false;
    bool Dialup() const { return Owner.Kind() != TPollOwner::TKind::Daemon; }
};

// Tries every way of the caller's kind once, round-robin from the view's way index (0 when
// tracing). Without a trace the first acceptable way becomes the poll's selected way; with one
// every way gets its line. True when a way may be called.
bool ChooseWay(TFidoPoll& poll, const TPollPtr& entry, bool dialup, std::vector<std::string>* trace,
               const TRestrictionData& restriction, int slot);

// The state of one poll for the asker; a Taken answer without a trace takes the poll: the owner
// becomes the asker, the busy flag and the stand-off (as the session's guard) start, and the
// polls lock is released once.
TPollState GetPollState(TPollColl& polls, TPollView& view, TFidoPoll& poll, bool dialPending, int slot,
                        std::vector<std::string>* trace, const TPollAsker& asker);

// Entered with the polls lock held. True with the poll taken (the lock released once); false
// otherwise, with the poll that would be called when a dial is pending (dialPending stays set),
// else with dialPending cleared.
bool GetAvailPoll(TPollColl& polls, TPollView& view, bool& dialPending, const TPollAsker& asker,
                  TAbstractLogger& logger, TFidoPoll*& poll, int slot);

// The poll information: the states of the poll for the daemon (when it runs) and every line, with
// their trace lines; the answer of each asker follows its lines. Nothing is taken.
std::vector<std::string> TracePoll(TPollColl& polls, TFidoPoll& poll, const std::vector<TPollAsker>& askers,
                                   int slot);
