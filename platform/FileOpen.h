#pragma once
// Opening files by what the caller means (access, creation rule, hints) rather than by open(2)
// flags. Every descriptor is close-on-exec. Sharing modes do not exist here. A file opened
// delete-on-close is unlinked when its owner closes it, and holds an flock while open so that a
// copy left behind by a killed process can be told from one in use. The opener, OpenFile, and
// the owning file it gives are in platform/File.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Handles.h"

namespace plat {

enum class FileAccess { None, Read, Write, ReadWrite };
enum class FileCreation { OpenExisting, OpenAlways, CreateNew, CreateAlways, TruncateExisting };

struct FileOpenRequest {
    FileAccess Access = FileAccess::Read;
    FileCreation Creation = FileCreation::OpenExisting;
    bool DeleteOnClose = false;
    bool WriteThrough = false;
    bool RandomAccess = false;
    bool SequentialScan = false;
    // Mode bits of a file that the open creates (the umask applies).
    unsigned Permissions = 0666;
    bool Append = false;
    // The last component must not be a symbolic link.
    bool NoFollow = false;
    // The open itself does not wait: a FIFO or a device under the name cannot stall the caller.
    bool NonBlocking = false;
};

// Names refused as Windows refuses them: empty, ".", "..", characters 0-31 and <>:"|?* , and
// either slash; and DEL, a control character too. This is also the one rule for the names of
// received files: a name a remote gives that fails it is refused, never mended.
bool IsValidFileName(std::string_view name);

struct FileStatus {
    bool IsDirectory = false;
    bool IsRegular = false;
    bool ReadOnly = false;
    int64_t Size = 0;
    int64_t WriteTime = 0; // Unix seconds
};
bool StatPath(const std::string& path, FileStatus& status);
// Anything under the name, a link followed.
bool PathExists(const std::string& path);
// A regular file under the name, a link followed.
bool RegularFileExists(const std::string& path);
bool StatHandle(Handle h, FileStatus& status);
// Sets the last-write time, leaving the access time.
bool SetFileWriteTime(Handle h, int64_t unixSeconds);

} // namespace plat
