#pragma once
// Change notification for a directory, optionally with everything below it, on inotify. inotify
// watches single directories, so the subtree is a watch per directory: directories that appear
// are added as they are seen, and a queue overflow (events lost) counts as a change and rescans
// the tree for directories that arrived unseen.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/UniqueFd.h"

namespace plat {

// What a watch reports, numbered as the notification filter of the design numbers it.
constexpr uint32_t NotifyFileName = 0x001;
constexpr uint32_t NotifyDirName = 0x002;
constexpr uint32_t NotifyAttributes = 0x004;
constexpr uint32_t NotifySize = 0x008;
constexpr uint32_t NotifyLastWrite = 0x010;
constexpr uint32_t NotifyLastAccess = 0x020;
constexpr uint32_t NotifyCreation = 0x040;
constexpr uint32_t NotifySecurity = 0x100;

enum class WatchRead { Nothing, Changed, Failed };

class DirectoryWatch {
public:
    DirectoryWatch() = default;
    DirectoryWatch(DirectoryWatch&&) noexcept = default;
    DirectoryWatch& operator=(DirectoryWatch&&) noexcept = default;

    // Starts watching dir for the changes of filter (Notify... flags); false with the last error
    // set when dir cannot be watched.
    [[nodiscard]] bool Open(const std::string& dir, bool subtree, uint32_t filter);
    void Close();

    [[nodiscard]] bool valid() const { return fd_.valid(); }
    // Readable while changes wait to be read.
    [[nodiscard]] int Descriptor() const { return fd_.get(); }

    // Reads every change queued so far without blocking. Changed when one of them is of the
    // filter's kinds (or some were lost); Failed, with the last error set, when reading fails or
    // the watched directory itself is gone.
    [[nodiscard]] WatchRead ReadChanges();

private:
    // Adds a watch for dir and, with the subtree, for every directory below it; true when entries
    // of the filter's kinds were found in the directories newly watched, since they may have
    // arrived before their watch existed.
    bool AddTree(const std::string& dir, bool scanForChanges);
    bool AddOne(const std::string& dir);
    void DropTree(const std::string& dir);
    bool EventMatches(uint32_t mask) const;

    UniqueFd fd_;
    std::string root_;
    bool subtree_ = false;
    uint32_t filter_ = 0;
    uint32_t kernelMask_ = 0;
    int rootWatch_ = -1;
    std::unordered_map<int, std::string> watched_;
};

} // namespace plat
