#include "platform/NoCaseNames.h"

#include <dirent.h>
#include <sys/stat.h>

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

} // namespace

const NoCaseNames::Folded& NoCaseNames::Read(const std::string& dir) {
    Folded names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) names.emplace(FoldName(e->d_name), e->d_name);
        ::closedir(d);
    }
    return dirs_[dir] = std::move(names);
}

std::optional<std::string> NoCaseNames::Find(const std::string& dir, std::string_view name) {
    std::string base = dir.empty() ? "." : dir;
    std::string prefix = base + (base.back() == '/' ? "" : "/");
    if (Exists(prefix + std::string(name))) return std::string(name);
    std::lock_guard guard(lock_);
    auto known = dirs_.find(base);
    const Folded& names = known != dirs_.end() ? known->second : Read(base);
    auto it = names.find(FoldName(name));
    if (it == names.end()) return std::nullopt;
    // Gone since the reading: the directory has changed, so it is read again.
    if (Exists(prefix + it->second)) return it->second;
    const Folded& again = Read(base);
    it = again.find(FoldName(name));
    if (it == again.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> NoCaseNames::FindDir(const std::string& dir, std::string_view name) {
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
