/*
 * Shares compiled patterns by their text, each usable by one thread at a time. AcquireRegExp looks
 * the pattern up in the single cache, compiling it on a miss, and TLockedRegExp then waits for the
 * pattern's own lock. The cache lock is already released by then, so a long match does not hold up
 * users of other patterns.
 */
#include "core/text/RegExpCache.h"

#include <list>
#include <map>
#include <mutex>
#include <string>

namespace {

class TRegExpColl {
public:
    std::shared_ptr<TPcre> Find(std::string_view pattern) {
        std::lock_guard lock(lock_);
        auto it = index_.find(pattern);
        if (it != index_.end()) {
            // Splicing moves the node without invalidating its iterator, so index_ stays correct.
            order_.splice(order_.begin(), order_, it->second);
            return it->second->second;
        }
        auto pcre = std::make_shared<TPcre>();
        // Must come first, or SetPattern would only store the text.
        pcre->HoldCompile = false;
        pcre->SetPattern(pattern);
        order_.emplace_front(std::string(pattern), pcre);
        index_.emplace(order_.front().first, order_.begin());
        // The local pcre is a second holder, so the new entry does not count as unheld.
        if (order_.size() > RegExpCacheLimit) DropOne();
        return pcre;
    }

    size_t Size() {
        std::lock_guard lock(lock_);
        return order_.size();
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<TPcre>>;

    // The least recently used entry that only the cache holds; when every one is held elsewhere,
    // the least recently used one all the same (its holders keep it alive).
    void DropOne() {
        auto victim = std::prev(order_.end());
        for (auto it = victim;; --it) {
            if (it->second.use_count() == 1) {
                victim = it;
                break;
            }
            if (it == order_.begin()) break;
        }
        // The index goes first, since its key is read from the node that the next line frees.
        index_.erase(victim->first);
        order_.erase(victim);
    }

    std::mutex lock_;
    std::list<Entry> order_; // most recently used first
    std::map<std::string, std::list<Entry>::iterator, std::less<>> index_;
};

TRegExpColl& Cache() {
    static TRegExpColl cache;
    return cache;
}

} // namespace

TLockedRegExp::TLockedRegExp(std::shared_ptr<TPcre> pcre) : pcre_(std::move(pcre)) {
    pcre_->Lock();
}

TLockedRegExp::~TLockedRegExp() {
    Unlock();
}

TLockedRegExp::TLockedRegExp(TLockedRegExp&& other) noexcept
    : pcre_(std::move(other.pcre_)), locked_(other.locked_) {
    // The source has lost its pointer, so its destructor must not unlock.
    other.locked_ = false;
}

void TLockedRegExp::Unlock() {
    if (!locked_) return;
    // Cleared so that the destructor does not unlock again after an explicit Unlock.
    locked_ = false;
    pcre_->Unlock();
}

TLockedRegExp AcquireRegExp(std::string_view pattern) {
    return TLockedRegExp(Cache().Find(pattern));
}

size_t RegExpCacheSize() {
    return Cache().Size();
}
