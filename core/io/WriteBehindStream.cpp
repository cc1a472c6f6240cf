#include "core/io/WriteBehindStream.h"

#include <cstring>

TWriteBehindStream::TWriteBehindStream(std::unique_ptr<TxStream> file) : file_(std::move(file)) {
    waiting_.reserve(GatherBytes);
}

TWriteBehindStream::~TWriteBehindStream() {
    (void)Flush();
}

bool TWriteBehindStream::Flush() {
    if (failed_) return false;
    if (waiting_.empty()) return true;
    failed_ = file_->Write(waiting_.data(), waiting_.size()) != waiting_.size();
    waiting_.clear();
    return !failed_;
}

// After a failed write the file is read and sought as it is: its size is what it holds.
size_t TWriteBehindStream::Read(void* buf, size_t count) {
    (void)Flush();
    return file_->Read(buf, count);
}

size_t TWriteBehindStream::Write(const void* buf, size_t count) {
    if (failed_) return 0;
    if (waiting_.size() + count > GatherBytes && !Flush()) return 0;
    // A block as large as the gathering goes out as it is.
    if (count >= GatherBytes) {
        failed_ = file_->Write(buf, count) != count;
        return failed_ ? 0 : count;
    }
    const size_t at = waiting_.size();
    waiting_.resize(at + count);
    std::memcpy(waiting_.data() + at, buf, count);
    return count;
}

int64_t TWriteBehindStream::Seek(int64_t offset, TSeekOrigin origin) {
    (void)Flush();
    return file_->Seek(offset, origin);
}
