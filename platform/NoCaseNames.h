#pragma once
// Names looked up without regard to case in directories that hold many of them (the outbound
// root holds every node's files): each directory is read once for all the look-ups of a pass,
// not once per look-up. The exact name is always tried first, and a name remembered from the
// reading counts only while it still exists; a name made since the reading in a case of its own
// is not seen until the next pass, so a pass lasts one round of work, not longer. Names that
// follow changes may be kept for good: a name missing from a reading is looked for in a new one
// when the directory has changed since (its time or its inode), or when the reading was made so
// soon after a change that one more in the same time step would not show.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

class NoCaseNames {
public:
    NoCaseNames() = default;
    explicit NoCaseNames(bool followChanges) : followChanges_(followChanges) {}

    // The name as it exists in dir: the exact name when present, else the first entry of the
    // directory equal to it without regard to case. Safe to call from several threads.
    std::optional<std::string> Find(const std::string& dir, std::string_view name);
    // The same for a directory on the way to a name, remembered for the pass once found: the
    // look-ups of one node's dozen files walk the same directories, and a directory removed
    // meanwhile shows as a missing file inside it. One not found is looked for again each time.
    // Names that follow changes remember no directory: it is found as any name is.
    std::optional<std::string> FindDir(const std::string& dir, std::string_view name);

private:
    using Folded = std::unordered_map<std::string, std::string>;
    struct Reading {
        // The directory's entries by their folded name; empty for one that cannot be read.
        Folded Names;
        int64_t ChangeNs = 0;
        uint64_t Inode = 0;
        // Made within the granularity of the directory's time after its last change.
        bool Racy = true;
    };
    const Folded& Read(const std::string& dir);
    // Followed changes: the reading of a name missing from it no longer tells.
    bool Outdated(const std::string& dir, const Reading& reading) const;

    bool followChanges_ = false;
    std::mutex lock_;
    std::unordered_map<std::string, Reading> dirs_;
    // "dir/name" as asked to the directory as found.
    std::unordered_map<std::string, std::string> foundDirs_;
};

} // namespace plat
