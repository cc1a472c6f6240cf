#pragma once
// Dial-up lines with a configured modem, on virtual time: the active event atoms and the polls
// that the test sets, and a memory port that answers the modem commands written to it.

// The engine's tests reach its private headers.
#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/modem/ModemIo.h"
#include "tests/engine/LineFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"

// The event atoms a test makes active.
struct TTestAtoms {
    std::map<int32_t, int32_t> Ints;
    std::map<int32_t, std::string> Strings;
    std::map<int32_t, bool> Bools;
    std::map<int32_t, std::vector<std::pair<std::string, std::string>>> Pairs;
};

// One poll that a line may take, and what the line counted on it.
class TTestPolls : public TLinePolls {
public:
    TFidoPoll* Offered = nullptr;
    // The line the poll is for; nil: any.
    const TMailerThread* OfferedTo = nullptr;
    std::string Phone = "555-1234";
    std::string Flags = "CM,V34";
    std::vector<std::string> Counted;

    TFidoPoll* GetAvailPoll(TMailerThread& line, bool&, std::string&) override {
        if (OfferedTo && OfferedTo != &line) return nullptr;
        return std::exchange(Offered, nullptr);
    }
    void PollBusy(TFidoPoll&, const std::string& text) override { Counted.push_back("busy " + text); }
    void PollNoConnect(TFidoPoll&) override { Counted.push_back("no connect"); }
    void PollSessionAborted(TFidoPoll&) override { Counted.push_back("aborted"); }
    void PollSessionDone(TFidoPoll&) override { Counted.push_back("done"); }
    std::string PollPhone(const TFidoPoll&) override { return Phone; }
    std::string PollFlags(const TFidoPoll&) override { return Flags; }
    std::string PollAddress(const TFidoPoll&) override { return "2:5020/1"; }
};

class ModemLineTest : public LineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A modem with these commands (Init, Answer, Prefix, Suffix, Hangup, Info) and the default
    // responses, or these; its id.
    int32_t AddModem(const std::vector<std::string>& commands,
                     const std::vector<std::string>& responses = {});
    // A dial-up line on the modem, with a log of its own and a memory port whose modem answers each
    // command line by reply (echo off); the port in Port.
    TMailerThread* MakeModemLine(int32_t modemId, std::function<std::string(const std::string&)> reply);
    // Everything the line logged so far.
    std::string LogText(TMailerThread& line);
    // The poll a line dials: an opaque pointer that only the test's polls look at.
    TFidoPoll* SomePoll() { return reinterpret_cast<TFidoPoll*>(&pollTag_); }

    TTestAtoms atoms_;
    TTestPolls polls_;
    TMemoryPort* Port = nullptr;
    // The command lines the modem got.
    std::vector<std::string> commands_;

private:
    int pollTag_ = 0;
    std::map<const TMailerThread*, std::string> logs_;
};

// Answers AT commands as a modem with echo off: OK to every one.
std::string AlwaysOk(const std::string&);
