#pragma once
// Whether a new session, or a busy flag, still finds the descriptors it needs, without counting
// the open ones at every call: a count lists every descriptor of the process, which with a
// thousand sessions at once is some ten thousand, for each call. A count serves the calls after
// it while it is younger than a second and the descriptor limit is the one it was made under,
// less what the sessions started on it may take; a call it cannot serve counts afresh, so that a
// shortage is always told by a true count.

#include <chrono>
#include <functional>
#include <mutex>

class TDescriptorBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto MaxAge = std::chrono::seconds(1);

    struct TProbes {
        // The descriptors the process may still open (plat::FreeDescriptors).
        std::function<int()> CountFree;
        // Its soft limit of descriptors (plat::DescriptorLimit).
        std::function<long()> Limit;
        std::function<Clock::time_point()> Now;
    };

    TDescriptorBudget();
    explicit TDescriptorBudget(TProbes probes);

    // The descriptors free as last counted less those given to Started since, at least need
    // unless a fresh count finds fewer.
    int Free(int need);
    // Something has started that may take up to this many of the descriptors Free() found.
    void Started(int descriptors);

private:
    const TProbes probes_;
    std::mutex lock_;
    bool counted_ = false;
    int free_ = 0;
    long limit_ = 0;
    Clock::time_point countedAt_;
};

// The program's one budget, shared by the listeners and the sessions.
TDescriptorBudget& SessionDescriptorBudget();
