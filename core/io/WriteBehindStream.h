#pragma once
// A file being received, written in large pieces whatever the size of the blocks that arrive
// (the protocols' blocks are 1 to 32 KiB, and a write a block is most of a receiver's system
// time). The bytes gather until 64 KiB are waiting; they go out before any read, seek or size
// question, so that the size always counts only what is written. After a failed write of
// gathered bytes every later write is refused, and the file reads as what it holds, shorter than
// sent, which is what tells the receiver that it is incomplete (and what a resume starts from).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/io/Streams.h"

class TWriteBehindStream : public TxStream {
public:
    static constexpr size_t GatherBytes = 64 * 1024;

    explicit TWriteBehindStream(std::unique_ptr<TxStream> file);
    TWriteBehindStream(const TWriteBehindStream&) = delete;
    TWriteBehindStream& operator=(const TWriteBehindStream&) = delete;
    ~TWriteBehindStream() override;

    size_t Read(void* buf, size_t count) override;
    // count when the bytes are written or kept to be written, 0 once a write has failed.
    size_t Write(const void* buf, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Writes what is waiting; false when a write has failed.
    bool Flush();

private:
    std::unique_ptr<TxStream> file_;
    std::vector<uint8_t> waiting_;
    bool failed_ = false;
};
