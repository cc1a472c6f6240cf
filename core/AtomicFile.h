#pragma once
// Whole-file reads and atomic replacement of stored files: the new contents go to a temporary
// file in the same directory, which is synced and renamed over the old one, so a crash or a
// full disk leaves the old file whole.

#include <string>
#include <string_view>

enum class TFileReadStatus { Read, Missing, Failed };

struct TFileContents {
    TFileReadStatus Status = TFileReadStatus::Missing;
    std::string Bytes;
    std::string Error; // the system's text when Failed
};

TFileContents ReadWholeFile(const std::string& path);

enum class TReplaceMode {
    KeepMode,  // an existing file keeps its mode; a new one is made 0600
    OwnerOnly, // the file is made 0600 whatever it was (it holds secrets)
};

// Replaces the file (the target of a symbolic link, when it is one); on failure the old file
// is untouched, no temporary file is left and error holds the system's text.
[[nodiscard]] bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, TReplaceMode mode,
                                         std::string& error);
