/*
 * Checks file streams against the real file system: writing, cutting, reopening and replacing
 * files inside a temporary folder. Where an open or save returns null or false, the cause is read
 * from plat::LastError straight away, before another file call can change it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/io/FileStreams.h"
#include "core/io/MemStreams.h"
#include "core/text/GlobalFail.h"
#include "platform/Errors.h"
#include "platform/FileIo.h"
#include "tests/support/TempDir.h"

namespace {

std::string FileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(FileStreams, WriteSeekTruncateAndReadBack) {
    TempDir dir;
    {
        std::unique_ptr<TDosStream> out = CreateWriteStream(dir / "f.bin");
        ASSERT_TRUE(out);
        // WriteStr puts a length byte before the 11 characters, hence size 12. Cutting at position
        // 6 leaves that byte and hello, and the length byte still says 11.
        out->WriteStr("hello world");
        EXPECT_EQ(out->GetSize(), 12);
        EXPECT_EQ(out->SetPos(6), 6);
        EXPECT_TRUE(out->Truncate());
    }
    EXPECT_EQ(FileText(dir / "f.bin"), "\x0bhello");
    std::unique_ptr<TDosStream> in = OpenReadStream(dir / "f.bin");
    ASSERT_TRUE(in);
    char buf[16];
    EXPECT_EQ(in->Read(buf, sizeof buf), 6u);
    EXPECT_EQ(in->Write("x", 1), 0u);
    EXPECT_EQ(in->Seek(-100, TSeekOrigin::Current), -1);
}

TEST(FileStreams, FailedOpensLeaveTheSystemError) {
    TempDir dir;
    EXPECT_EQ(OpenReadStream(dir / "missing"), nullptr);
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
    EXPECT_EQ(CreateWriteStream(dir / "no/such/dir/f"), nullptr);
    // Unlike CreateWriteStream, this call makes the missing folders first.
    std::unique_ptr<TDosStream> made = OpenFileStreamMkDir(dir / "no/such/dir/f", 0x0010);
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "no/such/dir/f"));
    EXPECT_THROW(OpenFileStream(dir / "m", 0x0004), EGlobalFailure);
}

TEST(FileStreams, SaveToFileReplacesTheWholeFile) {
    TempDir dir;
    std::ofstream(dir / "config.bin") << "old contents that are longer";
    TxMemoryStream s;
    s.WriteStr("new");
    ASSERT_TRUE(s.SaveToFile(dir / "config.bin", plat::ReplaceMode::OwnerOnly));
    EXPECT_EQ(FileText(dir / "config.bin"), "\x03new");
    // One entry in the folder means that no helper file stays behind after the save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "config.bin").c_str(), &st), 0);
    // The rights come from OwnerOnly, not from the plain ofstream that made the old file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(s.SaveToFile(dir / "none/config.bin"));
    EXPECT_EQ(plat::LastError(), plat::ErrorFileNotFound);
}
