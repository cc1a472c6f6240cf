#pragma once
// The cache of compiled patterns, keyed by pattern text (case-sensitive). Patterns from outside
// input reach it, so it is bounded: past the bound the least recently used pattern that nobody
// holds is dropped. A holder keeps its pattern alive even when the cache has dropped it.

#include <cstddef>
#include <memory>
#include <string_view>

#include "core/text/Pcre.h"

constexpr size_t RegExpCacheLimit = 256;

// A pattern handed out locked; the lock is left by Unlock or at the end of the holder's life.
// Leave it through the holder only, never through the pattern's own Unlock.
class TLockedRegExp {
public:
    explicit TLockedRegExp(std::shared_ptr<TPcre> pcre);
    ~TLockedRegExp();
    TLockedRegExp(TLockedRegExp&& other) noexcept;
    TLockedRegExp& operator=(TLockedRegExp&&) = delete;
    TLockedRegExp(const TLockedRegExp&) = delete;
    TLockedRegExp& operator=(const TLockedRegExp&) = delete;

    TPcre* operator->() const { return pcre_.get(); }
    TPcre& operator*() const { return *pcre_; }
    // For a holder that keeps the pattern beyond this lock (a stream scanner).
    const std::shared_ptr<TPcre>& Shared() const { return pcre_; }
    void Unlock();

private:
    std::shared_ptr<TPcre> pcre_;
    bool locked_ = true;
};

// The compiled pattern, locked for the caller. A pattern that does not compile is cached all the
// same and reports its error when executed.
[[nodiscard]] TLockedRegExp AcquireRegExp(std::string_view pattern);

size_t RegExpCacheSize();
