#pragma once
// Moving a file into place without replacing one by accident. Within a file system a move is a
// rename; across file systems it is a copy to a temporary file beside the target, synced and
// renamed, so the target name only ever shows a whole file.

#include <string>

namespace plat {

// Fails with ErrorAlreadyExists when to exists. renameat2(RENAME_NOREPLACE), else link and
// unlink where the file system lacks it; across file systems MoveByCopy.
[[nodiscard]] bool MoveNoReplace(const std::string& from, const std::string& to);
// Replaces an existing to in one step (rename); across file systems MoveByCopy.
[[nodiscard]] bool MoveReplace(const std::string& from, const std::string& to);
// The cross-file-system move: from is copied to a hidden temporary file in to's directory with
// its mode and times, synced, renamed to to (replacing it only when replace is set), the
// directory synced, and only then from is removed. A failure leaves from whole and no
// temporary file behind. A source that cannot be removed afterwards is left where it was: the
// file has reached its place.
[[nodiscard]] bool MoveByCopy(const std::string& from, const std::string& to, bool replace);

// Gives the file named from a second name, to, made only when nothing has that name; false with
// the last error set when something has it, or where the file system has no hard links.
[[nodiscard]] bool LinkNew(const std::string& from, const std::string& to);

// Removes a file (not a directory); the last error set on failure.
bool RemoveFile(const std::string& path);

// Something of that name exists (a dangling symbolic link counts).
bool NameExists(const std::string& path);

} // namespace plat
