// A program whose worker threads fail, for the fatal-error restart test. Started with a "DELAY"
// word (as the restart starts it) it records its arguments and ends; with "destroy" it frees a
// thread that is still running; with "unstartable" (only as a copy inside PROBE_OUT) it takes
// the execute bits off its own file first, so that no new copy can start.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/GlobalFail.h"
#include "core/threads/FatalRestart.h"
#include "core/threads/Thread.h"

namespace {

class TFailingThread : public T_Thread {
public:
    TFailingThread() : T_Thread("Failing") {}

protected:
    void InvokeExec() override { GlobalFail("boom %d", 7); }
};

class TSpinningThread : public T_Thread {
public:
    TSpinningThread() : T_Thread("Spinning") {}
    std::atomic<bool> Running{false};

protected:
    // Long steps: the restart is done before the thread would step into a half-freed object.
    void InvokeExec() override {
        Running = true;
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
};

} // namespace

int main(int argc, char** argv) {
    std::string out = std::getenv("PROBE_OUT") ? std::getenv("PROBE_OUT") : ".";
    if (argc > 1 && std::strcmp(argv[1], "DELAY") == 0) {
        std::ofstream args(out + "/args.txt");
        for (int i = 1; i < argc; ++i) args << (i > 1 ? "|" : "") << argv[i];
        return 0;
    }
    TrapsLogPath = out + "/traps.log";
    SetRestartArguments(" -I:\"/tmp/with blank/mailer.ini\"");
    if (argc > 1 && std::strcmp(argv[1], "destroy") == 0) {
        auto running = std::make_unique<TSpinningThread>();
        running->SetSuspended(false);
        while (!running->Running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running.reset();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "unstartable") == 0) {
        char self[PATH_MAX] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 2;
        // Never the build's own probe: that one the other tests still run.
        if (std::string(self).rfind(out + "/", 0) != 0 || ::chmod(self, 0600) != 0) return 2;
    }
    int count = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 1;
    std::vector<std::unique_ptr<TFailingThread>> threads;
    for (int i = 0; i < count; ++i) threads.push_back(std::make_unique<TFailingThread>());
    for (auto& t : threads) t->SetSuspended(false);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
