#include "platform/MovablePages.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace plat {
namespace {

constexpr size_t HugePageSize = size_t(2) << 20;

// The mapping of the last block freed, wiped, kept for the next block: a configuration is saved
// again and again, and each first touch of a fresh page is a fault (and on some hosts a trap to
// the hypervisor), which would cost a large save more than writing its bytes.
std::mutex spareLock;
uint8_t* spareData = nullptr;
size_t spareMapped = 0;

size_t PageSize() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

size_t WholePages(size_t n) {
    const size_t page = PageSize();
    return (n + page - 1) / page * page;
}

} // namespace

MovablePages::MovablePages(MovablePages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

MovablePages& MovablePages::operator=(MovablePages&& other) noexcept {
    if (this != &other) {
        Resize(0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

void MovablePages::Resize(size_t n) {
    if (n <= size_) {
        if (size_ > n) ::explicit_bzero(data_ + n, size_ - n);
        size_ = n;
        if (n == 0 && data_) {
            {
                std::lock_guard lock(spareLock);
                if (mapped_ > spareMapped) {
                    std::swap(data_, spareData);
                    std::swap(mapped_, spareMapped);
                }
            }
            if (data_) ::munmap(data_, mapped_);
            data_ = nullptr;
            mapped_ = 0;
        }
        return;
    }
    if (!data_) {
        std::lock_guard lock(spareLock);
        data_ = std::exchange(spareData, nullptr);
        mapped_ = std::exchange(spareMapped, 0);
    }
    if (n > mapped_) {
        // At least one huge page: small pages filled one by one, then moved into a large block,
        // cost a first save many times what the huge pages of the same block do.
        const size_t wanted = WholePages(std::max({n, mapped_ * 2, HugePageSize}));
        void* moved =
            data_ ? ::mremap(data_, mapped_, wanted, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (moved == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<uint8_t*>(moved);
        const size_t before = mapped_;
        mapped_ = wanted;
        // The first touch of every page is a fault, thousands of them for a block of megabytes
        // and on some hosts each a trap to the hypervisor: the block asks for huge pages, and the
        // new part is filled in one call (both hints; refused, the pages fault in as touched).
        ::madvise(data_, mapped_, MADV_HUGEPAGE);
        ::madvise(data_ + before, mapped_ - before, MADV_POPULATE_WRITE);
    }
    size_ = n;
}

} // namespace plat
