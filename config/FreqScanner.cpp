/*
 * Answers file requests by adding found files and alias commands to the request records. Scan
 * splits the requests into plain names and masks, lets the aliases take theirs first and then
 * walks the configured directories for the rest. password_ always belongs to the directory row
 * being walked, and Offer attaches it to each match. plain_ and masks_ hold bare pointers into the
 * caller's collection, which must stay unchanged during a scan.
 */
#include "config/FreqScanner.h"

#include <algorithm>

#include "config/CfgContainer.h"
#include "core/io/xIo.h"
#include "core/text/xText.h"
#include "core/base/xBase.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"

namespace {

// Reads a list that runs parallel to another one. A row past the end of a shorter list counts as
// empty text, and the static string keeps the returned reference valid.
const std::string& Row(const TStringColl& list, int64_t index) {
    static const std::string none;
    return index < list.Count() ? list.StringAt(index) : none;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// This also covers "." and "..", which keeps a recursive search from following them.
bool IsHidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// A name that the search found through a symbolic link counts only when its target lies inside
// root, the resolved directory of the search.
bool StaysInside(const plat::DirEntry& entry, const std::string& path, const std::string& root) {
    if (!entry.IsSymlink) return true;
    // A link whose target cannot be resolved is refused, and an empty root refuses every link.
    auto resolved = plat::RealPath(path);
    return resolved && !root.empty() && plat::IsPathWithin(*resolved, root);
}

// An empty dir stands for the current directory; an empty result means that the path could not be
// resolved.
std::string ResolvedRoot(const std::string& dir) {
    return plat::RealPath(dir.empty() ? "." : dir).value_or("");
}

bool HasTildeSection(std::string_view mask) {
    return EncodeTildeSections(mask).find(TildeSectionMark) != std::string::npos;
}

// A mask with a tilde section is left to MatchWildcardEx alone. Others are tried as Windows masks
// with '%' read as '?', and a mask that has a '%' must then match in its original form too:
// "file%.zip" is first tried as "file?.zip".
bool AliasMaskMatches(const std::string& name, const std::string& mask) {
    if (HasTildeSection(mask)) return MatchWildcardEx(name, mask, true);
    std::string osMask = mask;
    std::replace(osMask.begin(), osMask.end(), '%', '?');
    if (!plat::MatchesWindowsMask(name, osMask)) return false;
    return mask.find('%') == std::string::npos || MatchWildcardEx(name, mask, true);
}

// Keeps the entries from first on that share the latest time, so with times 5, 9 and 9 both nines
// stay. Entries before first came from earlier tokens and are not touched.
void KeepNewest(TColl& files, int64_t first) {
    uint32_t newest = 0;
    for (int64_t i = first; i < files.Count(); ++i) newest = std::max(newest, files.At<TReqFile>(i)->Time);
    // Runs backwards, so that removing an entry does not shift those still to be checked.
    for (int64_t i = files.Count() - 1; i >= first; --i)
        if (files.At<TReqFile>(i)->Time < newest) files.FreeAt(i);
}

} // namespace

TFreqScanner::TFreqScanner(std::unique_ptr<TFreqData> data) : data_(std::move(data)) {}

void TFreqScanner::Scan(TColl& requests) {
    for (int64_t i = 0; i < requests.Count(); ++i) {
        auto* request = requests.At<TReqRec>(i);
        if (request->Kind == TReqKind::Unrecognised) continue;
        (HasWildcards(request->Name) ? masks_ : plain_).push_back(request);
    }
    if ((plain_.empty() && masks_.empty()) || !data_) return;
    ResolveAliases(plain_);
    ResolveAliases(masks_);
    // Masks are dropped only after the aliases had their turn, so a request that equals an alias
    // is answered even when it contains wildcards and FreqMasks is off.
    if (!(data_->Flags & FreqMasks)) masks_.clear();
    if (plain_.empty() && masks_.empty()) return;
    const TStringColl& dirs = data_->List(TFreqList::Dirs);
    for (int64_t i = 0; i < dirs.Count(); ++i) {
        password_ = Row(data_->List(TFreqList::DirPasswords), i);
        std::string dir = ForwardSlashes(dirs.StringAt(i));
        SearchDirectory(dir, ResolvedRoot(dir));
    }
}

void TFreqScanner::ResolveAliases(std::vector<TReqRec*>& requests) {
    const TStringColl& names = data_->List(TFreqList::Aliases);
    for (int64_t i = 0; i < names.Count(); ++i) {
        const std::string alias = UpperCase(names.StringAt(i));
        const std::string& paths = Row(data_->List(TFreqList::AliasPaths), i);
        const std::string& password = Row(data_->List(TFreqList::AliasPasswords), i);
        // An answered request leaves the list even if its alias produced no file, so neither a
        // later alias of the same name nor the directory search adds to it.
        std::erase_if(requests, [&](TReqRec* request) {
            if (UpperCase(request->Name) != alias) return false;
            AnswerByAlias(*request, paths, password);
            return true;
        });
    }
}

// Splits paths at blanks into file tokens, until a token starts with '='; everything behind that
// sign, blanks included, is one command. "a.zip >b*.zip =run x y" gives two file tokens and the
// command "run x y". The command's password is compared here, while a file's password goes into
// the request along with the file.
void TFreqScanner::AnswerByAlias(TReqRec& request, const std::string& paths, const std::string& password) {
    size_t pos = 0;
    while (pos < paths.size()) {
        if (IsBlank(paths[pos])) {
            ++pos;
            continue;
        }
        if (paths[pos] == '=') {
            if (password.empty() || password == request.Password) request.AddAlias(paths.substr(pos + 1));
            return;
        }
        size_t end = pos;
        while (end < paths.size() && !IsBlank(paths[end])) ++end;
        AddAliasFiles(request, paths.substr(pos, end - pos), password);
        pos = end;
    }
}

// The token must not be empty, which the caller ensures by starting it at a non-blank character. A
// leading '>' asks for the newest matches only.
void TFreqScanner::AddAliasFiles(TReqRec& request, std::string token, const std::string& password) {
    const bool newestOnly = token.front() == '>';
    if (newestOnly) token.erase(0, 1);
    std::string dir, name, ext;
    SplitPath(ForwardSlashes(token), dir, name, ext);
    const std::string mask = name + ext;
    // Marks where this token's files begin, for KeepNewest below.
    const int64_t first = CollCount(request.Files.get());
    const std::string root = ResolvedRoot(dir);
    plat::DirSearch search;
    if (!search.Open(dir.empty() ? "." : dir)) {
        SetSysErrorMsg(token);
        return;
    }
    bool found = false;
    plat::DirEntry entry;
    while (search.Next(entry)) {
        if (entry.IsDirectory || IsHidden(entry.Name) || !AliasMaskMatches(entry.Name, mask)) continue;
        const std::string path = dir + entry.Name;
        if (!StaysInside(entry, path, root)) continue;
        found = true;
        request.Add(password, FileAttrOf(entry.Name, false, entry.ReadOnly), entry.Size,
                    static_cast<uint32_t>(entry.WriteTime), path);
    }
    if (!found) {
        // The directory opened but nothing matched, so there is no system error to report until
        // one is set here.
        plat::SetLastError(plat::ErrorFileNotFound);
        SetSysErrorMsg(token);
    }
    if (newestOnly && request.Files) KeepNewest(*request.Files, first);
}

// root stays the resolved top directory through the whole recursion, so a linked file in a
// subdirectory may point anywhere inside that tree.
void TFreqScanner::SearchDirectory(const std::string& dir, const std::string& root) {
    plat::DirSearch search;
    if (root.empty() || !search.Open(dir)) return;
    plat::DirEntry entry;
    while (search.Next(entry)) {
        if (IsHidden(entry.Name)) continue;
        const std::string path = MakeFullPath(dir, entry.Name);
        if (entry.IsDirectory) {
            // Entering linked directories could lead back up the tree and never end.
            if ((data_->Flags & FreqRecursive) && !entry.IsSymlink) SearchDirectory(path, root);
            continue;
        }
        if (!StaysInside(entry, path, root)) continue;
        Offer(path, entry.Name, FileAttrOf(entry.Name, false, entry.ReadOnly), entry.Size,
              static_cast<uint32_t>(entry.WriteTime));
    }
}

// A request stays listed after a match, so files of the same name in several directories are all
// added, and one file can answer several requests.
void TFreqScanner::Offer(const std::string& path, const std::string& name, int32_t attr, int64_t size,
                         uint32_t time) {
    const std::string upper = UpperCase(name);
    for (TReqRec* request : plain_)
        if (UpperCase(request->Name) == upper) request->Add(password_, attr, size, time, path);
    for (TReqRec* request : masks_)
        if (MatchWildcardEx(name, request->Name, true)) request->Add(password_, attr, size, time, path);
}

void ScanFileRequests(TColl& requests) {
    std::unique_ptr<TFreqData> data;
    {
        // The lock covers just the copying, so the disk search does not hold up other users of the
        // configuration. Without settings, data stays null and Scan adds nothing.
        TCfgLock lock;
        if (CfgExists() && Cfg().FreqData) {
            std::unique_ptr<TColl> copy = Cfg().FreqData->CopyColl();
            data.reset(static_cast<TFreqData*>(copy.release()));
        }
    }
    TFreqScanner(std::move(data)).Scan(requests);
}
