/*
 * Exercises ReplaceFileAtomically on real files in a temporary directory: contents, permissions,
 * symbolic links and failures. ReadWholeFile reads the results back, and counting directory
 * entries shows whether a temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Follows symbolic links, as fs::status does, and keeps only the permission bits.
fs::perms Mode(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// Counts direct entries only; the iterator does not descend and skips "." and "..".
size_t EntryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, ModesOfNewAndExistingFiles) {
    TempDir dir;
    std::string error;
    const std::string fresh = dir / "fresh";
    ASSERT_TRUE(ReplaceFileAtomically(fresh, "one", TReplaceMode::KeepMode, error)) << error;
    EXPECT_EQ(ReadWholeFile(fresh).Bytes, "one");
    EXPECT_EQ(Mode(fresh), fs::perms::owner_read | fs::perms::owner_write);

    const std::string shared = dir / "shared";
    std::ofstream(shared) << "old";
    const fs::perms groupReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    // Set explicitly because the mode of a newly created file depends on the umask of the process.
    fs::permissions(shared, groupReadable);
    ASSERT_TRUE(ReplaceFileAtomically(shared, "new", TReplaceMode::KeepMode, error)) << error;
    EXPECT_EQ(Mode(shared), groupReadable);
    // KeepMode has just preserved the group's read right; OwnerOnly must take it away even though
    // the file already exists.
    ASSERT_TRUE(ReplaceFileAtomically(shared, "newer", TReplaceMode::OwnerOnly, error)) << error;
    EXPECT_EQ(Mode(shared), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(shared).Bytes, "newer");
    EXPECT_EQ(EntryCount(dir.Path()), 2u) << "no temporary file left behind";
}

TEST(AtomicFile, SymbolicLinkKeptAndTargetReplaced) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    std::ofstream(dir / "real/target") << "old";
    // The target is relative and resolves from the directory of the link, not from the working
    // directory. Renaming a new file over the link itself would turn it into a regular file, which
    // the checks below rule out.
    fs::create_symlink("real/target", dir.Path() / "link");
    std::string error;
    ASSERT_TRUE(ReplaceFileAtomically(dir / "link", "new", TReplaceMode::KeepMode, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadWholeFile(dir / "real/target").Bytes, "new");
}

TEST(AtomicFile, FailureReportedAndMissingFileTold) {
    TempDir dir;
    std::string error;
    // The directory "gone" does not exist. The call must fail with a text in error, and must not
    // create the directory or leave anything else behind.
    EXPECT_FALSE(ReplaceFileAtomically(dir / "gone/file", "x", TReplaceMode::KeepMode, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(EntryCount(dir.Path()), 0u);
    // A missing file and an unreadable one have different statuses, so callers can treat absence
    // as a case of its own.
    EXPECT_EQ(ReadWholeFile(dir / "gone/file").Status, TFileReadStatus::Missing);
    EXPECT_EQ(ReadWholeFile(dir.Path().string()).Status, TFileReadStatus::Failed) << "a directory is no file";
}

} // namespace
