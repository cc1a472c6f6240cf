#pragma once
// The lines of a received file request (.REQ) as request records: a name or mask, an optional
// "!password" and an optional "+time" (newer than) or "-time" (not newer than).

#include <cstdint>
#include <memory>
#include <string>

#include "core/coll/xColl.h"

enum class TReqKind : uint8_t {
    Unrecognised = 0, // the name is the whole line
    Plain = 2,
    Newer = 3,    // files newer than Time
    NotNewer = 4, // files not newer than Time
};

// Longer lines are skipped; longer names are not recognised.
constexpr size_t MaxReqLineLength = 520;
constexpr size_t MaxReqNameLength = 260;

class TReqFile : public TObject {
public:
    int32_t Attr = 0;
    int64_t Size = 0;
    uint32_t Time = 0; // Unix seconds
    std::string Path;
};

class TReqRec : public TObject {
public:
    TReqKind Kind = TReqKind::Unrecognised;
    std::string Name;
    std::string Password;
    int32_t Time = 0;
    // The files that answer the request (TReqFile), nil when none.
    std::unique_ptr<TColl> Files;
    // The commands of the aliases that answer it, nil when none.
    std::unique_ptr<TStringColl> Aliases;

    TReqFile* File(int64_t index) const { return Files->At<TReqFile>(index); }
    // Adds the file when the password given for its place (empty: none) is the request's and
    // its time suits the kind.
    void Add(const std::string& placePassword, int32_t attr, int64_t size, uint32_t time,
             const std::string& path);
    void AddAlias(const std::string& command);
};

// A TColl of TReqRec, nil when no line gave one.
std::unique_ptr<TColl> ParseReqLines(const TStringColl& lines);
