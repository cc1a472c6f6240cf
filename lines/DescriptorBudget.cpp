/*
 * Answers how many descriptors are free from a remembered count, which Started lowers and Free
 * renews when it no longer serves; one lock guards both.
 */
#include "lines/DescriptorBudget.h"

#include <utility>

#include "platform/DescriptorLimit.h"

TDescriptorBudget::TDescriptorBudget()
    : TDescriptorBudget(TProbes{plat::FreeDescriptors, plat::DescriptorLimit, Clock::now}) {}

TDescriptorBudget::TDescriptorBudget(TProbes probes) : probes_(std::move(probes)) {}

int TDescriptorBudget::Free(int need) {
    std::lock_guard guard(lock_);
    const Clock::time_point now = probes_.Now();
    const long limit = probes_.Limit();
    // With 8 left, a need of 5 is served from memory, while 10 forces a recount.
    if (!counted_ || free_ < need || now - countedAt_ >= MaxAge || limit != limit_) {
        free_ = probes_.CountFree();
        limit_ = limit;
        countedAt_ = now;
        counted_ = true;
    }
    return free_;
}

void TDescriptorBudget::Started(int descriptors) {
    std::lock_guard guard(lock_);
    free_ -= descriptors;
}

TDescriptorBudget& SessionDescriptorBudget() {
    static TDescriptorBudget budget;
    return budget;
}
