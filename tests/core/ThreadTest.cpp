#include <gtest/gtest.h>

#include <atomic>

#include "core/Events.h"
#include "core/Thread.h"
#include "core/ThreadsLog.h"
#include "platform/Errors.h"

namespace {

class TCountingThread : public T_Thread {
public:
    const char* ThreadName() const override { return "Counting"; }
    std::atomic<int> Steps{0};
    std::atomic<int> Done{0};
    int StopAfter = 1000000;

protected:
    void InvokeExec() override {
        if (++Steps >= StopAfter) Terminated = true;
    }
    void InvokeDone() override { ++Done; }
};

class TErrorTextThread : public T_Thread {
public:
    const char* ThreadName() const override { return "ErrorText"; }
    std::string First, Second;

protected:
    void InvokeExec() override {
        SetErrorMsg("worker text");
        First = GetErrorMsg();
        Second = GetErrorMsg();
        Terminated = true;
    }
};

} // namespace

TEST(Thread, RunsStepsUntilTerminatedThenInvokeDoneOnce) {
    int before = ThreadColl.Count();
    auto t = std::make_unique<TCountingThread>();
    t->StopAfter = 5;
    EXPECT_EQ(ThreadColl.Count(), before + 1);
    EXPECT_TRUE(t->Suspended);
    EXPECT_EQ(t->Steps, 0);
    t->SetSuspended(false);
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
    t.Terminated = true;
    t.SetSuspended(false);
    t.WaitFor();
    EXPECT_EQ(t.Steps, 1);
    EXPECT_EQ(t.ClassName(), "TCountingThread");
}

TEST(Thread, WorkerErrorTextIsClearedWhenReadMainTextStays) {
    TErrorTextThread t;
    t.SetSuspended(false);
    t.WaitFor();
    EXPECT_EQ(t.First, "worker text");
    EXPECT_EQ(t.Second, "");
    SetErrorMsg("main text");
    EXPECT_EQ(GetErrorMsg(), "main text");
    EXPECT_EQ(GetErrorMsg(), "main text");
    ClearErrorMsg();
    EXPECT_EQ(GetErrorMsg(), "");
}

TEST(Thread, FormatSysError) {
    EXPECT_EQ(FormatSysError("COM1", plat::ErrorFileNotFound), "SYS00002 'COM1' (No such file or directory)");
    EXPECT_EQ(FormatSysError("", plat::ErrorAccessDenied), "SYS00005 (Permission denied)");
    EXPECT_EQ(FormatSysError(std::string(300, 'x'), 2).size(), std::string("SYS00002 '' (No such file or directory)").size() + 260);
}

TEST(ThreadsLog, LineColumns) {
    EXPECT_EQ(FormatThreadsLogLine(123456789, 20000, 42, "Main Timer"),
              "        12345            2         42 Main Timer\r\n");
    // A count whose high word is 5000 or more prints as 0 ms; invokes keep their low 32 bits.
    EXPECT_EQ(FormatThreadsLogLine(uint64_t(5000) << 32, 0, (uint64_t(1) << 32) + 7, "X"),
              "            0            0          7 X\r\n");
}

TEST(Events, CloseAndZeroLeavesNoEventAlone) {
    THandle none, ev = CreateEvt(false);
    EXPECT_FALSE(CloseAndZero(none));
    EXPECT_TRUE(CloseAndZero(ev));
    EXPECT_FALSE(ev);
    EXPECT_FALSE(CloseAndZero(ev));
    plat::UniqueFd noFd;
    EXPECT_FALSE(CloseAndZero(noFd));
}

TEST(Events, WaitEvtArrReturnsIndexAndTimeout) {
    THandle evs[2] = {CreateEvt(false), CreateEvtA()};
    const TWaitHandle waits[] = {evs[0], evs[1]};
    EXPECT_EQ(WaitEvtArr(waits, 0), WAIT_TIMEOUT);
    SetEvt(evs[1]);
    EXPECT_EQ(WaitEvtArr(waits, 1000), WAIT_OBJECT_0 + 1);
    for (THandle& h : evs) CloseAndZero(h);
}
