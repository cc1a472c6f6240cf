/*
 * Drives plat::DirectoryWatch against real temporary folders: a test opens a watch, changes the
 * folder through std::filesystem or a stream, then asks ReadChanges whether that counted. The
 * answer depends on the filter given to Open, on whether the subtree is followed, and on what
 * earlier reads have already taken from the queue. ReadChanges is also where a subtree watch
 * catches up with new directories, so the order of actions and reads in these tests is part of
 * what they check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/DirectoryWatch.h"
#include "platform/Errors.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using plat::WatchRead;

namespace {

// The stream is a temporary, so the file is created, written and closed before the function
// returns. A read of the watch that follows finds the events of all three steps queued.
void WriteFile(const std::string& path, const char* text = "x") {
    std::ofstream(path) << text;
}

// inotify queues an event before the call that caused it returns, so a read right after the
// action sees it: no waiting is needed here.
struct FilterCase {
    // Text for the failure message only; it names the action and the filter.
    const char* what;
    uint32_t filter;
    // Runs once the watch is open, on a folder that already holds old.flo.
    std::function<void(const TempDir&)> action;
    WatchRead expected;
};

} // namespace

TEST(DirectoryWatch, ReportsOnlyTheFilteredKinds) {
    auto createFile = [](const TempDir& d) { WriteFile(d / "new.flo"); };
    auto createDir = [](const TempDir& d) { fs::create_directory(d / "sub"); };
    auto removeFile = [](const TempDir& d) { fs::remove(d / "old.flo"); };
    // Appending leaves the name alone, so the size and last-write filters must report it while the
    // name filter stays quiet.
    auto appendFile = [](const TempDir& d) { std::ofstream(d / "old.flo", std::ios::app) << "more"; };
    auto readFile = [](const TempDir& d) {
        std::string text;
        std::ifstream(d / "old.flo") >> text;
    };
    // The empty loop body is enough: walking the iterator makes the kernel read the directory, and
    // that must not pass for an access to a file.
    auto listDir = [](const TempDir& d) {
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(d.Path())) {
        }
    };
    auto chmodFile = [](const TempDir& d) { fs::permissions(d / "old.flo", fs::perms::owner_read); };
    const FilterCase cases[] = {
        {"file made, names", plat::NotifyFileName, createFile, WatchRead::Changed},
        {"file made, dir names", plat::NotifyDirName, createFile, WatchRead::Nothing},
        {"dir made, dir names", plat::NotifyDirName, createDir, WatchRead::Changed},
        {"dir made, file names", plat::NotifyFileName, createDir, WatchRead::Nothing},
        {"file removed, names", plat::NotifyFileName, removeFile, WatchRead::Changed},
        {"file written, names", plat::NotifyFileName, appendFile, WatchRead::Nothing},
        {"file written, size", plat::NotifySize, appendFile, WatchRead::Changed},
        {"file written, last write", plat::NotifyLastWrite, appendFile, WatchRead::Changed},
        {"mode changed, attributes", plat::NotifyAttributes, chmodFile, WatchRead::Changed},
        {"mode changed, names", plat::NotifyFileName, chmodFile, WatchRead::Nothing},
        {"file made, creation", plat::NotifyCreation, createFile, WatchRead::Changed},
        {"file read, last access", plat::NotifyLastAccess, readFile, WatchRead::Changed},
        {"folder listed, last access", plat::NotifyLastAccess, listDir, WatchRead::Nothing},
    };
    for (const FilterCase& c : cases) {
        // A fresh folder and watch for each case keep one action's events out of the next. The
        // file is written before Open, so its own creation is never reported.
        TempDir dir;
        WriteFile(dir / "old.flo");
        plat::DirectoryWatch watch;
        ASSERT_TRUE(watch.Open(dir.Path().string(), false, c.filter)) << c.what;
        c.action(dir);
        EXPECT_EQ(watch.ReadChanges(), c.expected) << c.what;
        // The first read must have drained the queue. A change reported twice would show here.
        EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing) << c.what << ": read twice";
    }
}

TEST(DirectoryWatch, SubtreeFollowsDirectoriesAsTheyComeAndGo) {
    TempDir dir;
    plat::DirectoryWatch watch;
    ASSERT_TRUE(watch.Open(dir.Path().string(), true, plat::NotifyFileName));

    fs::create_directory(dir / "zone");
    // Besides answering Nothing, this read lets the watch take in the new directory, so that the
    // file written next is seen directly and not by a scan.
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing) << "a directory is no file name";
    WriteFile(dir / "zone/00010002.flo");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed);

    // A file made before the new directory's event was read is found by the scan of it.
    fs::create_directories(dir / "zone/deep/deeper");
    WriteFile(dir / "zone/deep/deeper/early.pkt");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed);

    // Removing the tree also deletes the two files in it, and those are file names, hence Changed.
    // The same name is then created again, so a record of the old directory that was kept by path
    // would get in the way.
    fs::remove_all(dir / "zone");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed);
    fs::create_directory(dir / "zone");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
    WriteFile(dir / "zone/again.flo");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed) << "the re-created directory is watched";

    TempDir elsewhere;
    const std::string outside = elsewhere / "zone";
    // The move takes again.flo along, but only a directory name changes in the watched tree, so
    // the answer is Nothing. The watch must let go of the directory here, since an inotify watch
    // follows the inode and would still report gone.flo.
    fs::rename(dir / "zone", outside);
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
    WriteFile(outside + "/gone.flo");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing) << "a directory moved out is not watched";
    // The directory arrives with files already inside and no creation events for them, so only a
    // scan of it can turn this into a change.
    fs::rename(outside, dir / "back");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed) << "a directory moved in with a file in it";
}

TEST(DirectoryWatch, WithoutSubtreeIgnoresSubdirectories) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    plat::DirectoryWatch watch;
    ASSERT_TRUE(watch.Open(dir.Path().string(), false, plat::NotifyFileName));
    // The directory existed before Open, so this shows that the initial setup leaves
    // subdirectories out when the subtree is not asked for.
    WriteFile(dir / "sub/file");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
}

TEST(DirectoryWatch, QueueOverflowCountsAsChangeAndRescans) {
    int limit = 16384;
    // If the file cannot be read, the extraction fails and limit keeps the 16384 set above.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    TempDir dir;
    plat::DirectoryWatch watch;
    // Attributes only: the file creations are queued (the subtree follows them) but are no
    // change of the filter's kind, so only the overflow can report one.
    ASSERT_TRUE(watch.Open(dir.Path().string(), true, plat::NotifyAttributes));
    fs::create_directory(dir / "bulk");
    // Needed before the loop: this read puts bulk under watch. Without it the files would queue
    // nothing and the queue could not overflow.
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
    // One file more than the queue holds: with a limit of 16384 the loop makes 16385, and the
    // creations alone overflow it.
    for (int i = 0; i <= limit; ++i) WriteFile(dir / ("bulk/f" + std::to_string(i)));
    // Made while the queue is full, so the event for this directory is lost and only a rescan can
    // find it.
    fs::create_directory(dir / "late");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed);

    WriteFile(dir / "late/read.me");
    // A new file is no attribute change, so this must be quiet. It also empties the queue, which
    // leaves the chmod below as the only possible cause of the next answer.
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
    fs::permissions(dir / "late/read.me", fs::perms::owner_read);
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Changed) << "the directory lost in the overflow is watched";
}

TEST(DirectoryWatch, MissingOrRemovedFolder) {
    TempDir dir;
    plat::DirectoryWatch watch;
    EXPECT_FALSE(watch.Open(dir / "missing", true, plat::NotifyFileName));
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
    EXPECT_FALSE(watch.valid());

    fs::create_directory(dir / "root");
    ASSERT_TRUE(watch.Open(dir / "root", true, plat::NotifyFileName));
    // The watched folder itself goes, not something in it. That ends the watch, so the read must
    // fail with an error code and not answer Nothing for good.
    fs::remove(dir / "root");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Failed);
    EXPECT_EQ(plat::LastError(), plat::ErrorPathNotFound);
}

// To follow a new directory the watch has to list it, and under a last-access filter that listing
// could come back as an event of its own. The second read would catch one queued by the first.
TEST(DirectoryWatch, OwnScanOfANewDirectoryIsNoAccess) {
    TempDir dir;
    plat::DirectoryWatch watch;
    ASSERT_TRUE(watch.Open(dir.Path().string(), true, plat::NotifyLastAccess));
    fs::create_directory(dir / "zone");
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
    EXPECT_EQ(watch.ReadChanges(), WatchRead::Nothing);
}
