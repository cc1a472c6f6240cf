/*
 * Cuts a stream into lines through one block buffer, which ReadLine searches and ReadBlock
 * refills. The end is decided by comparing consumed_, which counts line ends too, with the size
 * taken at creation. A line end that may be split between two blocks is remembered in skipEol_ and
 * finished by the next ReadLine.
 */
#include "core/io/TextReader.h"

#include <algorithm>

#include "core/io/FileStreams.h"

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

std::unique_ptr<TTextReader> CreateTextReader(TxStream* stream) {
    if (!stream) return nullptr;
    // What lies between the position and the end is the text.
    int64_t left = stream->BytesLeft();
    if (left < 0) return nullptr;
    std::unique_ptr<TTextReader> reader(new TTextReader(*stream, left));
    if (left == 0) {
        reader->eof_ = true;
        return reader;
    }
    size_t first = static_cast<size_t>(std::min<int64_t>(left, TTextReader::BlockSize));
    if (!reader->ReadBlock() || reader->bufLen_ < first) return nullptr;
    return reader;
}

std::unique_ptr<TTextReader> OpenTextReader(const std::string& name) {
    std::unique_ptr<TDosStream> stream = OpenReadStream(name);
    if (!stream) return nullptr;
    std::unique_ptr<TTextReader> reader = CreateTextReader(stream.get());
    // The reader refers to the stream object itself, so moving its owner here leaves that
    // reference valid.
    if (reader) reader->ownedStream_ = std::move(stream);
    return reader;
}

bool TTextReader::ReadBlock() {
    bufPos_ = 0;
    bufLen_ = stream_.Read(buffer_.data(), buffer_.size());
    if (bufLen_ > 0) return true;
    eof_ = true;
    // Reading nothing is a failure only while bytes of the measured size are still due.
    readFailed_ = consumed_ < totalSize_;
    return false;
}

void TTextReader::TakeSecondHalfOfLineEnd(char first) {
    // The caller makes sure that a byte is left in the buffer.
    char c = buffer_[bufPos_];
    if (IsLineEnd(c) && c != first) {
        ++bufPos_;
        ++consumed_;
    }
}

bool TTextReader::ReadLine(std::string& s) {
    s.clear();
    if (eof_) return false;
    if (skipEol_) {
        skipEol_ = false;
        if (bufPos_ == bufLen_ && !ReadBlock()) return false;
        TakeSecondHalfOfLineEnd(skipEolChar_);
        // The second half was the last byte of the text, so no empty line follows it.
        if (consumed_ >= totalSize_) {
            eof_ = true;
            return false;
        }
    }
    for (;;) {
        // If the stream breaks off inside a line, the part already gathered is still returned.
        if (bufPos_ == bufLen_ && !ReadBlock()) return !s.empty();
        const char* begin = buffer_.data() + bufPos_;
        const char* end = buffer_.data() + bufLen_;
        const char* stop = std::find_if(begin, end, IsLineEnd);
        s.append(begin, stop);
        consumed_ += stop - begin;
        bufPos_ += static_cast<size_t>(stop - begin);
        if (stop == end) {
            if (consumed_ >= totalSize_) break;
            continue;
        }
        char first = *stop;
        ++bufPos_;
        ++consumed_;
        if (bufPos_ < bufLen_) {
            TakeSecondHalfOfLineEnd(first);
        } else if (consumed_ < totalSize_) {
            skipEol_ = true;
            skipEolChar_ = first;
        }
        break;
    }
    // Set along with the last line, so Eof is already true when that line is handed out.
    if (consumed_ >= totalSize_) eof_ = true;
    return true;
}
