#pragma once
// Streams over memory: a view of a block owned elsewhere, and a growing block of its own.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/io/Streams.h"
#include "platform/StoredFiles.h"

// Reads a block it does not own; writes nothing.
class TxCustomMemoryStream : public TxStream {
public:
    size_t Read(void* buf, size_t count) override;
    size_t Write(const void* buf, size_t count) override;
    // Not bounded: a position outside the block reads nothing.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    const uint8_t* Memory() const { return memory_; }
    // Raises when there is no block.
    const uint8_t* GetMemory() const;
    // A lent put area (TxMemoryStream) holds the position, which is then the end.
    int64_t Size() const { return PutAreaLent() ? PutAreaPos() : size_; }
    int64_t Position() const { return PutAreaLent() ? PutAreaPos() : position_; }
    std::span<const uint8_t> Bytes() const { return {memory_, static_cast<size_t>(Size())}; }
    // The position is left as it is.
    void SetPointer(const void* block, int64_t size);

    // Writes the whole block; an empty block counts as written.
    [[nodiscard]] bool SaveToStream(TxStream& stream) const;
    // Replaces the file with the block: a temporary file beside it is written, synced and
    // renamed over it. On failure false with the system error left as the thread's last error.
    // Replaces the file whole (a temporary file renamed over it); the last error tells a failure.
    [[nodiscard]] bool SaveToFile(const std::string& name,
                                  plat::ReplaceMode mode = plat::ReplaceMode::KeepMode) const;

protected:
    const uint8_t* memory_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// Owns its block, which grows in steps of 8192 bytes.
class TxMemoryStream : public TxCustomMemoryStream {
public:
    static constexpr int64_t BlockStep = 8192;

    size_t Read(void* buf, size_t count) override;
    size_t Write(const void* buf, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    int64_t Capacity() const { return capacity_; }
    uint8_t* Data() { return data_; }
    // Frees the block: size, position and capacity 0.
    void Clear();
    void SetCapacity(int64_t n);
    // Clear, then a block of n bytes (zero) with Size n at position 0.
    void Alloc(int64_t n);

protected:
    bool OverwriteAt(int64_t pos, const void* buf, size_t count) override;
    // Lets the typed writes append straight into the block (TxStream's put area). Only for a
    // class whose Write adds nothing to this one's: writes through the area never reach it.
    void LendRoom() {
        lendsRoom_ = true;
        Relend();
    }
    // Rounds n up to the step and resizes the block to it (0 frees it).
    virtual void Realloc(int64_t& n);
    // For a stream that keeps the memory behind its block itself: its Realloc tells where the
    // block of capacity bytes now is.
    void SetBlock(uint8_t* data, int64_t capacity) {
        data_ = data;
        capacity_ = capacity;
    }

private:
    // The block is always its own.
    using TxCustomMemoryStream::SetPointer;
    // Takes back the bytes written through the put area: every other operation starts with it.
    void TakeBack();
    // Lends the room past the end again when the position is there.
    void Relend();

    bool lendsRoom_ = false;
    std::vector<uint8_t> block_;
    uint8_t* data_ = nullptr;
    int64_t capacity_ = 0;
};
