/*
 * Checks how small files are replaced and read as a whole. ReplaceFileAtomically has to swap the
 * contents, settle the mode and leave no temporary file; ReadWholeFile gives all the bytes or a
 * status, with LastError telling why it failed; ReadStoredFile also clears stale temporary files
 * beside the one it reads. Each test works in its own TempDir. Read goes through
 * plat::ReadWholeFile itself, so a failure there shows in the replacement tests too.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/StoredFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

fs::perms Mode(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

size_t EntryCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(plat::ReadWholeFile(path, bytes), plat::WholeFileStatus::Read) << path;
    return bytes;
}

TEST(AtomicFile, ModesOfNewAndExistingFiles) {
    TempDir dir;
    std::string error;
    const std::string fresh = dir / "fresh";
    ASSERT_TRUE(plat::ReplaceFileAtomically(fresh, "one", plat::ReplaceMode::KeepMode, error)) << error;
    EXPECT_EQ(Read(fresh), "one");
    // With no earlier file there is no mode to keep, and the new file gets 0600.
    EXPECT_EQ(Mode(fresh), fs::perms::owner_read | fs::perms::owner_write);

    const std::string shared = dir / "shared";
    std::ofstream(shared) << "old";
    // This is 0640: KeepMode leaves it so, and OwnerOnly then takes the group's bit away, which
    // gives 0600.
    const fs::perms groupReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(shared, groupReadable);
    ASSERT_TRUE(plat::ReplaceFileAtomically(shared, "new", plat::ReplaceMode::KeepMode, error)) << error;
    EXPECT_EQ(Mode(shared), groupReadable);
    ASSERT_TRUE(plat::ReplaceFileAtomically(shared, "newer", plat::ReplaceMode::OwnerOnly, error)) << error;
    EXPECT_EQ(Mode(shared), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(shared), "newer");
    EXPECT_EQ(EntryCount(dir.Path()), 2u) << "no temporary file left behind";
}

TEST(AtomicFile, OwnerOnlyKeepsAStricterMode) {
    TempDir dir;
    const std::string path = dir / "secret";
    std::ofstream(path) << "old";
    // OwnerOnly only removes bits: 0200 must stay 0200 and not be widened to 0600.
    fs::permissions(path, fs::perms::owner_write);
    std::string error;
    ASSERT_TRUE(plat::ReplaceFileAtomically(path, "new", plat::ReplaceMode::OwnerOnly, error)) << error;
    EXPECT_EQ(Mode(path), fs::perms::owner_write);
}

TEST(AtomicFile, SymbolicLinkKeptAndTargetReplaced) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    std::ofstream(dir / "real/target") << "old";
    // The target is relative, so it has to be resolved from the link's own directory and not from
    // the working directory.
    fs::create_symlink("real/target", dir.Path() / "link");
    std::string error;
    ASSERT_TRUE(plat::ReplaceFileAtomically(dir / "link", "new", plat::ReplaceMode::KeepMode, error))
        << error;
    // A rename onto the link's path would have put a plain file in place of the link and left the
    // target old.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(Read(dir / "real/target"), "new");
}

TEST(AtomicFile, FailureReportedAndMissingFileTold) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(plat::ReplaceFileAtomically(dir / "gone/file", "x", plat::ReplaceMode::KeepMode, error));
    EXPECT_FALSE(error.empty());
    // The missing directory "gone" is not created on the way, and no temporary file is left.
    EXPECT_EQ(EntryCount(dir.Path()), 0u);
    std::string bytes;
    // A missing parent directory counts as Missing, not as Failed.
    EXPECT_EQ(plat::ReadWholeFile(dir / "gone/file", bytes), plat::WholeFileStatus::Missing);
}

// What sits in a stored file's place, and the text the refusal gives.
TEST(StoredFileRead, RefusesWhatIsNoSmallRegularFile) {
    TempDir dir;
    const std::string fifo = dir / "config.bin", sparse = dir / "big.bin", folder = dir / "mailer.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(sparse).close();
    // Sets a length of 2 GiB without writing any data, so the file is over the limit but takes up
    // next to no disk space.
    ASSERT_EQ(::truncate(sparse.c_str(), int64_t(2) << 30), 0);
    fs::create_directory(folder);
    struct Case {
        std::string Path;
        uint32_t Error;
        std::string Text;
    } cases[] = {
        {fifo, plat::ErrorNotRegularFile, "Not a regular file"},
        {sparse, plat::ErrorFileTooLarge, "The file is larger than a stored file may be"},
        {folder, plat::ErrorAccessDenied, "Is a directory"},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // A FIFO would block this read for ever if it were opened blocking.
        EXPECT_EQ(plat::ReadWholeFile(c.Path, bytes), plat::WholeFileStatus::Failed) << c.Path;
        EXPECT_EQ(plat::LastError(), c.Error) << c.Path;
        EXPECT_EQ(plat::SystemErrorText(plat::LastError()), c.Text) << c.Path;
        EXPECT_TRUE(bytes.empty()) << "nothing read of " << c.Path;
    }
}

// The whole file and not a byte more, at sizes around the steps of the system's buffers, into
// either kind of buffer.
TEST(StoredFileRead, EveryByteAndNoMoreAtAnySize) {
    TempDir dir;
    for (size_t size :
         {size_t(0), size_t(1), size_t(2), size_t(4095), size_t(4096), size_t(4097), size_t(1) << 20}) {
        std::string written(size, '\0');
        // The pattern repeats every 23 bytes, which does not divide 4096 (23 * 178 = 4094), so a
        // block read twice or out of place would not match.
        for (size_t i = 0; i < size; ++i) written[i] = static_cast<char>('a' + i % 23);
        const std::string path = dir / ("f" + std::to_string(size));
        std::ofstream(path, std::ios::binary) << written;
        // The buffer starts filled: the read must replace its contents, not append, and a file of
        // size 0 must leave it empty.
        std::string text = "left over";
        EXPECT_EQ(plat::ReadWholeFile(path, text), plat::WholeFileStatus::Read) << size;
        EXPECT_EQ(text, written) << size;
        std::vector<uint8_t> bytes(3, 1);
        EXPECT_EQ(plat::ReadWholeFile(path, bytes), plat::WholeFileStatus::Read) << size;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), written) << size;
    }
}

TEST(StoredFileRead, LimitIsInclusive) {
    TempDir dir;
    const std::string path = dir / "f";
    std::ofstream(path) << "12345";
    std::string bytes;
    // The file has 5 bytes, so a limit of 5 lets it through and a limit of 4 refuses it.
    EXPECT_EQ(plat::ReadWholeFile(path, bytes, 5), plat::WholeFileStatus::Read);
    EXPECT_EQ(bytes, "12345");
    EXPECT_EQ(plat::ReadWholeFile(path, bytes, 4), plat::WholeFileStatus::Failed);
}

TEST(StoredFileRead, StaleTemporaryFilesRemovedAndHeldOnesKept) {
    TempDir dir;
    const std::string path = dir / "config.bin";
    std::ofstream(path) << "cfg";
    // A temporary file of config.bin is named with a leading dot, the file's name, a hexadecimal
    // part and ".tmp". "held" is not hexadecimal, and the last but one lacks the dot.
    for (const char* name : {".config.bin.1a2b.tmp", ".config.bin.ff.tmp", ".config.bin.held.tmp",
                             ".other.bin.1a2b.tmp", "config.bin.1a2b.tmp", ".config.bin.77.tmp"})
        std::ofstream(dir / name) << "secret";
    int held = ::open((dir / ".config.bin.77.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to this opening of the file, so another opening conflicts with it even
    // within the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0) << "a save still writing it";

    std::string bytes;
    EXPECT_EQ(plat::ReadStoredFile(path, bytes), plat::WholeFileStatus::Read);
    EXPECT_EQ(bytes, "cfg");
    EXPECT_FALSE(fs::exists(dir / ".config.bin.1a2b.tmp"));
    EXPECT_FALSE(fs::exists(dir / ".config.bin.ff.tmp"));
    // The name fits, and only the lock keeps this one from being removed.
    EXPECT_TRUE(fs::exists(dir / ".config.bin.77.tmp"));
    EXPECT_TRUE(fs::exists(dir / ".config.bin.held.tmp")) << "not a name of ours";
    EXPECT_TRUE(fs::exists(dir / ".other.bin.1a2b.tmp"));
    EXPECT_TRUE(fs::exists(dir / "config.bin.1a2b.tmp"));
    ::close(held);
    // Closing the descriptor gave up the lock, so the one file spared before is now stale and is
    // counted.
    EXPECT_EQ(plat::RemoveStaleTempFiles(path), 1);
}

} // namespace
