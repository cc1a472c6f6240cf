#include "config/CfgFiles.h"

#include <fcntl.h>

#include "core/FileStreams.h"
#include "core/Thread.h"
#include "core/WipeMemory.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"

namespace {

constexpr unsigned OwnerOnlyMode = 0600;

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
    if (ReplaceFile(path, bytes, OwnerOnlyMode)) return true;
    error = FormatSysError(path, plat::LastError());
    return false;
}
