#include "config/CfgFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/AtomicFile.h"
#include "core/LngTools.h"
#include "core/Notices.h"
#include "core/Thread.h"
#include "core/WipeMemory.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace {

constexpr int32_t TextCantWriteConfig = 275;

bool CreatePrivatePath(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return true;
    std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir && !CreatePrivatePath(parent)) return false;
    if (!std::filesystem::create_directory(dir, ec)) return std::filesystem::is_directory(dir, ec);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return !ec;
}

} // namespace

TCfgFile::~TCfgFile() {
    WipeMemory(Bytes.data(), Bytes.size());
}

TCfgFile ReadCfgFile(const std::string& path) {
    TCfgFile file;
    plat::Handle h = plat::OpenPath(path, O_RDONLY);
    if (h < 0) {
        uint32_t error = plat::LastError();
        if (error == plat::ErrorFileNotFound) return file;
        file.Status = TCfgFileStatus::Failed;
        file.Error = FormatSysError(path, error);
        return file;
    }
    int64_t size = plat::HandleSize(h);
    bool ok = size >= 0;
    if (ok) {
        file.Bytes.resize(static_cast<size_t>(size));
        int64_t got = plat::ReadHandle(h, file.Bytes.data(), file.Bytes.size());
        // A short read means the file changed under us: as unreadable as a failed one.
        ok = got == size;
        uint8_t extra;
        if (ok) ok = plat::ReadHandle(h, &extra, 1) == 0;
    }
    uint32_t error = plat::LastError();
    plat::CloseHandle(h);
    if (!ok) {
        file.Status = TCfgFileStatus::Failed;
        file.Error = FormatSysError(path, error == plat::ErrorSuccess ? plat::ErrorReadFault : error);
        return file;
    }
    file.Status = TCfgFileStatus::Read;
    return file;
}

bool WriteCfgFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string why;
    if (ReplaceFileAtomically(path, text, TReplaceMode::OwnerOnly, why)) return true;
    error = path + ": " + why;
    return false;
}

bool CreatePrivateDir(const std::string& dir) {
    return CreatePrivatePath(std::filesystem::path(dir));
}

bool AskWriteRetry(HWND owner, const std::string& error) {
    if (!UiServices()) return false;
    return MsgBoxCaption(error, MbRetryCancel | MbIconHand, owner, LngStr(TextCantWriteConfig)) == IdRetry;
}

TWipedMemoryStream::~TWipedMemoryStream() {
    WipeMemory(Data(), static_cast<size_t>(Capacity()));
}

void TWipedMemoryStream::Realloc(int64_t& n) {
    std::vector<uint8_t>& block = Block();
    n = n <= 0 ? 0 : (n + BlockStep - 1) / BlockStep * BlockStep;
    const auto wanted = static_cast<size_t>(n);
    if (wanted <= block.size()) {
        // What is dropped is wiped, so that the spare memory behind the block never holds text.
        WipeMemory(block.data() + wanted, block.size() - wanted);
        block.resize(wanted);
        if (wanted == 0) block.shrink_to_fit();
        return;
    }
    if (wanted <= block.capacity()) {
        block.resize(wanted);
        return;
    }
    // The memory grows geometrically, so that a save stays linear in the size; the old memory is
    // wiped before it goes.
    std::vector<uint8_t> bigger;
    bigger.reserve(std::max(wanted, block.capacity() * 2));
    bigger.assign(block.begin(), block.end());
    bigger.resize(wanted);
    WipeMemory(block.data(), block.size());
    block.swap(bigger);
}
