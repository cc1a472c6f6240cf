/*
 * Translates the program's mode bits into requests for the platform layer and fills TFileInfo from
 * file status. FileOpenRequestOfMode is the one place where the bits get their meaning, and the
 * routines here that open a file go through it. Failures come back as an empty file, false or -1.
 */
#include "core/io/Files.h"

#include "platform/FileOpen.h"

namespace {

// The creation rule of a write by the two create bits. Since those bits imply write, every
// combination has a meaning and no mode is invalid.
plat::FileCreation CreationOfWrite(bool createNew, bool create) {
    if (createNew && create) return plat::FileCreation::TruncateExisting;
    if (createNew) return plat::FileCreation::CreateNew;
    if (create) return plat::FileCreation::CreateAlways;
    return plat::FileCreation::OpenAlways;
}

} // namespace

plat::FileOpenRequest FileOpenRequestOfMode(uint16_t mode) {
    plat::FileOpenRequest r;
    // A marker is about the file's existence, not its content: it is opened without access, must
    // not exist yet and goes away on closing. The read, write and create bits are ignored.
    if (mode & FmMarker) {
        r.Access = plat::FileAccess::None;
        r.Creation = plat::FileCreation::CreateNew;
        r.DeleteOnClose = true;
    } else {
        bool read = mode & FmRead;
        // The create bits count as write, so FmCreate alone gives write access.
        bool write = (mode & (FmWrite | FmCreateNew | FmCreate)) != 0;
        r.Access = read && write ? plat::FileAccess::ReadWrite
                   : write       ? plat::FileAccess::Write
                   : read        ? plat::FileAccess::Read
                                 : plat::FileAccess::None;
        // FmExisting overrides the create bits, and an open without write never creates. FmWrite
        // with FmExisting gives OpenExisting, while FmWrite alone gives OpenAlways.
        if (mode & FmExisting || !write)
            r.Creation = plat::FileCreation::OpenExisting;
        else
            r.Creation = CreationOfWrite(mode & FmCreateNew, mode & FmCreate);
    }
    r.RandomAccess = mode & FmRandomAccess;
    r.SequentialScan = mode & FmSequentialScan;
    // Keeps the true set for a marker, which a plain assignment of the bit would lose.
    r.DeleteOnClose = r.DeleteOnClose || (mode & FmDeleteOnClose);
    r.WriteThrough = mode & FmWriteThrough;
    return r;
}

namespace {

void FillInfo(const plat::FileStatus& st, TFileInfo& info) {
    info.Size = st.Size;
    // Times outside 0 to 0x7FFFFFFF become 0, so -1 and 2147483648 both read as no time.
    info.Time = st.WriteTime < 0 || st.WriteTime > 0x7FFFFFFF ? 0 : uint32_t(st.WriteTime);
}

} // namespace

plat::File OpenFileByMode(std::string_view name, uint16_t mode) {
    // There are no sharing violations here, so there is nothing to retry.
    return plat::OpenFile(std::string(name), FileOpenRequestOfMode(mode));
}

bool CloseFileHandle(plat::File& file) {
    // An explicit close reports its result, which a destructor could not.
    return file.Close();
}

// An empty file gives 0, so -1 is left for a file that cannot be opened or queried.
int64_t FileSizeByName(std::string_view name) {
    plat::File file = OpenFileByMode(name, FmRead);
    if (!file) return -1;
    plat::FileStatus st;
    return plat::StatHandle(file.get(), st) ? st.Size : -1;
}

int32_t FileAttrOf(std::string_view name, bool isDirectory, bool readOnly) {
    int32_t attr = isDirectory ? FileAttrDirectory : FileAttrArchive;
    if (readOnly) attr |= FileAttrReadOnly;
    size_t slash = name.find_last_of('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // Hidden follows from a leading dot in the last part: "/a/.b" is hidden, but "." and ".." are
    // not. A name ending in "/" has an empty last part, so its first character must not be read.
    if (!last.empty() && last[0] == '.' && last != "." && last != "..") attr |= FileAttrHidden;
    return attr;
}

bool GetFileInfo(std::string_view name, TFileInfo& info, [[maybe_unused]] bool needAttr) {
    plat::FileStatus st;
    // On failure info keeps its old contents.
    if (!plat::StatPath(std::string(name), st)) return false;
    FillInfo(st, info);
    info.Attr = FileAttrOf(name, st.IsDirectory, st.ReadOnly);
    return true;
}

bool GetFileInfoByHandle(plat::Handle h, TFileInfo& info) {
    plat::FileStatus st;
    if (h < 0 || !plat::StatHandle(h, st)) return false;
    FillInfo(st, info);
    // The attributes depend partly on the name, which a handle does not supply, so -1 marks them
    // as unknown.
    info.Attr = -1;
    return true;
}

bool SetFileTimeUnix(plat::Handle h, uint32_t t) {
    return plat::SetFileWriteTime(h, t);
}

bool SetFileUnixTime(std::string_view name, uint32_t t) {
    // FmExisting keeps a missing file from being created just to set its time; the result is then
    // false.
    plat::File file = OpenFileByMode(name, FmWrite | FmExisting);
    return file && SetFileTimeUnix(file.get(), t);
}
