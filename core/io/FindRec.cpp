/*
 * Walks one directory through plat::DirSearch and copies the next entry that passes the mask and
 * attribute filter into the caller's TFindRec. FindFirstRecEx stores the search and the filter in
 * the record and FindNextRec continues from there, so the same record must be passed until
 * FindCloseRec. A first search that finds nothing closes itself.
 */
#include "core/io/FindRec.h"

#include "core/io/Files.h"
#include "platform/Errors.h"

namespace {

constexpr int32_t SpecialAttrs = FileAttrHidden | FileAttrSysFile | FileAttrDirectory;

// Only the hidden, system and directory bits can reject by attribute: a directory (0x10) with
// WantedAttrs 0 leaves 0x10 and fails, even when DirectoriesOnly is set.
bool Wanted(const TFindRec& rec, const plat::DirEntry& e, int32_t attr) {
    if (rec.DirectoriesOnly && !e.IsDirectory) return false;
    if (!plat::MatchesWindowsMask(e.Name, rec.Mask)) return false;
    return (attr & SpecialAttrs & ~rec.WantedAttrs) == 0;
}

} // namespace

bool FindNextRec(TFindRec& rec) {
    if (!rec.Search) {
        plat::SetLastError(plat::ErrorNoMoreFiles);
        return false;
    }
    plat::DirEntry e;
    while (rec.Search->Next(e)) {
        int32_t attr = FileAttrOf(e.Name, e.IsDirectory, e.ReadOnly);
        if (!Wanted(rec, e, attr)) continue;
        rec.Attr = attr;
        rec.Size = e.Size;
        rec.Time = e.WriteTime < 0 || e.WriteTime > 0x7FFFFFFF ? 0 : uint32_t(e.WriteTime);
        rec.Name = e.Name.substr(0, 260);
        return true;
    }
    return false;
}

bool FindFirstRecEx(std::string_view mask, int32_t attrs, int op, TFindRec& rec) {
    FindCloseRec(rec);
    size_t sep = mask.find_last_of("/\\");
    std::string dir = sep == std::string_view::npos ? "." : std::string(mask.substr(0, sep == 0 ? 1 : sep));
    rec.Mask = std::string(sep == std::string_view::npos ? mask : mask.substr(sep + 1));
    rec.WantedAttrs = attrs;
    rec.DirectoriesOnly = op == 1;
    rec.Search = std::make_unique<plat::DirSearch>();
    if (!rec.Search->Open(dir)) {
        rec.Search.reset();
        return false;
    }
    if (FindNextRec(rec)) return true;
    if (plat::LastError() == plat::ErrorNoMoreFiles) plat::SetLastError(plat::ErrorFileNotFound);
    FindCloseRec(rec);
    return false;
}

bool FindFirstRec(std::string_view mask, int32_t attrs, TFindRec& rec) {
    return FindFirstRecEx(mask, attrs, 0, rec);
}

void FindCloseRec(TFindRec& rec) {
    rec.Search.reset();
}
