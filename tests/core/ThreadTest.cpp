/*
 * Checks the worker thread class, its list of live threads, the statistics log and the small event
 * and error-text helpers. A thread is built suspended, set up by the test, released with
 * SetSuspended(false) and joined with WaitFor; after that its plain fields may be read.
 * ThreadColl, LogThreadTimes and ThreadsLogPath are shared by the whole process, so tests compare
 * counts with a starting value and put settings back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/Events.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadsLog.h"
#include "platform/Errors.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

namespace {

class TCountingThread : public T_Thread {
public:
    TCountingThread() : T_Thread("Counting") {}
    std::atomic<int> Steps{0};
    std::atomic<int> Done{0};
    // Not atomic, so it must be set before the thread is started.
    int StopAfter = 1000000;

protected:
    void InvokeExec() override {
        // The thread ends itself from inside a step: with StopAfter at 5, the fifth call raises
        // the flag and no sixth follows.
        if (++Steps >= StopAfter) Terminated = true;
    }
    void InvokeDone() override { ++Done; }
};

class TErrorTextThread : public T_Thread {
public:
    TErrorTextThread() : T_Thread("ErrorText") {}
    // Plain strings written by the worker; the test reads them only after WaitFor.
    std::string First, Second;

protected:
    void InvokeExec() override {
        SetErrorMsg("worker text");
        First = GetErrorMsg();
        Second = GetErrorMsg();
        Terminated = true;
    }
};

// Turns the statistics on for one test. It must exist before the threads it is to cover, as the
// record is attached while a thread is constructed.
class ScopedThreadTimes {
public:
    explicit ScopedThreadTimes(const std::string& path) : oldPath_(ThreadsLogPath) {
        LogThreadTimes = true;
        ThreadsLogPath = path;
    }
    ~ScopedThreadTimes() {
        // The log is closed while the test's path is still set, and before the temporary directory
        // goes away.
        CloseThreadsLog();
        LogThreadTimes = false;
        ThreadsLogPath = oldPath_;
    }

private:
    std::string oldPath_;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(Thread, RunsStepsUntilTerminatedThenInvokeDoneOnce) {
    // Other threads may already be listed, so only the difference counts.
    int before = ThreadColl.Count();
    auto t = std::make_unique<TCountingThread>();
    t->StopAfter = 5;
    // Listed only once it is fully built and started, so that nobody reads a half-made object.
    EXPECT_EQ(ThreadColl.Count(), before);
    EXPECT_TRUE(t->Suspended);
    EXPECT_EQ(t->Steps, 0);
    EXPECT_EQ(t->ThreadName(), "Counting");
    t->SetSuspended(false);
    // The five steps may be over by now, but a finished thread stays listed until it is freed.
    EXPECT_EQ(ThreadColl.Count(), before + 1);
    t->WaitFor();
    EXPECT_EQ(t->Steps, 5);
    EXPECT_EQ(t->InvokeCount, 5u);
    EXPECT_EQ(t->Done, 1);
    EXPECT_TRUE(t->Finished);
    t.reset();
    EXPECT_EQ(ThreadColl.Count(), before);
}

TEST(Thread, AtLeastOneStepRunsWhenTerminatedBeforeStart) {
    TCountingThread t;
    // The flag is looked at after a step and not before it, so one step still runs.
    t.Terminated = true;
    t.SetSuspended(false);
    t.WaitFor();
    EXPECT_EQ(t.Steps, 1);
    EXPECT_EQ(t.ClassName(), "TCountingThread");
}

TEST(Thread, NeverStartedThreadIsFreedWithoutHanging) {
    int before = ThreadColl.Count();
    std::atomic<bool> freed{false};
    // On a thread of its own: a hang fails the bounded wait instead of the whole run.
    std::thread([&] {
        auto t = std::make_unique<TCountingThread>();
        t->WaitFor();
        // Freed before the flag is set, so that the count checked at the end has already dropped.
        t.reset();
        freed = true;
    }).detach();
    ASSERT_TRUE(WaitUntil([&] { return freed.load(); }));
    EXPECT_EQ(ThreadColl.Count(), before);
}

TEST(Thread, StatisticsAreAttachedByDisplayNameWhenThreadTimesAreLogged) {
    TempDir dir;
    // Declared after the directory and therefore destroyed first, which closes the log before its
    // directory is removed.
    ScopedThreadTimes times(dir / "threads.txt");
    auto t = std::make_unique<TCountingThread>();
    ASSERT_NE(t->ThreadStats, nullptr);
    EXPECT_EQ(t->ThreadStats->Name, "Counting");
    t->StopAfter = 3;
    t->SetSuspended(false);
    t->WaitFor();
    TThreadNfo* stats = t->ThreadStats;
    // The record belongs to the display name and may hold counts from earlier threads. The three
    // new calls are added when the thread is freed, so this value, taken after WaitFor, does not
    // contain them yet.
    uint64_t before = stats->Invokes;
    t.reset();
    EXPECT_EQ(stats->Invokes, before + 3);
}

// Threads come and go while the log is written: no half-built or half-freed thread may be read,
// and one that ends while it is being read gives its final times instead of an error.
TEST(ThreadsLog, WrittenWhileThreadsAreCreatedAndFreed) {
    TempDir dir;
    ScopedThreadTimes times(dir / "threads.txt");
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::thread churn([&] {
        while (!stop) {
            auto started = std::make_unique<TCountingThread>();
            started->StopAfter = 2;
            started->SetSuspended(false);
            // Never started, so the log also meets threads that have no running counterpart.
            auto idle = std::make_unique<TCountingThread>();
            started->WaitFor();
            idle->WaitFor();
            started.reset();
            idle.reset();
            ++made;
        }
    });
    std::string failure;
    // At least 300 rounds, and more if needed until 20 pairs have come and gone, so that a slow
    // churn thread still overlaps the writing.
    for (int round = 0; round < 300 || made < 20; ++round) {
        try {
            UpdateThreadsLog();
        } catch (const std::exception& e) {
            // Kept for later and not rethrown: leaving the test with churn still joinable would
            // end the whole process.
            failure = e.what();
            break;
        }
    }
    stop = true;
    churn.join();
    EXPECT_EQ(failure, "");
    std::string text = FileText(dir / "threads.txt");
    // A reverse search limited to position 0 asks whether the text begins with the heading.
    EXPECT_EQ(text.rfind("    Kernel(ms)     User(ms)   Invoked\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(" Application\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Counting\r\n"), std::string::npos) << text;
}

// On a first start the Logs directory does not exist yet: the statistics file makes it, as
// every log file does, and is rewritten in place from then on.
TEST(ThreadsLog, CreatesTheMissingLogsDirectory) {
    TempDir dir;
    ScopedThreadTimes times(dir / "new/Logs/threads.txt");
    ASSERT_NO_THROW(UpdateThreadsLog());
    ASSERT_NO_THROW(UpdateThreadsLog());
    std::string text = FileText(dir / "new/Logs/threads.txt");
    EXPECT_EQ(text.rfind("    Kernel(ms)     User(ms)   Invoked\r\n", 0), 0u) << text;
    // The heading has its Kernel at index 4, so a search from 5 finds only a second heading.
    EXPECT_EQ(text.find("Kernel", 5), std::string::npos) << "written twice instead of rewritten: " << text;
}

TEST(Thread, WorkerErrorTextIsClearedWhenReadMainTextStays) {
    TErrorTextThread t;
    t.SetSuspended(false);
    t.WaitFor();
    EXPECT_EQ(t.First, "worker text");
    EXPECT_EQ(t.Second, "");
    // On the main thread a read leaves the text in place until ClearErrorMsg, while the worker's
    // second read was already empty.
    SetErrorMsg("main text");
    EXPECT_EQ(GetErrorMsg(), "main text");
    EXPECT_EQ(GetErrorMsg(), "main text");
    ClearErrorMsg();
    EXPECT_EQ(GetErrorMsg(), "");
}

TEST(Thread, FormatSysError) {
    EXPECT_EQ(FormatSysError("COM1", plat::ErrorFileNotFound), "SYS00002 'COM1' (No such file or directory)");
    EXPECT_EQ(FormatSysError("", plat::ErrorAccessDenied), "SYS00005 (Permission denied)");
    // A name is cut to 260 characters, so 300 of them lengthen the message by 260 only. An empty
    // name loses its quotes as well.
    EXPECT_EQ(FormatSysError(std::string(300, 'x'), 2).size(),
              std::string("SYS00002 '' (No such file or directory)").size() + 260);
}

TEST(ThreadsLog, LineColumns) {
    // Times come in units of 100 ns and are cut to whole milliseconds: 123456789 / 10000 gives
    // 12345.
    EXPECT_EQ(FormatThreadsLogLine(123456789, 20000, 42, "Main Timer"),
              "        12345            2         42 Main Timer\r\n");
    // A count whose high word is 5000 or more prints as 0 ms; invokes keep their low 32 bits.
    EXPECT_EQ(FormatThreadsLogLine(uint64_t(5000) << 32, 0, (uint64_t(1) << 32) + 7, "X"),
              "            0            0          7 X\r\n");
}

TEST(Events, CloseAndZeroLeavesNoEventAlone) {
    THandle none, ev = CreateEvt(false);
    EXPECT_FALSE(CloseAndZero(none));
    // True means that something was closed. The handle is emptied by that, so a second call finds
    // nothing and answers false.
    EXPECT_TRUE(CloseAndZero(ev));
    EXPECT_FALSE(ev);
    EXPECT_FALSE(CloseAndZero(ev));
    plat::UniqueFd noFd;
    EXPECT_FALSE(CloseAndZero(noFd));
}

TEST(Events, WaitEvtArrReturnsIndexAndTimeout) {
    THandle evs[2] = {CreateEvt(false), CreateEvtA()};
    const TWaitHandle waits[] = {evs[0], evs[1]};
    // With a timeout of 0 the call only looks: neither event is set yet.
    EXPECT_EQ(WaitEvtArr(waits, 0), WAIT_TIMEOUT);
    SetEvt(evs[1]);
    // The result is the index of the signalled event added to WAIT_OBJECT_0.
    EXPECT_EQ(WaitEvtArr(waits, 1000), WAIT_OBJECT_0 + 1);
    for (THandle& h : evs) CloseAndZero(h);
}
