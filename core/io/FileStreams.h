#pragma once
// Streams over file handles and the routines that open them. Modes are the program's file mode
// bits ($0001 read, $0002 write, $0008/$0010 creation, $0020 existing only, ...). A failed open
// gives nil or -1 with the system error left as the calling thread's last error.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/io/Streams.h"
#include "platform/File.h"
#include "platform/FileOpen.h"
#include "platform/Handles.h"

class TDosStream : public TxStream {
public:
    // The stream owns the file: it closes with the stream.
    explicit TDosStream(plat::File file) : file_(std::move(file)) {}
    TDosStream(const TDosStream&) = delete;
    TDosStream& operator=(const TDosStream&) = delete;

    [[nodiscard]] plat::Handle Handle() const { return file_.get(); }

    // 0 on failure.
    size_t Read(void* buf, size_t count) override;
    size_t Write(const void* buf, size_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Cuts the file at the current position.
    [[nodiscard]] bool Truncate();

private:
    plat::File file_;
};

std::unique_ptr<TDosStream> OpenFileStream(const std::string& name, uint16_t mode);
// When the open fails because the directory is missing, creates it and tries once more.
std::unique_ptr<TDosStream> OpenFileStreamMkDir(const std::string& name, uint16_t mode);
plat::File OpenFileMkDir(const std::string& name, uint16_t mode);
// The same with an open request of the file layer.
plat::File OpenRequestMkDir(const std::string& name, const plat::FileOpenRequest& request);
// An existing file for reading.
std::unique_ptr<TDosStream> OpenReadStream(const std::string& name);
// For writing, created or truncated.
std::unique_ptr<TDosStream> CreateWriteStream(const std::string& name);
// The new position, -1 on failure.
int64_t FileSeekEnd(plat::Handle h);
