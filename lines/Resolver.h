#pragma once
// "Host Resolver": turns quoted host names into IPv4 addresses off the callers' threads. At most
// 32 look-ups run at once, each in a slot whose answer comes back to the main thread as message
// 5128 + slot; answers stay in a cache until a newer answer for the same name replaces them.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/xBase.h"
#include "core/threads/xThreads.h"

constexpr int ResolveSlots = 32;
constexpr int ResolveWorkers = 4;

struct TResolveRequest {
    std::string Host;
    const THandle* Event = nullptr;
};

struct TResolveResponse {
    std::string Host;
    uint32_t Address = 0;
    int32_t Error = 0;
};

// The answer of one slot's look-up, posted with message 5128 + slot.
class TResolveAnswer : public TObject {
public:
    uint64_t Sequence = 0;
    int32_t Error = 0;
    uint32_t Address = 0;
};

class TResolveWorker;

// One look-up for a worker: the slot, the slot's sequence number and the name.
struct TResolveJob {
    int Slot = 0;
    uint64_t Sequence = 0;
    std::string Host;
};

class TResolveThread : public T_Thread {
public:
    TResolveThread();
    ~TResolveThread() override;

    // Queues a request; the caller's event is set once the cache holds its answer.
    void Request(TResolveRequest* request);
    // Takes the caller's request off every list (it stops waiting) and gives the cached answer
    // when there is one.
    std::optional<TResolveResponse> Withdraw(TResolveRequest* request);
    void HostResolved(int slot, const TResolveAnswer& answer);
    // Stops waiting for the outstanding look-ups: their late answers are dropped.
    void CancelOutstanding();
    // Wakes the thread so that it sees Terminated.
    void Wake();
    int Outstanding();

    // Runs a look-up of a worker (called on the worker's thread).
    void RunLookup(int slot, uint64_t sequence, const std::string& host);

protected:
    void InvokeExec() override;

private:
    struct TLookup {
        std::string Host;
        uint64_t Sequence = 0;
    };
    // False when 32 look-ups are outstanding.
    bool StartLookup(const std::string& host);
    const TResolveResponse* Cached(const std::string& host) const;

    std::recursive_mutex lock_;
    bool waiting_ = false;
    THandle slotFree_;
    THandle work_;
    std::vector<TResolveRequest*> pending_;
    std::vector<TResolveRequest*> inFlight_;
    std::vector<TResolveResponse> responses_;
    std::array<std::optional<TLookup>, ResolveSlots> lookups_;
    uint64_t nextSequence_ = 1;

    std::mutex jobsLock_;
    std::deque<TResolveJob> jobs_;
    THandle jobsReady_;
    std::vector<std::unique_ptr<TResolveWorker>> workers_;

    friend class TResolveWorker;
};

// The address of a host text (wire order): a dotted address at once, a quoted name through the
// resolver, waiting on the caller's event (which another thread may set to stop the wait).
// Nothing, with the error set, when the name has no address or the wait was stopped.
std::optional<uint32_t> ResolveHost(const std::string& text, const THandle& event, int32_t& error);
// The main thread's handler of message 5128 + slot.
void HostResolved(int slot, const TResolveAnswer& answer);

// The look-up the workers run (a name to an address in wire order, 0 or a socket error): the
// system's, unless a test puts another in its place.
using TResolverLookup = std::function<int32_t(const std::string&, uint32_t&)>;
void SetResolverLookup(TResolverLookup lookup);

// The daemon's resolver (nil while the daemon does not run).
TResolveThread* DaemonResolver();
void SetDaemonResolver(std::unique_ptr<TResolveThread> resolver);
std::unique_ptr<TResolveThread> TakeDaemonResolver();
