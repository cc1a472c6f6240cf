#pragma once
// A memory stream that transfers only a given number of bytes in all (reads and writes
// together) and then fails every transfer short, as a full disk or a cut file would; and, when
// asked, that can be positioned only so many times, as a file on a device that went away.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/io/MemStreams.h"

class TFailingStream : public TxMemoryStream {
public:
    explicit TFailingStream(uint64_t budget) : budget_(budget) {}
    TFailingStream(const std::vector<uint8_t>& bytes, uint64_t budget) : budget_(bytes.size() + budget) {
        TxMemoryStream::Write(bytes.data(), bytes.size());
        TxMemoryStream::Seek(0, TSeekOrigin::Begin);
        budget_ -= bytes.size();
    }

    // Seeks that move the position fail (-1, the position stays) once this many have been made;
    // asking where the position is never fails.
    void FailSeeksAfter(uint32_t moves) { seekBudget_ = moves; }

    size_t Read(void* buf, size_t count) override { return TxMemoryStream::Read(buf, Allowed(count)); }
    size_t Write(const void* buf, size_t count) override {
        return TxMemoryStream::Write(buf, Allowed(count));
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (origin == TSeekOrigin::Current && offset == 0) return TxMemoryStream::Seek(offset, origin);
        if (seekBudget_ == 0) return -1;
        --seekBudget_;
        return TxMemoryStream::Seek(offset, origin);
    }

private:
    size_t Allowed(size_t count) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, budget_));
        budget_ -= n;
        return n;
    }
    uint64_t budget_;
    uint32_t seekBudget_ = std::numeric_limits<uint32_t>::max();
};

// The stream a test's file callback hands a protocol for a file of that name and data, at its
// start; a test of failing files gives one that makes failing streams.
using TMakeStream =
    std::function<std::unique_ptr<TxMemoryStream>(const std::string& name, const std::string& data)>;

inline std::unique_ptr<TxMemoryStream> MemoryStreamOf(const std::string&, const std::string& data) {
    auto stream = std::make_unique<TxMemoryStream>();
    if (!data.empty()) (void)stream->Write(data.data(), data.size());
    stream->Seek(0, TSeekOrigin::Begin);
    return stream;
}

// A maker of failing streams for the file of that name, plain ones for the others.
inline TMakeStream FailingFile(const std::string& failing, uint64_t budget,
                               uint32_t seeks = std::numeric_limits<uint32_t>::max()) {
    return [=](const std::string& name, const std::string& data) -> std::unique_ptr<TxMemoryStream> {
        if (name != failing) return MemoryStreamOf(name, data);
        auto stream =
            std::make_unique<TFailingStream>(std::vector<uint8_t>(data.begin(), data.end()), budget);
        stream->FailSeeksAfter(seeks);
        return stream;
    };
}

inline std::vector<uint8_t> BytesOf(const TxCustomMemoryStream& s) {
    return {s.Bytes().begin(), s.Bytes().end()};
}
