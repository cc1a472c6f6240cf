#pragma once
// Whole-file reads and writes of the stored configuration files (config.bin, altcfg.bin,
// history.bin). A write goes to a temporary file in the same directory, which is synced and
// renamed over the old one, and is readable by the owner only: the files hold passwords.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "platform/MovablePages.h"

enum class TCfgFileStatus { Read, Missing, Failed };

struct TCfgFile {
    TCfgFileStatus Status = TCfgFileStatus::Missing;
    std::vector<uint8_t> Bytes;
    // The system's error text when Failed.
    std::string Error;

    TCfgFile() = default;
    TCfgFile(const TCfgFile&) = delete;
    TCfgFile& operator=(const TCfgFile&) = delete;
    TCfgFile(TCfgFile&&) = default;
    // The bytes may be plain configuration text: wiped.
    ~TCfgFile();
};

// Missing only when the file does not exist; any other failure to read it is Failed.
TCfgFile ReadCfgFile(const std::string& path);
// False with the system's error text in error.
[[nodiscard]] bool WriteCfgFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The box after a failed write: caption "Can't write configuration", the error text, Retry and
// Cancel; true for Retry. Without a user interface nobody can answer: false.
bool AskWriteRetry(HWND owner, const std::string& error);

// A memory stream for plain configuration text: every block it lets go of, on growth and at the
// end, is wiped first. Its memory grows by moving pages, so that no copy of the text is left
// behind and a save costs no more than the bytes it writes.
class TWipedMemoryStream : public TxMemoryStream {
public:
    TWipedMemoryStream() { LendRoom(); }
    TWipedMemoryStream(const TWipedMemoryStream&) = delete;
    TWipedMemoryStream& operator=(const TWipedMemoryStream&) = delete;
    ~TWipedMemoryStream() override = default;

protected:
    void Realloc(int64_t& n) override;

private:
    plat::MovablePages pages_;
};
