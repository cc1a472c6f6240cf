/*
 * Reports changes in a directory or a whole tree through inotify. Kernel watches cover one
 * directory each, so AddTree sets one on every directory it can reach, and watched_ maps each
 * watch to its path. ReadChanges empties the event queue, checks events against the filter with
 * EventMatches and keeps the map current through AddTree and DropTree. Open must have succeeded
 * first; after Close, ReadChanges fails.
 */
#include "platform/DirectoryWatch.h"

#include <sys/inotify.h>

#include <cerrno>
#include <vector>

#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"

namespace plat {

namespace {

constexpr uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// A subtree watch needs these on every directory to follow directories that come and go,
// whatever the filter asks for.
constexpr uint32_t TreeEvents = IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO;

// The result can be wider than the filter: size and last write both need IN_MODIFY, and a subtree
// adds TreeEvents. That is why EventMatches tests the events against the filter again.
uint32_t KernelMask(uint32_t filter, bool subtree) {
    uint32_t mask = IN_ONLYDIR | IN_EXCL_UNLINK;
    if (filter & (NotifyFileName | NotifyDirName)) mask |= NameEvents;
    if (filter & NotifyCreation) mask |= IN_CREATE;
    if (filter & (NotifyAttributes | NotifySecurity)) mask |= IN_ATTRIB;
    if (filter & NotifySize) mask |= IN_MODIFY;
    if (filter & NotifyLastWrite) mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (filter & NotifyLastAccess) mask |= IN_ACCESS;
    if (subtree) mask |= TreeEvents;
    return mask;
}

std::string ChildPath(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

} // namespace

bool DirectoryWatch::Open(const std::string& dir, bool subtree, uint32_t filter) {
    Close();
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) return FailWithErrno();
    fd_ = std::move(fd);
    root_ = dir;
    subtree_ = subtree;
    filter_ = filter;
    kernelMask_ = KernelMask(filter, subtree);
    int wd = inotify_add_watch(fd_.get(), dir.c_str(), kernelMask_);
    if (wd < 0) {
        FailWithErrno();
        // Kept across Close so that the caller learns why the watch failed.
        uint32_t code = LastError();
        Close();
        SetLastError(code);
        return false;
    }
    rootWatch_ = wd;
    watched_[wd] = dir;
    // Only sets watches: entries already present are not changes, and a subdirectory that cannot
    // be watched does not make Open fail.
    if (subtree_) AddTree(dir, false);
    return true;
}

void DirectoryWatch::Close() {
    fd_.reset();
    watched_.clear();
    rootWatch_ = -1;
}

bool DirectoryWatch::AddOne(const std::string& dir) {
    // Below the root, links are not followed: a link back up would watch the tree for ever.
    int wd = inotify_add_watch(fd_.get(), dir.c_str(), kernelMask_ | IN_DONT_FOLLOW);
    if (wd < 0) return false;
    // Adding a directory that is already watched returns the same descriptor, so a repeat only
    // refreshes its path.
    watched_[wd] = dir;
    return true;
}

bool DirectoryWatch::AddTree(const std::string& dir, bool scanForChanges) {
    // The root has its watch from Open. Elsewhere the watch comes before the listing: an entry
    // made in between may be seen twice, while the other order could miss it.
    if (dir != root_ && !AddOne(dir)) return false;
    bool found = false;
    std::vector<std::string> subdirs;
    DirSearch search;
    if (!search.Open(dir)) return false;
    DirEntry entry;
    while (search.Next(entry)) {
        bool isDir = entry.IsDirectory && !entry.IsSymlink;
        // Entries put into a new directory before its watch existed raised no event here, so each
        // one found is treated as just created.
        if (scanForChanges && EventMatches(IN_CREATE | (isDir ? IN_ISDIR : 0))) found = true;
        if (isDir) subdirs.push_back(ChildPath(dir, entry.Name.c_str()));
    }
    // Subdirectories are collected first and visited after closing, so only one listing is open at
    // a time, however deep the tree.
    search.Close();
    for (const std::string& sub : subdirs)
        if (AddTree(sub, scanForChanges)) found = true;
    return found;
}

void DirectoryWatch::DropTree(const std::string& dir) {
    // The slash keeps neighbours apart: dropping /in leaves /in2 watched.
    const std::string below = dir + "/";
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (it->first != rootWatch_ && (it->second == dir || it->second.starts_with(below))) {
            // A directory moved away would otherwise go on reporting from its new place. The
            // IN_IGNORED that this call causes finds no map entry later and is skipped.
            inotify_rm_watch(fd_.get(), it->first);
            it = watched_.erase(it);
        } else {
            ++it;
        }
    }
}

// With only NotifyFileName set, a new file matches and a new subdirectory does not.
bool DirectoryWatch::EventMatches(uint32_t mask) const {
    const bool isDir = (mask & IN_ISDIR) != 0;
    if ((mask & NameEvents) && (filter_ & (isDir ? NotifyDirName : NotifyFileName))) return true;
    if ((mask & IN_CREATE) && (filter_ & NotifyCreation)) return true;
    if ((mask & IN_ATTRIB) && (filter_ & (NotifyAttributes | NotifySecurity))) return true;
    if ((mask & IN_MODIFY) && (filter_ & (NotifySize | NotifyLastWrite))) return true;
    if ((mask & IN_CLOSE_WRITE) && (filter_ & NotifyLastWrite)) return true;
    // Listing a directory reads it, and so do our own scans of new directories: only the
    // reading of files counts as an access.
    if ((mask & IN_ACCESS) && !isDir && (filter_ & NotifyLastAccess)) return true;
    return false;
}

// Reads until the non-blocking descriptor has no more, so any number of queued events gives a
// single answer.
WatchRead DirectoryWatch::ReadChanges() {
    if (!fd_) {
        SetLastError(ErrorInvalidHandle);
        return WatchRead::Failed;
    }
    bool changed = false;
    bool overflow = false;
    bool rootGone = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(fd_.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) break;
            FailWithErrno();
            return WatchRead::Failed;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length, as the name follows the header. The position moves on before
            // any of the continue statements below.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // Tested before the lookup, because this event belongs to no watch.
            if (ev->mask & IN_Q_OVERFLOW) {
                overflow = true;
                continue;
            }
            auto it = watched_.find(ev->wd);
            if (it == watched_.end()) continue;
            // The kernel has ended this watch, for example because the directory was deleted. For
            // a subdirectory, forgetting it is enough; for the root, the call fails once the queue
            // is empty.
            if (ev->mask & IN_IGNORED) {
                if (ev->wd == rootWatch_) rootGone = true;
                watched_.erase(it);
                continue;
            }
            // An event without a name is about the watched directory itself: a directory's
            // changes count in its parent's watch, as a change of one of its entries.
            if (ev->len > 0 && EventMatches(ev->mask)) changed = true;
            if (!subtree_ || !(ev->mask & IN_ISDIR) || ev->len == 0) continue;
            // A string of its own, since the calls below change the map that it points into.
            const std::string child = ChildPath(it->second, ev->name);
            // A rename inside the tree arrives as a move from and a move to: the old paths are
            // dropped here, and the next line watches the new ones.
            if (ev->mask & IN_MOVED_FROM) DropTree(child);
            if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) && AddTree(child, true)) changed = true;
        }
    }
    if (rootGone) {
        SetLastError(ErrorPathNotFound);
        return WatchRead::Failed;
    }
    // What was lost cannot be known, so an overflow counts as a change whatever the filter.
    if (overflow) {
        // Directories made while events were lost have no watch yet.
        if (subtree_) AddTree(root_, false);
        return WatchRead::Changed;
    }
    return changed ? WatchRead::Changed : WatchRead::Nothing;
}

} // namespace plat
