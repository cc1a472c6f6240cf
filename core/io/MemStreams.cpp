/*
 * Reads and writes memory blocks as streams, with one position for both. While TxMemoryStream has
 * its put area lent, typed writes advance only the area's own position, and size_ and position_
 * lag behind. TakeBack brings them up to date and must run before they are used or the block
 * moves. Write then extends the block where needed and lends the rest of it again.
 */
#include "core/io/MemStreams.h"

#include <algorithm>
#include <cstring>

#include "core/io/FileStreams.h"
#include "core/text/GlobalFail.h"

size_t TxCustomMemoryStream::Read(void* buf, size_t count) {
    if (!memory_ || position_ < 0 || position_ >= size_) return 0;
    // With size 10 and position 7, a count of 8 is cut to 3.
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(size_ - position_)));
    if (n > 0) std::memcpy(buf, memory_ + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

size_t TxCustomMemoryStream::Write(const void*, size_t) {
    return 0;
}

int64_t TxCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::Begin:
        position_ = offset;
        break;
    case TSeekOrigin::Current:
        position_ += offset;
        break;
    case TSeekOrigin::End:
        // The offset is added, so -4 in a block of 10 bytes gives position 6.
        position_ = size_ + offset;
        break;
    }
    return position_;
}

const uint8_t* TxCustomMemoryStream::GetMemory() const {
    if (!memory_) GlobalFail("%s", "TxCustomMemoryStream.GetMemory=nil");
    return memory_;
}

void TxCustomMemoryStream::SetPointer(const void* block, int64_t size) {
    memory_ = static_cast<const uint8_t*>(block);
    size_ = size;
}

bool TxCustomMemoryStream::SaveToStream(TxStream& stream) const {
    const int64_t size = Size();
    if (size <= 0) return true;
    return stream.Write(memory_, static_cast<size_t>(size)) == static_cast<size_t>(size);
}

bool TxCustomMemoryStream::SaveToFile(const std::string& name, plat::ReplaceMode mode) const {
    std::span<const uint8_t> bytes = Bytes();
    std::string error;
    return plat::ReplaceFileAtomically(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                       mode, error);
}

void TxMemoryStream::TakeBack() {
    const int64_t pos = TakePutArea();
    if (pos < 0) return;
    // Room is lent only at the end of the data, so the area's position becomes both the position
    // and the size.
    position_ = pos;
    SetPointer(data_, pos);
}

void TxMemoryStream::Relend() {
    if (lendsRoom_ && data_ && position_ == size_ && !PutAreaLent())
        LendPutArea(data_, data_ + position_, data_ + capacity_);
}

size_t TxMemoryStream::Read(void* buf, size_t count) {
    TakeBack();
    return TxCustomMemoryStream::Read(buf, count);
}

int64_t TxMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    TakeBack();
    return TxCustomMemoryStream::Seek(offset, origin);
}

size_t TxMemoryStream::Write(const void* buf, size_t count) {
    TakeBack();
    if (position_ < 0 || count == 0) return 0;
    // Tested before the addition below, which could otherwise overflow int64_t.
    if (count > static_cast<uint64_t>(INT64_MAX - position_)) return 0;
    int64_t end = position_ + static_cast<int64_t>(count);
    if (end > Capacity()) SetCapacity(end);
    std::memcpy(data_ + position_, buf, count);
    position_ = end;
    if (end > size_) SetPointer(data_, end);
    Relend();
    return count;
}

bool TxMemoryStream::OverwriteAt(int64_t pos, const void* buf, size_t count) {
    TakeBack();
    // size_ already includes the bytes just taken back. The count is compared with the room after
    // pos, so a huge count cannot overflow a sum. position_ stays where it was.
    if (pos < 0 || pos > size_ || count > static_cast<uint64_t>(size_ - pos))
        return TxStream::OverwriteAt(pos, buf, count);
    if (count > 0) std::memcpy(data_ + pos, buf, count);
    return true;
}

void TxMemoryStream::Clear() {
    TakeBack();
    int64_t none = 0;
    Realloc(none);
    SetPointer(nullptr, 0);
    position_ = 0;
}

void TxMemoryStream::SetCapacity(int64_t n) {
    TakeBack();
    Realloc(n);
    // Realloc has rounded n up and may have moved the block, so memory_ is set again. The size is
    // cut only when it exceeds the rounded capacity: asking for 100 gives 8192 and keeps a size of
    // 8000.
    SetPointer(capacity_ == 0 ? nullptr : data_, std::min(size_, n));
}

void TxMemoryStream::Alloc(int64_t n) {
    Clear();
    SetCapacity(n);
    SetPointer(data_, n);
}

void TxMemoryStream::Realloc(int64_t& n) {
    if (n <= 0) {
        n = 0;
        block_ = {};
        SetBlock(nullptr, 0);
        return;
    }
    // 8192 stays 8192, and 8193 becomes 16384.
    n = (n + BlockStep - 1) / BlockStep * BlockStep;
    block_.resize(static_cast<size_t>(n));
    SetBlock(block_.data(), n);
}
