/*
 * Checks the file layer for Windows behaviour on a POSIX file system: open modes, attributes,
 * search masks, folders and temporary files. The tests work in temporary folders of their own and
 * often look at the disk through std::filesystem or stat, so results do not rest on the tested
 * code alone. Where the cause of a failure matters, the stored error is read right after the call,
 * because later calls may replace it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/io/Dirs.h"
#include "core/io/Files.h"
#include "core/io/FindRec.h"
#include "core/io/TempFiles.h"
#include "core/threads/Thread.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names go into a set because a folder is read in no fixed order. FindCloseRec runs even when
// the first search found nothing.
std::set<std::string> FindAll(const std::string& mask, int32_t attrs, int op = 0) {
    std::set<std::string> names;
    TFindRec rec;
    for (bool more = FindFirstRecEx(mask, attrs, op, rec); more; more = FindNextRec(rec))
        names.insert(rec.Name);
    FindCloseRec(rec);
    return names;
}

} // namespace

TEST(OpenFileByMode, ModeBitsTable) {
    struct Case {
        uint16_t mode;
        bool exists;
        bool opens;
        uint32_t error;    // when it does not open
        int64_t sizeAfter; // -1: no file after close
    } cases[] = {
        {0x0010, true, true, 0, 0}, // create or truncate: truncated
        {0x0010, false, true, 0, 0},
        {0x0018, false, false, plat::ErrorFileNotFound, -1}, // truncate an existing file only
        {0x0018, true, true, 0, 0},
        {0x0008, true, false, plat::ErrorFileExists, 5}, // create new only
        {0x0008, false, true, 0, 0},
        {0x0002, false, true, 0, 0}, // write: open always
        {0x0002, true, true, 0, 5},
        {0x0001, false, false, plat::ErrorFileNotFound, -1},
        {0x0022, false, false, plat::ErrorFileNotFound, -1}, // write, existing only
        {0x0032, false, false, plat::ErrorFileNotFound, -1}, // existing only beats create
        {0x0032, true, true, 0, 5},
        {0x0004, true, false, plat::ErrorFileExists, 5}, // marker: create new only
        {0x0004, false, true, 0, -1},                    // and gone once closed
        {0x0014, false, true, 0, -1},                    // marker ignores the bits below $0100
        {0x0802, false, true, 0, -1},                    // delete when closed
        {0x00C1 | 0x2000, true, true, 0, 5},             // sharing bits have no effect
        {0x0009, false, true, 0, 0},                     // read and create new
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir / "f.bin";
        // Five bytes tell the outcomes apart: sizeAfter 5 means the contents were kept, 0 that
        // they were cut or that the file is new.
        if (c.exists) WriteFile(path, "12345");
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.mode << " exists " << c.exists);
        // Mode 0x0032 is 0x20 + 0x10 + 0x02: a missing file is refused although 0x10 alone would
        // create it, and an existing one keeps its 5 bytes although 0x10 alone would cut them.
        plat::File h = OpenFileByMode(path, c.mode);
        EXPECT_EQ(h.valid(), c.opens);
        if (!h)
            EXPECT_EQ(plat::LastError(), c.error);
        else
            EXPECT_TRUE(CloseFileHandle(h));
        // The size is taken after closing, because marker and delete-on-close files have to be
        // gone by then.
        EXPECT_EQ(fs::exists(path) ? int64_t(fs::file_size(path)) : -1, c.sizeAfter);
    }
}

TEST(OpenFileByMode, AccessFollowsTheBitsAndNewNamesAreChecked) {
    TempDir dir;
    std::string path = dir / "f";
    WriteFile(path, "abc");
    plat::File ro = OpenFileByMode(path, FmRead);
    ASSERT_TRUE(ro.valid());
    EXPECT_FALSE(plat::WriteHandle(ro.get(), "x", 1));
    CloseFileHandle(ro);
    plat::File rw = OpenFileByMode(path, FmRead | FmWrite);
    ASSERT_TRUE(rw.valid());
    EXPECT_TRUE(plat::WriteHandle(rw.get(), "x", 1));
    CloseFileHandle(rw);
    // A POSIX file system would take these names; they are refused because Windows forbids ?, *, :
    // and control characters in names.
    for (const char* bad : {"a?b", "a*", "con:", "x\x01"}) {
        EXPECT_FALSE(OpenFileByMode(dir / bad, FmWrite | FmCreate).valid()) << bad;
        EXPECT_EQ(plat::LastError(), plat::ErrorInvalidName);
    }
}

TEST(OpenFileByMode, DeleteOnCloseSparesAFileThatReplacedOurs) {
    TempDir dir;
    std::string path = dir / "lock.bsy";
    plat::File h = OpenFileByMode(path, FmMarker);
    ASSERT_TRUE(h.valid());
    // With h still open, the path comes to name another file, so closing cannot delete by name
    // alone; it must notice that the file is no longer the one it opened.
    fs::remove(path);
    WriteFile(path, "someone else's");
    CloseFileHandle(h);
    EXPECT_TRUE(fs::exists(path));
}

TEST(FileInfo, SizeTimeAndAttributes) {
    TempDir dir;
    std::string path = dir / "data.pkt";
    WriteFile(path, "1234567");
    EXPECT_EQ(FileSizeByName(path), 7);
    EXPECT_EQ(FileSizeByName(dir / "missing"), -1);
    EXPECT_TRUE(SetFileUnixTime(path, 1000000000));
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(path, info, true));
    EXPECT_EQ(info.Size, 7);
    EXPECT_EQ(info.Time, 1000000000u);
    EXPECT_EQ(info.Attr, FileAttrArchive);
    ASSERT_TRUE(GetFileInfo(dir.Path().string(), info, true));
    EXPECT_EQ(info.Attr & FileAttrDirectory, FileAttrDirectory);
    WriteFile(dir / ".hidden", "");
    // This replaces all the permission bits, so write is off and the file counts as read-only. The
    // hidden attribute comes from the leading dot.
    fs::permissions(dir / ".hidden", fs::perms::owner_read);
    ASSERT_TRUE(GetFileInfo(dir / ".hidden", info, false));
    EXPECT_EQ(info.Attr, FileAttrArchive | FileAttrHidden | FileAttrReadOnly);
    EXPECT_FALSE(GetFileInfo(dir / "missing", info, false));
    EXPECT_FALSE(SetFileUnixTime(dir / "missing", 1));
    plat::File h = OpenFileByMode(path, FmRead);
    ASSERT_TRUE(GetFileInfoByHandle(h.get(), info));
    // Through a handle the attributes are not worked out, and -1 says so, while the size is still
    // filled in.
    EXPECT_EQ(info.Attr, -1);
    EXPECT_EQ(info.Size, 7);
    CloseFileHandle(h);
    EXPECT_FALSE(GetFileInfoByHandle(-1, info));
}

TEST(FindRec, WindowsMaskRulesAndAttributeFilter) {
    TempDir dir;
    for (const char* name : {"A.PKT", "b.pkt", "c.txt", "noext", ".hidden"}) WriteFile(dir / name, "x");
    fs::create_directory(dir / "sub");
    std::string base = dir.Path().string();
    using Names = std::set<std::string>;
    EXPECT_EQ(FindAll(base + "/*.pkt", 0), (Names{"A.PKT", "b.pkt"}));
    // The mask *.* also takes names without a dot, such as noext, and a backslash separates
    // folders like a slash. The file .hidden stays out until its attribute is asked for.
    EXPECT_EQ(FindAll(base + "\\*.*", 0), (Names{"A.PKT", "b.pkt", "c.txt", "noext"}));
    EXPECT_EQ(FindAll(base + "/*.*", FileAttrDirectory), (Names{"A.PKT", "b.pkt", "c.txt", "noext", "sub"}));
    EXPECT_EQ(FindAll(base + "/*", FileAttrAnyFile),
              (Names{"A.PKT", "b.pkt", "c.txt", "noext", ".hidden", "sub"}));
    // With op 1 the attribute becomes a demand: plain files, which the same attribute let through
    // above, drop out.
    EXPECT_EQ(FindAll(base + "/*", FileAttrDirectory, 1), (Names{"sub"}));
    EXPECT_EQ(FindAll(base + "/?.TXT", 0), (Names{"c.txt"}));
    TFindRec rec;
    EXPECT_FALSE(FindFirstRec(base + "/*.zip", 0, rec));
    // No match in an existing folder and a missing folder give different errors, so callers can
    // tell them apart.
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
    EXPECT_FALSE(FindFirstRec(base + "/nodir/*.*", 0, rec));
    EXPECT_EQ(plat::LastError(), plat::ErrorPathNotFound);
    ASSERT_TRUE(FindFirstRec(base + "/c.txt", 0, rec));
    EXPECT_EQ(rec.Size, 1);
    EXPECT_EQ(rec.Attr, FileAttrArchive);
}

TEST(Dirs, CreateFindAndRemove) {
    TempDir dir;
    std::string deep = dir / "a/b/c";
    EXPECT_TRUE(CreateDirPath(deep + "/"));
    EXPECT_EQ(DirectoryState(deep), 1);
    EXPECT_TRUE(CreateDirPath(deep));
    EXPECT_TRUE(CreateDirPath("/"));
    WriteFile(dir / "file", "");
    // A plain file in the way makes the call fail, both as a parent and as the last part.
    EXPECT_FALSE(CreateDirPath(dir / "file/x"));
    EXPECT_FALSE(CreateDirPath(dir / "file"));
    EXPECT_EQ(GetErrorMsg().rfind("SYS00183 '", 0), 0u) << GetErrorMsg();
    // DirectoryState tells a folder (1), a plain file (-1) and nothing (0) apart; a path below a
    // plain file counts as nothing.
    EXPECT_EQ(DirectoryState(dir / "file"), -1);
    EXPECT_EQ(DirectoryState(dir / "none"), 0);
    EXPECT_EQ(DirectoryState(dir / "file/none"), 0);

    // Folders c and b go, which makes 2. The limit a stays although it is given as A, so it is
    // compared without regard to case.
    EXPECT_EQ(RemoveEmptyDirs(deep, dir / "A"), 2);
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "a/b"));

    WriteFile(dir / "a/OUT.PKT", "");
    EXPECT_EQ(FindFileNoCase(dir / "a", "out.pkt"), dir / "a/OUT.PKT");
    // Now both spellings exist and the exact one has to win; this needs a file system that tells
    // case apart.
    WriteFile(dir / "a/out.pkt", "");
    EXPECT_EQ(FindFileNoCase(dir / "a", "out.pkt"), dir / "a/out.pkt");
    EXPECT_EQ(FindFileNoCase(dir / "a", "none.pkt"), std::nullopt);
}

TEST(TempFiles, CreatedPrivateAndUsedThroughTheirDescriptor) {
    TempDir dir;
    std::string name;
    plat::File h = CreateTempFile(dir.Path().string(), "kv", name);
    ASSERT_TRUE(h.valid());
    EXPECT_EQ(fs::path(name).parent_path(), dir.Path());
    EXPECT_EQ(fs::path(name).filename().string().rfind("kv", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(plat::WriteHandle(h.get(), "data", 4));
    CloseFileHandle(h);
    EXPECT_EQ(fs::file_size(name), 4u);
    // MakeTempFileName creates the file as well, which keeps the name taken; a missing folder
    // gives an empty name.
    std::string other = MakeTempFileName(dir.Path().string(), "kv");
    EXPECT_NE(other, name);
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(MakeTempFileName(dir / "missing", "kv"), "");
}
