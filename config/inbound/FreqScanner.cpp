/*
 * Finds the files that answer a remote's file requests and adds them to the request records. Scan
 * sorts the requests into plain names and masks, lets the aliases answer first, and offers every
 * file found in the configured directories to those left over. Limits on lines, masks and time
 * bound the work, and a breach is logged. The search runs on a copy of the configuration's data,
 * so the configuration lock is not held meanwhile.
 */
#include "config/inbound/FreqScanner.h"

#include <algorithm>

#include "config/records/CfgContainer.h"
#include "core/base/xBase.h"
#include "core/io/xIo.h"
#include "core/text/Pcre.h"
#include "core/text/xText.h"
#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"

namespace {

// The lists run in parallel by index; a row lacking in a shorter one reads as empty. The static
// string keeps the returned reference valid.
const std::string& Row(const TStringColl& list, int64_t index) {
    static const std::string none;
    return index < list.Count() ? list.StringAt(index) : none;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsHidden(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

// A name that the search found through a symbolic link counts only when its target lies inside
// root, the resolved directory of the search.
bool StaysInside(const plat::DirEntry& entry, const std::string& path, const std::string& root) {
    if (!entry.IsSymlink) return true;
    auto resolved = plat::RealPath(path);
    // Without a resolved root no link counts, since nothing can then be shown to lie inside it.
    return resolved && !root.empty() && plat::IsPathWithin(*resolved, root);
}

std::string ResolvedRoot(const std::string& dir) {
    return plat::RealPath(dir.empty() ? "." : dir).value_or("");
}

bool HasTildeSection(std::string_view mask) {
    return EncodeTildeSections(mask).find(TildeSectionMark) != std::string::npos;
}

// A mask with a tilde section goes to MatchWildcardEx alone. In others "%" is first loosened to
// "?" for the Windows-style match, and a name that passes must then also satisfy the mask as
// written.
bool AliasMaskMatches(const std::string& name, const std::string& mask) {
    if (HasTildeSection(mask)) return MatchWildcardEx(name, mask, true);
    std::string osMask = mask;
    std::replace(osMask.begin(), osMask.end(), '%', '?');
    if (!plat::MatchesWindowsMask(name, osMask)) return false;
    return mask.find('%') == std::string::npos || MatchWildcardEx(name, mask, true);
}

// Looks only at the files from index first on, and files that share the newest time all stay:
// times 5, 9, 9 leave both 9s. Deletion runs from the end so that the indexes still to visit do
// not shift.
void KeepNewest(TColl& files, int64_t first) {
    uint32_t newest = 0;
    for (int64_t i = first; i < files.Count(); ++i) newest = std::max(newest, files.At<TReqFile>(i)->Time);
    for (int64_t i = files.Count() - 1; i >= first; --i)
        if (files.At<TReqFile>(i)->Time < newest) files.FreeAt(i);
}

} // namespace

TFreqScanner::TFreqScanner(std::unique_ptr<TFreqData> data, TFreqLimits limits)
    : data_(std::move(data)), limits_(std::move(limits)) {
    // A caller may set its own clock; the default is steady, so a change of the system time does
    // not move the deadline.
    if (!limits_.Now) limits_.Now = [] { return std::chrono::steady_clock::now(); };
}

TFreqScanner::~TFreqScanner() = default;

// A scanner serves one Scan: plain_ and masks_ are filled without being emptied first, and timeUp_
// once set stays set. The records remain owned by requests; only pointers to them are kept here.
void TFreqScanner::Scan(TColl& requests) {
    if (limits_.TimeLimit.count() > 0) deadline_ = limits_.Now() + limits_.TimeLimit;
    std::vector<TReqRec*> masks;
    size_t taken = 0, refused = 0;
    const TReqRec* firstRefused = nullptr;
    for (int64_t i = 0; i < requests.Count(); ++i) {
        auto* request = requests.At<TReqRec>(i);
        if (request->Kind == TReqKind::Unrecognised) continue;
        // Only recognised lines count. With MaxLines 2 and five of them, two are taken and three
        // refused, and the log names the third.
        if (taken == limits_.MaxLines) {
            if (!firstRefused) firstRefused = request;
            ++refused;
            continue;
        }
        ++taken;
        (HasWildcards(request->Name) ? masks : plain_).push_back(request);
    }
    if (firstRefused)
        Note(Format("File request: %d line(s) after the first %d refused, from \"%s\"",
                    static_cast<int64_t>(refused), static_cast<int64_t>(limits_.MaxLines),
                    firstRefused->Name));
    if ((plain_.empty() && masks.empty()) || !data_) return;
    // Aliases come before the FreqMasks test and the mask limit, so a request with wildcards that
    // equals an alias is answered even where masks are not allowed, and takes up no place among
    // them.
    ResolveAliases(plain_);
    ResolveAliases(masks);
    if (!(data_->Flags & FreqMasks)) masks.clear();
    PrepareMasks(masks);
    if (plain_.empty() && masks_.empty()) return;
    const TStringColl& dirs = data_->List(TFreqList::Dirs);
    for (int64_t i = 0; i < dirs.Count() && !TimeIsUp(); ++i) {
        // Offer reads password_ for each file found, so it must be set before the directory is
        // searched.
        password_ = Row(data_->List(TFreqList::DirPasswords), i);
        std::string dir = ForwardSlashes(dirs.StringAt(i));
        SearchDirectory(dir, ResolvedRoot(dir));
    }
}

void TFreqScanner::PrepareMasks(std::vector<TReqRec*>& masks) {
    if (masks.size() > limits_.MaxMasks) {
        Note(Format("File request: %d mask(s) after the first %d refused, from \"%s\"",
                    static_cast<int64_t>(masks.size() - limits_.MaxMasks),
                    static_cast<int64_t>(limits_.MaxMasks), masks[limits_.MaxMasks]->Name));
        masks.resize(limits_.MaxMasks);
    }
    for (TReqRec* request : masks) {
        // The reference holds only until the next emplace_back, so it is not kept beyond this
        // round.
        TMaskRequest& mask = masks_.emplace_back(TMaskRequest{request, nullptr});
        if (!HasTildeSection(request->Name)) continue;
        // Compiled once for the whole search, under the tighter limits of a caller's pattern.
        mask.Expression = std::make_unique<TPcre>();
        mask.Expression->HoldCompile = false;
        mask.Expression->SetLimits(ReqMatchLimit, ReqDepthLimit);
        // Anchored at both ends, so that the mask must cover the whole name, in any case of
        // letters.
        mask.Expression->SetPattern("(?i)^" + WildcardPattern(request->Name, true) + "$");
        if (!mask.Expression->Compiled()) {
            mask.Refused = true;
            Note(Format("File request mask \"%s\" refused: %s", request->Name, mask.Expression->ErrorText()));
        }
    }
}

bool TFreqScanner::MaskMatches(TMaskRequest& mask, const std::string& name) {
    if (mask.Refused) return false;
    if (!mask.Expression) return MatchWildcardEx(name, mask.Request->Name, true);
    TPcre& re = *mask.Expression;
    // An empty match does not count as an answer.
    if (re.Exec(name) > 0) return re.MatchLen(0) > 0;
    if (re.GaveUp()) {
        // Whatever gave up on one name would cost as much on the next.
        mask.Refused = true;
        Note(Format("File request mask \"%s\" refused: its expression gave up on \"%s\" (code %d)",
                    mask.Request->Name, name, re.MatchCount()));
    }
    return false;
}

bool TFreqScanner::TimeIsUp() {
    // The flag makes the answer final and the note appear once, though every search loop asks
    // again.
    if (timeUp_) return true;
    if (limits_.TimeLimit.count() <= 0 || limits_.Now() < deadline_) return false;
    timeUp_ = true;
    Note(Format("File request search stopped: its time limit of %d ms has passed",
                static_cast<int64_t>(limits_.TimeLimit.count())));
    return true;
}

void TFreqScanner::Note(const std::string& text) const {
    LogRuleNote(limits_.Log, text);
}

void TFreqScanner::ResolveAliases(std::vector<TReqRec*>& requests) {
    const TStringColl& names = data_->List(TFreqList::Aliases);
    for (int64_t i = 0; i < names.Count() && !TimeIsUp(); ++i) {
        const std::string alias = UpperCase(names.StringAt(i));
        const std::string& paths = Row(data_->List(TFreqList::AliasPaths), i);
        const std::string& password = Row(data_->List(TFreqList::AliasPasswords), i);
        // The first alias of that name settles the request. It leaves the list even when the
        // password was wrong or no file was found, so the directory search does not offer it other
        // files.
        std::erase_if(requests, [&](TReqRec* request) {
            if (UpperCase(request->Name) != alias) return false;
            AnswerByAlias(*request, paths, password);
            return true;
        });
    }
}

// Paths are separated by blanks; a "=" at the start of a word takes all the rest, blanks included,
// as one alias text. "a.zip =b c" adds the files of a.zip and then the alias "b c", while in "x=y"
// the sign is part of the path.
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

void TFreqScanner::AddAliasFiles(TReqRec& request, std::string token, const std::string& password) {
    // The token is never empty, as the caller cuts it from a non-blank character on. A leading ">"
    // asks for the newest files only.
    const bool newestOnly = token.front() == '>';
    if (newestOnly) token.erase(0, 1);
    std::string dir, name, ext;
    SplitPath(ForwardSlashes(token), dir, name, ext);
    const std::string mask = name + ext;
    // Remembers where this token's files begin, so that KeepNewest leaves those of earlier tokens
    // alone.
    const int64_t first = CollCount(request.Files.get());
    const std::string root = ResolvedRoot(dir);
    plat::DirSearch search;
    if (!search.Open(dir.empty() ? "." : dir)) {
        SetSysErrorMsg(token);
        return;
    }
    bool found = false;
    plat::DirEntry entry;
    while (!TimeIsUp() && search.Next(entry)) {
        if (entry.IsDirectory || IsHidden(entry.Name) || !AliasMaskMatches(entry.Name, mask)) continue;
        const std::string path = dir + entry.Name;
        if (!StaysInside(entry, path, root)) continue;
        found = true;
        request.Add(password, FileAttrOf(entry.Name, false, entry.ReadOnly), entry.Size,
                    static_cast<uint32_t>(entry.WriteTime), path);
    }
    if (!found) {
        // The search itself did not fail, so the error code is set by hand for the message that
        // follows.
        plat::SetLastError(plat::ErrorFileNotFound);
        SetSysErrorMsg(token);
    }
    if (newestOnly && request.Files) KeepNewest(*request.Files, first);
}

void TFreqScanner::SearchDirectory(const std::string& dir, const std::string& root) {
    plat::DirSearch search;
    if (root.empty() || !search.Open(dir)) return;
    plat::DirEntry entry;
    while (!TimeIsUp() && search.Next(entry)) {
        if (IsHidden(entry.Name)) continue;
        const std::string path = MakeFullPath(dir, entry.Name);
        if (entry.IsDirectory) {
            // Linked directories are not entered, so a link cannot lead the recursion in a circle.
            // root stays that of the configured directory at every depth, so a file link may point
            // anywhere within it.
            if ((data_->Flags & FreqRecursive) && !entry.IsSymlink) SearchDirectory(path, root);
            continue;
        }
        if (!StaysInside(entry, path, root)) continue;
        Offer(path, entry.Name, FileAttrOf(entry.Name, false, entry.ReadOnly), entry.Size,
              static_cast<uint32_t>(entry.WriteTime));
    }
}

// One file may answer several requests, plain and mask alike; each of them receives it.
void TFreqScanner::Offer(const std::string& path, const std::string& name, int32_t attr, int64_t size,
                         uint32_t time) {
    const std::string upper = UpperCase(name);
    for (TReqRec* request : plain_)
        if (UpperCase(request->Name) == upper) request->Add(password_, attr, size, time, path);
    for (TMaskRequest& mask : masks_)
        if (MaskMatches(mask, name)) mask.Request->Add(password_, attr, size, time, path);
}

void ScanFileRequests(TColl& requests, TFreqLimits limits) {
    std::unique_ptr<TFreqData> data;
    {
        TCfgLock lock;
        if (CfgExists() && Cfg().FreqData) {
            std::unique_ptr<TColl> copy = Cfg().FreqData->CopyColl();
            // Ownership passes from copy to data. The cast relies on CopyColl giving a collection
            // of the same type as its source.
            data.reset(static_cast<TFreqData*>(copy.release()));
        }
    }
    // Without file request data the scan still logs the lines over the limit, then ends before any
    // search.
    TFreqScanner(std::move(data), std::move(limits)).Scan(requests);
}
