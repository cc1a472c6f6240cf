#pragma once
// Whole-file reads, marks written in place and atomic replacement of stored files (config.bin,
// altcfg.bin, history.bin, mailer.ini, the registry store, ...).
//
// A read opens without blocking and takes only a regular file no larger than the limit, so that
// a FIFO or a huge sparse file in a stored file's place is refused with a clear error instead of
// stalling or exhausting the program. A replacement writes a temporary file ".name.XXXX.tmp" in
// the same directory, holding an flock on it while it is written, then syncs and renames it, so
// a crash or a full disk leaves the old file whole; a read first removes such temporary files
// that no live writer holds (a killed save leaves them behind, each a copy of the secrets).
// ReadWholeFile makes the same checks for any file without that clean-up.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

constexpr int64_t StoredFileSizeLimit = int64_t(64) << 20;

enum class WholeFileStatus { Read, Missing, Failed };

// Missing only when the file does not exist; Failed leaves the cause as the thread's last error
// (ErrorNotRegularFile, ErrorFileTooLarge, or the system's). A file that grows or shrinks while
// it is read is Failed too.
WholeFileStatus ReadWholeFile(const std::string& path, std::string& bytes,
                              int64_t limit = StoredFileSizeLimit);
WholeFileStatus ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                              int64_t limit = StoredFileSizeLimit);
// The same for a file that ReplaceFileAtomically writes, after RemoveStaleTempFiles.
WholeFileStatus ReadStoredFile(const std::string& path, std::string& bytes);
WholeFileStatus ReadStoredFile(const std::string& path, std::vector<uint8_t>& bytes);

// Reads the regular file whole through a descriptor open for writing too and writes the mark
// over each byte whose offset find gives for what was read; since the same descriptor writes,
// the offsets are those of the file that was read even when its name was replaced meanwhile.
// Missing and Failed as for ReadWholeFile; Failed too when a write fails.
WholeFileStatus MarkBytesInPlace(const std::string& path,
                                 const std::function<std::vector<int64_t>(std::string_view)>& find,
                                 char mark);

enum class ReplaceMode {
    KeepMode,  // an existing file keeps its mode; a new one is made 0600
    OwnerOnly, // at most 0600: an existing file keeps a stricter mode (it holds secrets)
};

enum class Durability {
    Synced,     // the new file and its directory are synced before the call returns
    RenamedOnly // no sync: a crash may bring back the file's previous content, never a mix
};

// Replaces the file (the target of a symbolic link, when it is one); on failure the old file is
// untouched, no temporary file is left and error holds the system's text.
[[nodiscard]] bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, ReplaceMode mode,
                                         std::string& error, Durability durability = Durability::Synced);

// Removes the temporary files of ReplaceFileAtomically beside path that no writer holds; the
// number removed.
int RemoveStaleTempFiles(const std::string& path);

} // namespace plat
