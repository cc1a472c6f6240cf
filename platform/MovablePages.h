#pragma once
// Memory straight from the system, for blocks that hold secrets and grow: growing moves the pages
// (no copy of the contents is left behind and nothing is copied), the part given up on shrinking
// and the whole block at the end are wiped first. Memory past what was written reads as zero. The
// wiped mapping of the last block freed is kept for the next one.

#include <cstddef>
#include <cstdint>

namespace plat {

class MovablePages {
public:
    MovablePages() = default;
    MovablePages(MovablePages&& other) noexcept;
    MovablePages& operator=(MovablePages&& other) noexcept;
    MovablePages(const MovablePages&) = delete;
    MovablePages& operator=(const MovablePages&) = delete;
    ~MovablePages() { Resize(0); }

    [[nodiscard]] uint8_t* data() const { return data_; }
    [[nodiscard]] size_t size() const { return size_; }

    // Raises std::bad_alloc when the system has no memory for it; 0 frees the block.
    void Resize(size_t n);

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    // The mapping, whole pages and at least one huge page, grown geometrically so that a block
    // built in small steps costs few system calls.
    size_t mapped_ = 0;
};

} // namespace plat
