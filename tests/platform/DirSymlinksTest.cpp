/*
 * Checks on a real temporary tree how directory listing and path resolution treat symbolic links,
 * and by a table when one path counts as lying within another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/DirectoryCalls.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(DirSearchLinks, LinksAreMarkedAndDanglingOnesSkipped) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "file") << "abc";
    fs::create_directory_symlink(dir / "sub", dir / "dirlink");
    fs::create_symlink(dir / "file", dir / "filelink");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    plat::DirSearch search;
    ASSERT_TRUE(search.Open(dir.Path().string()));
    std::map<std::string, plat::DirEntry> entries;
    for (plat::DirEntry e; search.Next(e);) entries[e.Name] = e;
    // Five entries were created and the dangling link is left out; "." and ".." are not reported
    // either.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(entries["sub"].IsSymlink);
    EXPECT_TRUE(entries["sub"].IsDirectory);
    EXPECT_TRUE(entries["dirlink"].IsSymlink);
    // IsSymlink tells of the entry itself, but IsDirectory and Size tell of its target: filelink
    // has the 3 bytes of "abc".
    EXPECT_TRUE(entries["dirlink"].IsDirectory);
    EXPECT_TRUE(entries["filelink"].IsSymlink);
    EXPECT_EQ(entries["filelink"].Size, 3);
    EXPECT_FALSE(entries["file"].IsSymlink);
}

TEST(DirSearchLinks, RealPathAndContainment) {
    TempDir dir;
    fs::create_directories(dir / "a/b");
    fs::create_directory_symlink(dir / "a", dir / "link");
    // The expected root is resolved too, since the temporary directory may itself be reached
    // through a link.
    const std::string root = plat::RealPath(dir / "a").value();
    EXPECT_EQ(plat::RealPath(dir / "link/b").value(), root + "/b");
    EXPECT_EQ(plat::RealPath(dir / "a/b/../b/.").value(), root + "/b");
    EXPECT_FALSE(plat::RealPath(dir / "missing"));

    struct Case {
        std::string path;
        std::string dir;
        bool within;
    };
    // A match must end at a path separator: /srv/filesx begins with /srv/files but lies outside
    // it. A directory is within itself, and "/" holds every absolute path.
    const Case cases[] = {
        {"/srv/files", "/srv/files", true},   {"/srv/files/x", "/srv/files", true},
        {"/srv/filesx", "/srv/files", false}, {"/srv", "/srv/files", false},
        {"/etc/passwd", "/", true},           {"/srv/files/a/b", "/srv/files/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::IsPathWithin(c.path, c.dir), c.within) << c.path << " in " << c.dir;
}

} // namespace
