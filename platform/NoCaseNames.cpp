#include "platform/NoCaseNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>

namespace plat {

namespace {

// The fold of SameNameNoCase: ASCII letters only.
std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The directory's last change and inode; false when it cannot be looked at.
bool DirectoryStamp(const std::string& dir, int64_t& changeNs, uint64_t& inode) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    changeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    inode = st.st_ino;
    return true;
}

int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A change within the time step of the directory's clock after a reading leaves its time as it
// was: a reading younger than that tells nothing of a name it lacks. Times without nanoseconds
// come from file systems that count seconds (FAT counts two); the others step with the kernel's
// coarse clock, a few milliseconds.
int64_t RacyNs(int64_t changeNs) {
    return changeNs % 1000000000 == 0 ? 3LL * 1000000000 : 100LL * 1000000;
}

} // namespace

const NoCaseNames::Folded& NoCaseNames::Read(const std::string& dir) {
    Reading reading;
    // The stamp first: a change during the reading then shows as a later stamp.
    if (followChanges_ && DirectoryStamp(dir, reading.ChangeNs, reading.Inode))
        reading.Racy = NowNs() - reading.ChangeNs < RacyNs(reading.ChangeNs);
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) reading.Names.emplace(FoldName(e->d_name), e->d_name);
        ::closedir(d);
    }
    return (dirs_[dir] = std::move(reading)).Names;
}

bool NoCaseNames::Outdated(const std::string& dir, const Reading& reading) const {
    if (!followChanges_) return false;
    if (reading.Racy) return true;
    int64_t changeNs = 0;
    uint64_t inode = 0;
    return !DirectoryStamp(dir, changeNs, inode) || changeNs != reading.ChangeNs || inode != reading.Inode;
}

std::optional<std::string> NoCaseNames::Find(const std::string& dir, std::string_view name) {
    std::string base = dir.empty() ? "." : dir;
    std::string prefix = base + (base.back() == '/' ? "" : "/");
    if (Exists(prefix + std::string(name))) return std::string(name);
    std::lock_guard guard(lock_);
    auto known = dirs_.find(base);
    const Folded* read = known != dirs_.end() ? &known->second.Names : &Read(base);
    auto it = read->find(FoldName(name));
    if (it == read->end() && known != dirs_.end() && Outdated(base, known->second)) {
        read = &Read(base);
        it = read->find(FoldName(name));
    }
    const Folded& names = *read;
    if (it == names.end()) return std::nullopt;
    // Gone since the reading: the directory has changed, so it is read again.
    if (Exists(prefix + it->second)) return it->second;
    const Folded& again = Read(base);
    it = again.find(FoldName(name));
    if (it == again.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> NoCaseNames::FindDir(const std::string& dir, std::string_view name) {
    if (followChanges_) return Find(dir, name);
    std::string key = dir + '/' + std::string(name);
    {
        std::lock_guard guard(lock_);
        if (auto known = foundDirs_.find(key); known != foundDirs_.end()) return known->second;
    }
    std::optional<std::string> found = Find(dir, name);
    if (found) {
        std::lock_guard guard(lock_);
        foundDirs_.emplace(std::move(key), *found);
    }
    return found;
}

} // namespace plat
