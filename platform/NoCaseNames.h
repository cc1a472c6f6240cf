#pragma once
// Names looked up without regard to case in directories that hold many of them (the outbound
// root holds every node's files): each directory is read once for all the look-ups of a pass,
// not once per look-up. The exact name is always tried first, and a name remembered from the
// reading counts only while it still exists; a name made since the reading in a case of its own
// is not seen until the next pass, so a pass lasts one round of work, not longer.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

class NoCaseNames {
public:
    // The name as it exists in dir: the exact name when present, else the first entry of the
    // directory equal to it without regard to case. Safe to call from several threads.
    std::optional<std::string> Find(const std::string& dir, std::string_view name);
    // The same for a directory on the way to a name, remembered for the pass once found: the
    // look-ups of one node's dozen files walk the same directories, and a directory removed
    // meanwhile shows as a missing file inside it. One not found is looked for again each time.
    std::optional<std::string> FindDir(const std::string& dir, std::string_view name);

private:
    using Folded = std::unordered_map<std::string, std::string>;
    // The directory's entries by their folded name; empty for a directory that cannot be read.
    const Folded& Read(const std::string& dir);

    std::mutex lock_;
    std::unordered_map<std::string, Folded> dirs_;
    // "dir/name" as asked to the directory as found.
    std::unordered_map<std::string, std::string> foundDirs_;
};

} // namespace plat
