#pragma once
// A memory stream that transfers only a given number of bytes in all (reads and writes
// together) and then fails every transfer short, as a full disk or a cut file would.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/io/MemStreams.h"

class TFailingStream : public TxMemoryStream {
public:
    explicit TFailingStream(uint64_t budget) : budget_(budget) {}
    TFailingStream(const std::vector<uint8_t>& bytes, uint64_t budget) : budget_(bytes.size() + budget) {
        TxMemoryStream::Write(bytes.data(), bytes.size());
        SetPos(0);
        budget_ -= bytes.size();
    }

    size_t Read(void* buf, size_t count) override { return TxMemoryStream::Read(buf, Allowed(count)); }
    size_t Write(const void* buf, size_t count) override {
        return TxMemoryStream::Write(buf, Allowed(count));
    }

private:
    size_t Allowed(size_t count) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, budget_));
        budget_ -= n;
        return n;
    }
    uint64_t budget_;
};

inline std::vector<uint8_t> BytesOf(const TxCustomMemoryStream& s) {
    return {s.Bytes().begin(), s.Bytes().end()};
}
