/*
 * Exercises the plat file moves on real files: renames that must or must not replace, the copy
 * used between file systems, removal and the test for a name. A test sets up small files, calls
 * one routine, then compares the return value, plat::LastError and what the folder holds. Listing
 * the whole folder matters as much as reading the target, because it also shows a source left
 * behind or a temporary file forgotten.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileMoves.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same here.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, because directory_iterator gives entries in no particular order and the tests compare
// whole lists.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed stat is recorded as a test failure, and the caller then gets a zeroed structure.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// A directory on another file system than the test's temporary directory, when there is one.
class OtherFileSystemDir {
public:
    // Leaves Path empty when /dev/shm is missing, lies on the same device as near, or refuses a
    // new directory. The caller must check for that and skip.
    explicit OtherFileSystemDir(const fs::path& near) {
        struct stat here {
        }, shm{};
        if (::stat(near.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
            return;
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/dev/shm/kelvo-test-XXXXXX";
        if (::mkdtemp(pattern)) Path = pattern;
    }
    ~OtherFileSystemDir() {
        // The error_code overload keeps a failed clean-up from throwing out of the destructor.
        std::error_code ec;
        if (!Path.empty()) fs::remove_all(Path, ec);
    }
    OtherFileSystemDir(const OtherFileSystemDir&) = delete;
    OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
    std::string Path;
};

TEST(FileMoves, MoveNoReplaceNeverReplaces) {
    TempDir dir;
    Write(dir / "a", "a");
    Write(dir / "b", "b");
    // Both files must come through the refusal unchanged, which the two reads below confirm.
    EXPECT_FALSE(plat::MoveNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(plat::LastError(), plat::ErrorAlreadyExists);
    EXPECT_EQ(Read(dir / "a"), "a");
    EXPECT_EQ(Read(dir / "b"), "b");
    ASSERT_TRUE(plat::MoveNoReplace(dir / "a", dir / "c"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"b", "c"}));
    EXPECT_FALSE(plat::MoveNoReplace(dir / "missing", dir / "d"));
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
}

TEST(FileMoves, MoveReplaceReplaces) {
    TempDir dir;
    Write(dir / "a", "a");
    Write(dir / "b", "b");
    ASSERT_TRUE(plat::MoveReplace(dir / "a", dir / "b"));
    // One name left: the source is gone, and b now holds what a held.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"b"});
    EXPECT_EQ(Read(dir / "b"), "a");
}

// The copy that stands in for a rename across file systems, driven directly.
TEST(FileMoves, MoveByCopyKeepsContentsModeAndTime) {
    TempDir dir;
    fs::create_directory(dir / "to");
    const std::string from = dir / "from.bin";
    std::string bytes(200000, '\0');
    // The values run through all 256 bytes before repeating, since 7 is odd: i = 37 gives 259,
    // stored as 3. Zero bytes and line ends are thus among them, and a copy that treats the data
    // as text would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    Write(from, bytes);
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
    // The first entry is the access time and the second the modification time. They differ, so a
    // copy that mixed them up would fail the check of st_mtim below.
    struct timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

    Write(dir / "to/taken", "old");
    EXPECT_FALSE(plat::MoveByCopy(from, dir / "to/taken", false));
    EXPECT_EQ(plat::LastError(), plat::ErrorAlreadyExists);
    EXPECT_EQ(Read(dir / "to/taken"), "old");
    EXPECT_EQ(Read(from), bytes);
    // The refused move must not leave a partly written or temporary file beside the target.
    EXPECT_EQ(Names(dir / "to"), std::vector<std::string>{"taken"});

    ASSERT_TRUE(plat::MoveByCopy(from, dir / "to/new", false));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Read(dir / "to/new"), bytes);
    struct stat st = StatOf(dir / "to/new");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);

    // With replacing allowed the same target is taken over. The listing then shows that the source
    // name is gone and nothing else was added.
    ASSERT_TRUE(plat::MoveByCopy(dir / "to/new", dir / "to/taken", true));
    EXPECT_EQ(Read(dir / "to/taken"), bytes);
    EXPECT_EQ(Names(dir / "to"), std::vector<std::string>{"taken"});
}

// Three ways to fail: a target folder that does not exist, a missing source, and a source that is
// a directory. The listing at the end proves that the source files stayed and that no target
// appeared.
TEST(FileMoves, MoveByCopyFailureLeavesNoTrace) {
    TempDir dir;
    Write(dir / "from", "x");
    EXPECT_FALSE(plat::MoveByCopy(dir / "from", dir / "no/such/dir/to", false));
    EXPECT_FALSE(plat::MoveByCopy(dir / "missing", dir / "to", false));
    fs::create_directory(dir / "adir");
    EXPECT_FALSE(plat::MoveByCopy(dir / "adir", dir / "to", false));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"adir", "from"}));
}

TEST(FileMoves, AcrossFileSystems) {
    TempDir dir;
    // Declared after dir, so it is removed first; each cleans up only its own file system.
    OtherFileSystemDir other(dir.Path());
    if (other.Path.empty()) GTEST_SKIP() << "no second file system at hand";
    const std::string from = other.Path + "/data";
    Write(from, "across");
    Write(dir / "taken", "old");
    // The refusal must hold here too, where a plain rename cannot work and the move has to go by
    // copy.
    EXPECT_FALSE(plat::MoveNoReplace(from, dir / "taken"));
    EXPECT_EQ(Read(from), "across");
    ASSERT_TRUE(plat::MoveNoReplace(from, dir / "moved"));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Read(dir / "moved"), "across");
    // Goes back the other way, so both directions across the boundary are covered, this time by
    // the replacing call.
    ASSERT_TRUE(plat::MoveReplace(dir / "moved", other.Path + "/back"));
    EXPECT_EQ(Read(other.Path + "/back"), "across");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(Names(other.Path), std::vector<std::string>{"back"});
}

TEST(FileMoves, RemoveFileAndNameExists) {
    TempDir dir;
    Write(dir / "f", "");
    // The link points to a name that does not exist. NameExists must still say yes, because the
    // name itself is taken; a check that followed the link would say no.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(plat::NameExists(dir / "f"));
    EXPECT_TRUE(plat::NameExists(dir / "dangling"));
    EXPECT_FALSE(plat::NameExists(dir / "g"));
    EXPECT_TRUE(plat::RemoveFile(dir / "f"));
    EXPECT_FALSE(plat::RemoveFile(dir / "f"));
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
}

} // namespace
