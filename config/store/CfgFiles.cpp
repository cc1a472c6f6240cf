/*
 * Moves whole configuration files between disk and memory and keeps the plain text from lingering
 * in memory afterwards. Reading reports a status in the result, writing reports a bool and an
 * error text, and AskWriteRetry turns that text into the user's decision, on which SaveConfig
 * repeats its attempt.
 */
#include "config/store/CfgFiles.h"

#include "core/base/xBase.h"
#include "core/text/xText.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"
#include "resources/LngIds.h"

// Moving a TCfgFile leaves the source's vector empty, so the buffer is wiped by its last owner and
// the source wipes nothing.
TCfgFile::~TCfgFile() {
    WipeMemory(Bytes.data(), Bytes.size());
}

TCfgFile ReadCfgFile(const std::string& path) {
    TCfgFile file;
    switch (plat::ReadStoredFile(path, file.Bytes)) {
    case plat::WholeFileStatus::Read:
        file.Status = TCfgFileStatus::Read;
        break;
    case plat::WholeFileStatus::Missing:
        file.Status = TCfgFileStatus::Missing;
        break;
    case plat::WholeFileStatus::Failed:
        file.Status = TCfgFileStatus::Failed;
        // The system error is fetched before other calls are made, as a later one could replace
        // it.
        file.Error = FormatSysError(path, plat::LastError());
        break;
    }
    return file;
}

bool WriteCfgFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (plat::ReplaceFileAtomically(path, text, plat::ReplaceMode::OwnerOnly, why)) return true;
    error = path + ": " + why;
    return false;
}

// Without a user interface the answer is false at once, which ends the loop in SaveConfig.
bool AskWriteRetry(HWND owner, const std::string& error) {
    if (!UiServices()) return false;
    return MsgBoxCaption(error, MbRetryCancel | MbIconHand, owner, LngStr(LngCantWriteConfig)) == IdRetry;
}

// Rounds the request up to whole steps and returns the result through n: one byte gives one
// BlockStep, BlockStep + 1 gives two, and zero or less gives 0.
void TWipedMemoryStream::Realloc(int64_t& n) {
    n = n <= 0 ? 0 : (n + BlockStep - 1) / BlockStep * BlockStep;
    pages_.Resize(static_cast<size_t>(n));
    // Resizing may move the pages, so the stream must be given the new address each time.
    SetBlock(pages_.data(), n);
}
