/*
 * Tests plat::File on real files: who unlinks a delete-on-close file and when, which names may be
 * created, and the mode a new file gets. The unlink duty travels with the descriptor through
 * moves, is carried out by Close, by the destructor or by assigning over the object, and is
 * dropped by release. The tests therefore look at whether the path still exists after each such
 * step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Errors.h"
#include "platform/File.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// CreateNew makes sure that the file to be unlinked is one this open created, not one that was
// there before.
plat::FileOpenRequest DeleteOnCloseRequest() {
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::CreateNew;
    request.DeleteOnClose = true;
    return request;
}

TEST(File, DestructorUnlinksADeleteOnCloseFile) {
    TempDir dir;
    const std::string path = dir / "marker";
    {
        plat::File file = plat::File::Open(path, DeleteOnCloseRequest());
        ASSERT_TRUE(file);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(File, MovingHandsOnTheUnlinkAndTheDescriptor) {
    TempDir dir;
    const std::string path = dir / "marker";
    plat::File kept;
    {
        plat::File opened = plat::File::Open(path, DeleteOnCloseRequest());
        ASSERT_TRUE(opened);
        // Declared outside the block, kept outlives opened, whose destructor then runs with
        // nothing left to own.
        kept = std::move(opened);
        EXPECT_FALSE(opened.valid());
    }
    EXPECT_TRUE(fs::exists(path)) << "the moved-from file must neither close nor unlink";
    EXPECT_EQ(::write(kept.get(), "x", 1), 1);
    // An explicit Close does the unlink at once, without waiting for the destructor.
    EXPECT_TRUE(kept.Close());
    EXPECT_FALSE(fs::exists(path));
}

TEST(File, AFileMadeSinceUnderTheNameIsSpared) {
    TempDir dir;
    const std::string path = dir / "marker";
    plat::File file = plat::File::Open(path, DeleteOnCloseRequest());
    ASSERT_TRUE(file);
    // The name now belongs to a different file than the one open. Closing must compare the two and
    // not unlink by path alone.
    fs::remove(path);
    std::ofstream(path) << "someone else's";
    // Assigning an empty File closes the old one, which is the moment the unlink would happen.
    file = plat::File();
    EXPECT_TRUE(fs::exists(path));
}

TEST(File, ReleaseGivesUpTheUnlink) {
    TempDir dir;
    const std::string path = dir / "marker";
    plat::File file = plat::File::Open(path, DeleteOnCloseRequest());
    // From here the test owns the descriptor and closes it itself at the end; the File has neither
    // descriptor nor unlink left to act on.
    int fd = file.release();
    ASSERT_GE(fd, 0);
    file = plat::File();
    EXPECT_TRUE(fs::exists(path));
    ::close(fd);
}

TEST(File, CreationRefusesNamesWindowsRefuses) {
    TempDir dir;
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::CreateAlways;
    // Linux itself would accept these names, so the refusal has to come from File::Open before
    // anything is created.
    for (const char* name : {"a|b?.txt", "c:d", "e*f", "tab\tname"}) {
        EXPECT_FALSE(plat::File::Open(dir / name, request)) << name;
        EXPECT_EQ(plat::LastError(), plat::ErrorInvalidName) << name;
    }
    EXPECT_TRUE(plat::File::Open(dir / "fine.txt", request));
}

TEST(File, PermissionsOfANewFile) {
    TempDir dir;
    plat::FileOpenRequest request;
    request.Access = plat::FileAccess::Write;
    request.Creation = plat::FileCreation::CreateNew;
    request.Permissions = 0600;
    ASSERT_TRUE(plat::File::Open(dir / "private", request));
    // The mask covers all permission bits, so the comparison also fails if group or others were
    // given access.
    EXPECT_EQ(fs::status(dir / "private").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
