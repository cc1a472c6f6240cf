#pragma once
// A polls list on an injected world: the nodelist is a map, the busy flags a set, the clock the
// test's tick counter, polls.log a vector.

// The engine's tests reach its private headers.
#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/threads/Ticks.h"
#include "engine/log/AbstractLogger.h"
#include "engine/polls/PollColl.h"
#include "engine/polls/PollScheduler.h"

struct TWay {
    std::string Phone;
    std::string Host;
    std::string Flags;
};

std::unique_ptr<TAdvNode> MakeNode(const TFidoAddress& addr, TNodeKind kind, const std::vector<TWay>& ways,
                                   bool extPoll = false);

class TListLogger : public TAbstractLogger {
public:
    TProcessColl& GetProcessColl() override;
    void Log(int level, std::string_view text) override {
        Lines.push_back(std::to_string(level) + " " + std::string(text));
    }
    std::vector<std::string> Lines;
};

class PollsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The node the nodelist gives for the address from now on (nil: none).
    void Nodelist(const TFidoAddress& addr, TNodeKind kind, const std::vector<TWay>& ways,
                  bool extPoll = false);
    void Forget(const TFidoAddress& addr) { nodes_.erase(addr); }
    // A poll of the kind for a node of the nodelist.
    TFidoPoll* Add(const TFidoAddress& addr, uint8_t kind = PollKindOutb);
    TPollAsker Line(const void* key = &lineKey_) const;
    TPollAsker Daemon() const;
    // GetAvailPoll for the asker at the slot; the lock is taken and left as a caller does.
    TFidoPoll* Take(const TPollAsker& asker, int slot = 0);
    void PassMinutes(uint32_t minutes) { TickCounter += minutes * 60 * 20; }
    bool HasLog(const std::string& text) const;

    std::unique_ptr<TPollColl> polls_;
    TPollLimits limits_{3, 2, 2, 5};
    bool directAsNormal_ = true;
    std::set<TFidoAddress, TFidoAddressOrder> heldElsewhere_;
    std::set<TFidoAddress, TFidoAddressOrder> locked_;
    std::set<TFidoAddress, TFidoAddressOrder> paused_;
    std::vector<std::string> log_;
    TListLogger logger_;
    // Aligned as a line is: the owner's name is asked through a reference to the line it names.
    alignas(16) static inline int lineKey_ = 0;

private:
    std::map<TFidoAddress, std::unique_ptr<TAdvNode>, TFidoAddressOrder> nodes_;
    uint32_t savedTicks_ = 0;
};
