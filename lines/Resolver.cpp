/*
 * Resolves host names for callers that block in ResolveHost on their own event. The caller's
 * request, which lives on its stack, goes into pending_; the resolver thread gives the name a slot
 * and a job, a worker runs the look-up and posts the answer to the main window, and HostResolved
 * caches it and sets the waiting events. The caller then withdraws its request and reads the
 * cache. lock_ guards requests, slots and cache, jobsLock_ the job queue, and resolverLock the
 * global pointer.
 */
#include "lines/Resolver.h"

#include <algorithm>

#include "core/ftn/IpAddress.h"
#include "platform/Sockets.h"

namespace {

constexpr int32_t WSANOTINITIALISED = 10093;

std::mutex resolverLock;
std::unique_ptr<TResolveThread> resolver;

std::mutex lookupLock;
TResolverLookup lookupFunction;

int32_t Lookup(const std::string& host, uint32_t& address) {
    TResolverLookup lookup;
    {
        // Copied out, so that a slow look-up does not hold the lock.
        std::lock_guard guard(lookupLock);
        lookup = lookupFunction;
    }
    return lookup ? lookup(host, address) : plat::LookupIpv4(host, address);
}

} // namespace

class TResolveWorker : public T_Thread {
public:
    explicit TResolveWorker(TResolveThread& owner) : T_Thread("Host Lookup"), owner_(owner) {}

protected:
    void InvokeExec() override {
        TResolveJob job;
        {
            std::unique_lock guard(owner_.jobsLock_);
            if (owner_.jobs_.empty()) {
                // Under the lock that the stop is given under: either the stop is seen here, or
                // its wake-up comes after this reset and ends the wait.
                if (Terminated) return;
                ResetEvt(owner_.jobsReady_);
                // Released before the wait, or nobody could queue a job.
                guard.unlock();
                WaitEvtInf(owner_.jobsReady_);
                return;
            }
            // jobsReady_ stays set here, so other workers go on until one finds the queue empty.
            job = std::move(owner_.jobs_.front());
            owner_.jobs_.pop_front();
        }
        owner_.RunLookup(job.Slot, job.Sequence, job.Host);
    }

private:
    TResolveThread& owner_;
};

TResolveThread::TResolveThread()
    : T_Thread("Host Resolver"), slotFree_(CreateEvt(true)), work_(CreateEvtA()),
      jobsReady_(CreateEvt(false)) {
    SetEvt(slotFree_);
    for (int i = 0; i < ResolveWorkers; ++i) {
        workers_.push_back(std::make_unique<TResolveWorker>(*this));
        workers_.back()->SetPriority(plat::ThreadPriority::Lowest);
        workers_.back()->SetSuspended(false);
    }
}

TResolveThread::~TResolveThread() {
    // Empties the job queue, so the workers are waited for below just until their running look-ups
    // end.
    CancelOutstanding();
    {
        std::lock_guard guard(jobsLock_);
        for (auto& w : workers_) w->Terminated = true;
        SetEvt(jobsReady_);
    }
    for (auto& w : workers_) w->WaitFor();
    workers_.clear();
}

void TResolveThread::Wake() {
    // Under the lock that the thread resets slot-free under, so that the reset cannot follow
    // this wake-up unseen (see InvokeExec).
    std::lock_guard guard(lock_);
    SetEvt(slotFree_);
    SetEvt(work_);
}

int TResolveThread::Outstanding() {
    std::lock_guard guard(lock_);
    return static_cast<int>(
        std::count_if(lookups_.begin(), lookups_.end(), [](auto& l) { return l.has_value(); }));
}

void TResolveThread::Request(TResolveRequest* request) {
    {
        std::lock_guard guard(lock_);
        pending_.push_back(request);
    }
    SetEvt(work_);
}

std::optional<TResolveResponse> TResolveThread::Withdraw(TResolveRequest* request) {
    // Once off both lists the request may be destroyed; HostResolved takes the same lock, so it
    // cannot still be using it.
    std::lock_guard guard(lock_);
    std::erase(pending_, request);
    std::erase(inFlight_, request);
    const TResolveResponse* r = Cached(request->Host);
    if (!r) return std::nullopt;
    return *r;
}

const TResolveResponse* TResolveThread::Cached(const std::string& host) const {
    for (const TResolveResponse& r : responses_)
        if (r.Host == host) return &r;
    return nullptr;
}

// True also when the name is already being looked up, so requests for one name share a slot. Needs
// lock_.
bool TResolveThread::StartLookup(const std::string& host) {
    for (const auto& l : lookups_)
        if (l && l->Host == host) return true;
    auto free = std::find_if(lookups_.begin(), lookups_.end(), [](auto& l) { return !l.has_value(); });
    if (free == lookups_.end()) return false;
    // The new sequence number marks this use of the slot, so an answer to an earlier use can be
    // told apart.
    const int slot = static_cast<int>(free - lookups_.begin());
    *free = TLookup{host, nextSequence_++};
    if (std::none_of(lookups_.begin(), lookups_.end(), [](auto& l) { return !l.has_value(); }))
        ResetEvt(slotFree_);
    {
        // lock_ before jobsLock_, as in CancelOutstanding; the opposite order elsewhere could
        // deadlock.
        std::lock_guard guard(jobsLock_);
        jobs_.push_back({slot, (*free)->Sequence, host});
    }
    SetEvt(jobsReady_);
    return true;
}

void TResolveThread::RunLookup(int slot, uint64_t sequence, const std::string& host) {
    // Runs without lock_ or jobsLock_, so a slow look-up does not hold up the lists. The answer
    // for slot 3 goes out as WM_RESOLVE_DONE + 3.
    auto answer = std::make_unique<TResolveAnswer>();
    answer->Sequence = sequence;
    answer->Error = Lookup(host, answer->Address);
    PostMsgObj(MainWinHandle, WM_RESOLVE_DONE + static_cast<uint32_t>(slot), slot, std::move(answer));
}

void TResolveThread::HostResolved(int slot, const TResolveAnswer& answer) {
    if (Terminated || slot < 0 || slot >= ResolveSlots) return;
    std::lock_guard guard(lock_);
    auto& lookup = lookups_[static_cast<size_t>(slot)];
    // A cancelled slot, or one taken again since: the answer is not for anybody now.
    if (!lookup || lookup->Sequence != answer.Sequence) return;
    const std::string host = lookup->Host;
    std::erase_if(responses_, [&](const TResolveResponse& r) { return r.Host == host; });
    // Failures are cached too, with address 0 and their error.
    responses_.push_back({host, answer.Error == 0 ? answer.Address : 0, answer.Error});
    std::erase_if(inFlight_, [&](TResolveRequest* r) {
        if (r->Host != host) return false;
        SetEvt(*r->Event);
        return true;
    });
    // Counted before the reset, while this slot is still taken: the event is needed just when 32
    // taken become 31.
    const bool wasFull = std::all_of(lookups_.begin(), lookups_.end(), [](auto& l) { return l.has_value(); });
    lookup.reset();
    if (wasFull) SetEvt(slotFree_);
}

void TResolveThread::CancelOutstanding() {
    std::lock_guard guard(lock_);
    for (auto& l : lookups_) l.reset();
    SetEvt(slotFree_);
    std::lock_guard jobs(jobsLock_);
    jobs_.clear();
}

void TResolveThread::InvokeExec() {
    // waiting_ is false at the start and after a pass that emptied pending_, so sleep until new
    // work comes. True means requests were left for want of a slot, and this pass tries them again
    // at once.
    if (!waiting_) {
        waiting_ = true;
        WaitEvtInf(work_);
    }
    if (Terminated) return;
    bool handled = true;
    {
        std::lock_guard guard(lock_);
        // Newest first.
        while (!pending_.empty()) {
            TResolveRequest* request = pending_.back();
            // Started before the cache is asked: a cached name is answered at once while a fresh
            // look-up renews the entry, and with no slot free the cached answer still serves.
            const bool started = StartLookup(request->Host);
            if (Cached(request->Host)) {
                SetEvt(*request->Event);
                pending_.pop_back();
                continue;
            }
            if (!started) {
                handled = false;
                break;
            }
            // The answer cannot slip in before this move, since HostResolved needs lock_.
            pending_.pop_back();
            inFlight_.push_back(request);
        }
        // A stop whose wake-up came before a reset of slot-free above would leave the wait below
        // without an end; the stop is given before the wake-up, so it is seen here.
        if (!handled && Terminated) return;
    }
    if (handled)
        waiting_ = false;
    else
        WaitEvtInf(slotFree_);
}

std::optional<uint32_t> ResolveHost(const std::string& text, const THandle& event, int32_t& error) {
    if (std::optional<uint32_t> address = ParseIpPort(text, nullptr)) return address;
    TResolveRequest request{ParseHostPort(text, nullptr), &event};
    if (request.Host.empty()) {
        error = plat::WSAHOST_NOT_FOUND;
        return std::nullopt;
    }
    {
        // Held just for the hand-over: HostResolved needs the same lock to deliver the answer.
        std::lock_guard guard(resolverLock);
        if (!resolver) {
            error = WSANOTINITIALISED;
            return std::nullopt;
        }
        resolver->Request(&request);
    }
    WaitEvtInf(event);
    // Cleared so that the caller's next wait does not end at once.
    ResetEvt(event);
    std::optional<TResolveResponse> response;
    {
        std::lock_guard guard(resolverLock);
        if (resolver) response = resolver->Withdraw(&request);
    }
    // Empty when another thread set the event before an answer was cached, or the resolver has
    // been taken away.
    if (!response) {
        error = plat::WSAECANCELLED;
        return std::nullopt;
    }
    if (response->Error != 0) {
        error = response->Error;
        return std::nullopt;
    }
    return response->Address;
}

void HostResolved(int slot, const TResolveAnswer& answer) {
    std::lock_guard guard(resolverLock);
    if (resolver) resolver->HostResolved(slot, answer);
}

void SetResolverLookup(TResolverLookup lookup) {
    std::lock_guard guard(lookupLock);
    lookupFunction = std::move(lookup);
}

TResolveThread* DaemonResolver() {
    std::lock_guard guard(resolverLock);
    return resolver.get();
}

void SetDaemonResolver(std::unique_ptr<TResolveThread> r) {
    std::lock_guard guard(resolverLock);
    resolver = std::move(r);
}

std::unique_ptr<TResolveThread> TakeDaemonResolver() {
    std::lock_guard guard(resolverLock);
    // Leaves nil behind, so later names fail with WSANOTINITIALISED.
    return std::move(resolver);
}
