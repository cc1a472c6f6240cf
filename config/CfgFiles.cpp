#include "config/CfgFiles.h"

#include <vector>

#include "core/LngTools.h"
#include "core/Notices.h"
#include "core/Thread.h"
#include "core/WipeMemory.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"
#include "resources/LngIds.h"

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

bool AskWriteRetry(HWND owner, const std::string& error) {
    if (!UiServices()) return false;
    return MsgBoxCaption(error, MbRetryCancel | MbIconHand, owner, LngStr(LngCantWriteConfig)) == IdRetry;
}

TWipedMemoryStream::~TWipedMemoryStream() {
    WipeMemory(Data(), static_cast<size_t>(Capacity()));
}

void TWipedMemoryStream::Realloc(int64_t& n) {
    // The block moves when it grows: its contents go through a copy that is wiped too.
    std::vector<uint8_t> kept(Data(), Data() + Capacity());
    WipeMemory(Data(), static_cast<size_t>(Capacity()));
    TxMemoryStream::Realloc(n);
    std::copy_n(kept.begin(), std::min<int64_t>(n, static_cast<int64_t>(kept.size())), Data());
    WipeMemory(kept.data(), kept.size());
}
