#include "engine/outbound/LockFiles.h"

#include "core/io/Dirs.h"
#include "core/io/FileStreams.h"
#include "core/text/PathUtil.h"
#include "platform/Errors.h"
#include "platform/FileMoves.h"

TLockFile::TLockFile(std::string name, bool simple) : name_(std::move(name)), deleteOnRelease_(simple) {
    plat::FileOpenRequest request;
    request.Creation = plat::FileCreation::CreateNew;
    request.NoFollow = true;
    request.Access = plat::FileAccess::Write;
    request.DeleteOnClose = !simple;
    file_ = OpenRequestMkDir(name_, request);
    if (simple) return;
    // A lock file goes with its owner's handle; one that a killed copy of the program left
    // behind has no owner and is taken over, else the node would stay busy until the scan
    // finds the flag too old. Without the mark only that later takeover is lost.
    if (file_.valid())
        (void)plat::WriteLockOwnerMark(file_);
    else if (plat::LastError() == plat::ErrorFileExists)
        file_ = plat::File::TakeOverLeftLock(name_);
}

TLockFile::~TLockFile() {
    TLockFile::Release();
}

void TLockFile::Release() {
    if (!file_.valid()) return;
    (void)file_.Close();
    if (deleteOnRelease_) (void)plat::RemoveFile(name_);
}

TBusyFlag::TBusyFlag(const TFidoAddress& addr, const std::string& name, const std::string& lowerName,
                     const std::string& root, bool simple)
    : TLockFile(name, simple), addr_(addr), root_(root) {
    if (!Held() || lowerName == name) return;
    // A pair of names that a killed copy of the program left behind is taken over with its first
    // name. Any other failure to link leaves it to a file of its own: a file system without hard
    // links, or a twin that is another file (another program's flag, or one a killed copy made
    // as a file of its own) whose make or takeover tells.
    if (plat::LinkNew(Name(), lowerName) || LockedFile().IsNamedBy(lowerName)) {
        linkedTwin_ = lowerName;
        return;
    }
    uint32_t error = 0;
    twin_ = std::make_unique<TLockFile>(lowerName, simple);
    if (!twin_->Held()) error = plat::LastError();
    if (error == 0) return;
    // The other program holds the node: give the name we took back and report its error.
    TLockFile::Release();
    plat::SetLastError(error);
}

TBusyFlag::~TBusyFlag() {
    TBusyFlag::Release();
}

void TBusyFlag::Release() {
    bool held = Held();
    if (twin_) twin_->Release();
    // Only while it still names our flag: one that another program made since stays.
    if (!linkedTwin_.empty() && LockedFile().IsNamedBy(linkedTwin_)) (void)plat::RemoveFile(linkedTwin_);
    linkedTwin_.clear();
    TLockFile::Release();
    if (!held || DirHoldsFiles) return;
    std::string dir, name, ext;
    SplitPath(Name(), dir, name, ext);
    RemoveEmptyDirs(StripBackslash(dir), root_);
}
