#pragma once
// Lock files that keep two sessions, or two programs, away from one thing: a node's busy flag,
// the lock files of the IP lines. A flag is made only when no file of its name exists; it goes
// when released, by its owner only.

#include <string>

#include "core/ftn/FidoAddress.h"
#include "core/threads/Ticks.h"
#include "platform/File.h"

class TLockFile {
public:
    // simple: a plain new file, deleted by Release; else a marker file (no access) that closing
    // removes. The directories are made when missing. Handle() is invalid when the file exists
    // already or could not be made (the last error says which).
    TLockFile(std::string name, bool simple);
    virtual ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    const std::string& Name() const { return name_; }
    bool Held() const { return file_.valid(); }
    // Closes and removes the file; a second release does nothing.
    virtual void Release();

protected:
    const plat::File& LockedFile() const { return file_; }

private:
    std::string name_;
    plat::File file_;
    bool deleteOnRelease_ = false;
};

// A node's busy flag. Programs on this system that write lower case (binkd, the tossers) look
// for the flag under a lower-case name and Windows programs under an upper-case one, so the flag
// is both: the upper-case file of the design and its lower-case twin, each made only when new.
// The twin is a second name of the same file where the file system has hard links (one file to
// make and remove instead of two: the Outbound Manager takes every node's flag in turn), else a
// file of its own. Its release removes the directories it leaves empty up to the outbound root.
class TBusyFlag : public TLockFile {
public:
    // What one taken flag keeps open at most: the file and a twin of its own.
    static constexpr int Descriptors = 2;

    TBusyFlag(const TFidoAddress& addr, const std::string& name, const std::string& lowerName,
              const std::string& root, bool simple);
    ~TBusyFlag() override;

    const TFidoAddress& Address() const { return addr_; }
    // Both names taken.
    bool Taken() const { return Held() && (!twin_ || twin_->Held()); }
    void Release() override;

    TickTimer Retry;
    // The thread that took it, so that only the owner's release counts.
    uint64_t Owner = 0;
    // Its directory holds the node's files, which no one removes while the flag stands: the
    // release then leaves the directories alone instead of trying to remove one that cannot be
    // empty (the zone directories of every node's files above all).
    bool DirHoldsFiles = false;

private:
    TFidoAddress addr_;
    std::string root_;
    std::unique_ptr<TLockFile> twin_;
    // The twin's name when it is a link to the flag.
    std::string linkedTwin_;
};
