/*
 * Runs the cron thread on a configuration built in memory and a clock set to 12:00, and checks
 * both what it starts and what it leaves alone. The fixture puts empty collections in place, a
 * test fills them and only then starts the thread. Results come back through the log in a
 * temporary directory or through the recorded polls, and the tests wait for them because the
 * thread works at its own pace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "config/records/MiscRecs.h"
#include "config/records/NodeRecs.h"
#include "engine/events/CronThread.h"
#include "tests/engine/EventsFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

using ::testing::ContainsRegex;

namespace {

class TRecordingPolls : public TPollAdder {
public:
    void AddPoll(const TFidoAddress& addr, uint8_t kind) override {
        std::lock_guard lock(mutex_);
        polls_.emplace_back(addr, kind);
    }
    // Hands out a copy made under the lock, so a test can compare it while the cron thread may
    // still be adding.
    std::vector<std::pair<TFidoAddress, uint8_t>> Polls() {
        std::lock_guard lock(mutex_);
        return polls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<TFidoAddress, uint8_t>> polls_;
};

// A file that does not exist yet reads as empty text, so a waiting test simply looks again.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CronTest : public EventsTest {
protected:
    CronTest() {
        Cfg().PerPolls = std::make_unique<TPerPollColl>();
        Cfg().CrnA = std::make_unique<TCrnCollA>();
        Cfg().CrnB = std::make_unique<TCrnCollB>();
        Clock.SetLocal(12, 0);
    }
    // Stopped in the body because Polls and Dir, which the thread was given, are destroyed right
    // after it.
    ~CronTest() override { StopCronThread(); }

    // Schedule and command go into separate collections, so both are added together to keep their
    // positions matched.
    void AddCronApp(const std::string& cron, const std::string& command) {
        Cfg().CrnA->Add(cron);
        Cfg().CrnB->Add(command);
    }
    std::string LogText() { return FileText(Dir / "cronapps.log"); }

    TempDir Dir;
    TRecordingPolls Polls;
};

} // namespace

TEST_F(CronTest, CronApplicationRunsAndItsExitIsLoggedWithTheTimes) {
    AddCronApp("* * * * *", "exit 4");
    // Due at 03:00, so at 12:00 it must leave no trace in the log.
    AddCronApp("0 3 * * *", "exit 5");
    StartCronThread(Polls, Dir.Path().string(), Clock);
    ASSERT_TRUE(WaitUntil([&] { return LogText().find("exit code") != std::string::npos; })) << LogText();
    const std::string log = LogText();
    EXPECT_THAT(log,
                ContainsRegex("^  [0-9]{2}-[A-Z][a-z]{2}-[0-9]{4} [0-9:]{8} Executing command \"exit 4\" "
                              "Minimised/Normal \\(PID=[0-9A-F]+\\)\r\n"));
    EXPECT_THAT(log, ContainsRegex("\r\n  [^\r\n]* \"exit 4\" \\(PID=[0-9A-F]+\\) exit code = 4\\. Times "
                                   "\\(run/user/kernel\\) = [0-9,]+/[0-9,]+/[0-9,]+ msec\\.\r\n$"));
    EXPECT_EQ(log.find("exit 5"), std::string::npos);
}

TEST_F(CronTest, PeriodicPollBecomesACronPollForEveryAddress) {
    auto poll = std::make_unique<TPerPollRec>();
    poll->Cron = "0 12 * * *";
    poll->List->AddAddr(TFidoAddress{2, 5020, 1, 0});
    poll->List->AddAddr(TFidoAddress{2, 5020, 2, 0});
    Cfg().PerPolls->Add(std::move(poll));
    auto later = std::make_unique<TPerPollRec>();
    // Due at 12:30, half an hour after the clock's time: 2:5020/3 must not be polled.
    later->Cron = "30 12 * * *";
    later->List->AddAddr(TFidoAddress{2, 5020, 3, 0});
    Cfg().PerPolls->Add(std::move(later));
    StartCronThread(Polls, Dir.Path().string(), Clock);
    ASSERT_TRUE(WaitUntil([&] { return Polls.Polls().size() == 2; }));
    const std::vector<std::pair<TFidoAddress, uint8_t>> expected{{TFidoAddress{2, 5020, 1, 0}, PollKindCron},
                                                                 {TFidoAddress{2, 5020, 2, 0}, PollKindCron}};
    EXPECT_EQ(Polls.Polls(), expected);
}
