/*
 * Resolves each configured entry to one existing file by listing its directory with a broad mask,
 * filtering the names with the exact pattern and keeping the latest time.
 */
#include "config/nodelist/NdlInputFiles.h"

#include <algorithm>

#include "core/io/xIo.h"
#include "core/text/xText.h"

std::optional<std::string> NewestNodelistFile(std::string_view entry) {
    const size_t sep = entry.find_last_of("/\\");
    const std::string dir =
        sep == std::string_view::npos ? std::string() : std::string(entry.substr(0, sep + 1));
    const std::string name(sep == std::string_view::npos ? entry : entry.substr(sep + 1));
    if (name.empty()) return std::nullopt;
    const std::string encoded = EncodeTildeSections(name);
    std::string searchMask = "*.*";
    if (encoded.find(TildeSectionMark) == std::string::npos) {
        searchMask = name;
        std::replace(searchMask.begin(), searchMask.end(), '%', '?');
    }
    std::optional<std::string> best;
    uint32_t bestTime = 0;
    TFindRec rec;
    for (bool found = FindFirstRec(dir + searchMask, FileAttrAnyFile, rec); found; found = FindNextRec(rec)) {
        if ((rec.Attr & FileAttrDirectory) != 0 || !MatchWildcardEx(rec.Name, name, true)) continue;
        // Testing best first lets a match with time 0 be taken when nothing was found before.
        if (best && rec.Time <= bestTime) continue;
        best = dir + rec.Name;
        bestTime = rec.Time;
    }
    FindCloseRec(rec);
    return best;
}

std::vector<std::string> ChooseNodelistFiles(const std::vector<std::string>& entries) {
    std::vector<std::string> files;
    for (const std::string& entry : entries)
        if (auto file = NewestNodelistFile(entry)) files.push_back(*file);
    return files;
}
