#pragma once
// Reads a text stream line by line in 8192-byte blocks. CR LF and LF CR end a line once; CR CR
// and LF LF are two line ends. A last line without a line end is a line like the others; an
// empty text has no line.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/io/Streams.h"

class TTextReader {
public:
    static constexpr size_t BlockSize = 8192;

    // The next line into s; false (s empty) when there is none left.
    bool ReadLine(std::string& s);
    bool Eof() const { return eof_; }
    // The stream ended before the size it had when the reader was made (a read error).
    bool ReadFailed() const { return readFailed_; }
    int64_t TotalSize() const { return totalSize_; }
    int64_t Consumed() const { return consumed_; }

private:
    friend std::unique_ptr<TTextReader> CreateTextReader(TxStream* stream);
    friend std::unique_ptr<TTextReader> OpenTextReader(const std::string& name);

    TTextReader(TxStream& stream, int64_t totalSize) : stream_(stream), totalSize_(totalSize) {}
    bool ReadBlock();
    void TakeSecondHalfOfLineEnd(char first);

    TxStream& stream_;
    std::unique_ptr<TxStream> ownedStream_;
    bool eof_ = false;
    bool readFailed_ = false;
    int64_t totalSize_;
    int64_t consumed_ = 0;
    size_t bufLen_ = 0;
    size_t bufPos_ = 0;
    // The line before ended with the last byte of a block; the next block may start with the
    // second half of its line end.
    bool skipEol_ = false;
    char skipEolChar_ = 0;
    std::array<char, BlockSize> buffer_{};
};

// Over the stream from its current position, not owning it; nil for a nil stream, one whose
// size cannot be taken, or one whose first block reads short.
std::unique_ptr<TTextReader> CreateTextReader(TxStream* stream);
// Over the file, owning its stream; nil when it cannot be opened.
std::unique_ptr<TTextReader> OpenTextReader(const std::string& name);
