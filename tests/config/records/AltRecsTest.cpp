/*
 * Checks the configuration kept in altcfg.bin: choosing its directory, loading, editing under its
 * lock, saving, and refusing bad content. This configuration is global, so the fixture discards it
 * before and after each test. InitAltConfigDir has to come before LoadAltConfig, and a reload
 * starts with DoneAltConfig so that the values come from the disk and not from memory.
 */
#include <filesystem>

#include "config/records/AltRecs.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/RecordingUi.h"

namespace {

class AltRecsTest : public CfgTest {
protected:
    AltRecsTest() { DoneAltConfig(); }
    ~AltRecsTest() override { DoneAltConfig(); }
    void SetUp() override { ASSERT_TRUE(InitAltConfigDir({Dirs.Config, false, std::nullopt})); }
    std::string AltFile() const { return Dirs.Config + "/altcfg.bin"; }
    void ReloadAlt() {
        DoneAltConfig();
        ASSERT_TRUE(InitAltConfigDir({Dirs.Config, false, std::nullopt}));
        LoadAltConfig();
    }
};

TEST_F(AltRecsTest, WithoutAFileEverythingIsEmptyAndNothingIsWritten) {
    // A missing file is a normal start and not a failure, unlike the empty file tested below.
    LoadAltConfig();
    EXPECT_EQ(CopyAltFlags().Files->Count(), 0);
    EXPECT_EQ(AltBannerFileName(), "");
    EXPECT_FALSE(std::filesystem::exists(AltFile()));
}

TEST_F(AltRecsTest, EveryMemberSurvivesASaveAndALoad) {
    LoadAltConfig();
    {
        // The reference from AltCfg is used only while the lock is held, and the block ends both
        // before the save.
        TAltCfgLock lock;
        TAltCfgContainer& alt = AltCfg();
        alt.FlagsA->Add("&poll.now");
        alt.FlagsB->Add("!poll 2:5020/1");
        alt.ExtAppA->Add("Editor");
        alt.ExtAppB->Add("ed.exe");
        alt.Station->FileName = "banner.txt";
        alt.Station->Id = 3;
        alt.PwdFile->FileName = "pwd.lst";
    }
    ASSERT_TRUE(SaveAltConfig());
    // Only the owner may read or write the file.
    EXPECT_EQ(ModeOf(AltFile()), 0600u);
    std::vector<uint8_t> saved = ReadBytes(AltFile());
    ReloadAlt();
    TAltFlags flags = CopyAltFlags();
    EXPECT_EQ(flags.Files->JoinChar('|'), "&poll.now");
    EXPECT_EQ(flags.Commands->JoinChar('|'), "!poll 2:5020/1");
    EXPECT_EQ(AltBannerFileName(), "banner.txt");
    {
        TAltCfgLock lock;
        EXPECT_EQ(AltCfg().ExtAppB->StringAt(0), "ed.exe");
        EXPECT_EQ(AltCfg().PwdFile->FileName, "pwd.lst");
    }
    ASSERT_TRUE(SaveAltConfig());
    // Saving what was just loaded must give the same bytes, which also catches members the checks
    // above do not read.
    EXPECT_EQ(ReadBytes(AltFile()), saved);

    // Layout: starter, flags A, flags B, station, legacy A, legacy B, file, terminator.
    TxCustomMemoryStream s;
    s.SetPointer(saved.data(), static_cast<int64_t>(saved.size()));
    std::vector<uint32_t> ids;
    // Each object is a varint id, another varint and a 32-bit length followed by that many bytes.
    // ReadUInt32LE moves past the length before Seek runs, so the relative seek lands on the next
    // id without parsing the body.
    while (s.Position() < s.Size()) {
        ids.push_back(s.ReadVarint());
        s.ReadVarint();
        s.Seek(s.ReadUInt32LE("test"), TSeekOrigin::Current);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{310, 1000, 1010, 1020, 500, 510, 1030, 320}));
}

TEST_F(AltRecsTest, BadFilesFailCleanly) {
    LoadAltConfig();
    ASSERT_TRUE(SaveAltConfig());
    std::vector<uint8_t> good = ReadBytes(AltFile());
    // The cut runs from 0 to one byte less than the whole, so a file lacking just its last byte
    // has to fail too.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        WriteBytes(AltFile(), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
        DoneAltConfig();
        ASSERT_TRUE(InitAltConfigDir({Dirs.Config, false, std::nullopt}));
        EXPECT_THROW(LoadAltConfig(), EGlobalFailure) << cut;
    }

    // The starter and terminator are in place, so the repeated collection is the one thing wrong
    // with this file.
    TxMemoryStream twice;
    twice.WriteObject(TAltStarter());
    twice.WriteObject(TFlagsCollA());
    twice.WriteObject(TFlagsCollA());
    twice.WriteObject(TAltTerminator());
    WriteBytes(AltFile(), {twice.Bytes().begin(), twice.Bytes().end()});
    DoneAltConfig();
    ASSERT_TRUE(InitAltConfigDir({Dirs.Config, false, std::nullopt}));
    try {
        LoadAltConfig();
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF TVorIni.SetObj - TFlagsCollA is already set");
    }

    // A directory under the file's name exists but cannot be read as a file. The load must raise,
    // give one notice and leave the directory alone.
    std::filesystem::remove(AltFile());
    std::filesystem::create_directories(AltFile());
    TRecordingUi ui;
    DoneAltConfig();
    ASSERT_TRUE(InitAltConfigDir({Dirs.Config, false, std::nullopt}));
    EXPECT_THROW(LoadAltConfig(), EGlobalFailure);
    EXPECT_EQ(ui.Notices.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(AltFile()));
}

TEST_F(AltRecsTest, AStrayLeaveRaises) {
    try {
        AltCfgLeave();
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF Unexpected AltCfgLeave!");
    }
    // The lock nests within a thread, and each enter needs its own leave.
    AltCfgEnter();
    AltCfgEnter();
    AltCfgLeave();
    AltCfgLeave();
}

TEST(AltCfgDirTest, DirectoryFromMailerIni) {
    TempDir data;
    // The first directory given wins and loses its trailing slash. With the first two empty the
    // third is used, unless the data directory already holds altcfg.bin.
    EXPECT_EQ(ResolveAltCfgDir("/etc/k/", "/home/k", "/opt/k", data.Path()).Dir, "/etc/k");
    TAltCfgDir fromHome = ResolveAltCfgDir("", "/home/k", "/opt/k", data.Path());
    EXPECT_EQ(fromHome.Dir, "/home/k");
    EXPECT_EQ(fromHome.IniConfig, "/home/k");
    TAltCfgDir fallback = ResolveAltCfgDir("", "", "/opt/k", data.Path());
    EXPECT_EQ(fallback.Dir, "/opt/k");
    EXPECT_TRUE(fallback.SaveAtExit);
    // The temporary stream is closed at the end of this statement, so the file exists before the
    // next call. Only its presence matters here, as its content is no valid configuration.
    std::ofstream(data / "altcfg.bin") << "x";
    EXPECT_EQ(ResolveAltCfgDir("", "", "/opt/k", data.Path()).Dir, data.Path().string());
}

} // namespace
