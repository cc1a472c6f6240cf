/*
 * Tests the life of the configuration and history files, from the first defaults to saving,
 * loading and damaged contents. The usual order is Init, then SetCfgUi where callbacks are needed,
 * then LoadConfig, and only after that Cfg and SaveConfig; Reload reads the file afresh. A
 * configuration that cannot be read must raise EGlobalFailure and stay on disk as it was. A
 * damaged history instead starts empty, with its old bytes set aside.
 */
#include <filesystem>

#include "config/ini/MemVorIni.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgDump.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/support/RecordingUi.h"

namespace {

using CfgStoreTest = CfgTest;

// With no file present, LoadConfig calls the wizard and fills the defaults in memory; the file
// appears only with SaveConfig. This wizard leaves no answers, so the values checked below are the
// plain defaults.
TEST_F(CfgStoreTest, FirstRunBuildsTheDefaultsAndSavesThemPrivately) {
    Init();
    bool wizardRan = false;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [&] { wizardRan = true; }});
    ASSERT_TRUE(LoadConfig());
    EXPECT_TRUE(wizardRan);
    EXPECT_FALSE(std::filesystem::exists(ConfigFile())) << "loading writes nothing";
    EXPECT_EQ(ModeOf(Dirs.Config), 0700u);

    TCfgContainer& cfg = Cfg();
    ASSERT_EQ(cfg.Lines->Count(), 1);
    EXPECT_EQ(cfg.Lines->Element(0)->Name(), "Unnamed line");
    // The current line is stored as an id, not as a position, so it has to match the id of an
    // element that exists.
    EXPECT_EQ(cfg.Lines->CurrentId, cfg.Lines->Element(0)->Id);
    EXPECT_NE(cfg.Lines->CurrentId, NoElementId);
    ASSERT_EQ(cfg.Stations->Count(), 1);
    auto* station = cfg.Stations->At<TStationRec>(0);
    EXPECT_EQ(station->Name(), "Unnamed station");
    EXPECT_EQ(station->Data->StringAt(0), "New Year BBS");
    EXPECT_EQ(station->Data->StringAt(4), "+123-4-567-890");
    EXPECT_EQ(station->Banner, "Welcome to New Year BBS\r\n\r\nProcessing mail only - please hangup");
    EXPECT_EQ(cfg.Ports->At<TPortRec>(0)->Name(), "COM2, 115200, CTS/RTS, 8N1");
    auto* modem = cfg.Modems->At<TModemRec>(0);
    EXPECT_EQ(modem->Name(), "Unnamed modem");
    EXPECT_EQ(modem->Commands->StringAt(2), "ATDP");
    EXPECT_EQ(modem->Commands->StringAt(4), "!`v~~^`!!`");
    EXPECT_EQ(cfg.Restricts->Element(0)->Name(), "Unnamed restriction");
    EXPECT_EQ(cfg.Pathnames->JoinChar(','), "IN,INSEC,INTMP,OUT,LOG");
    EXPECT_EQ(MemVorIni()->DefaultZone, 2);
    EXPECT_EQ(cfg.FreqData->Flags, FreqDisabled);
    EXPECT_EQ(cfg.FreqData->List(TFreqList::Processor).Count(), 1);
    EXPECT_EQ(cfg.IPData->Banner,
              "Welocome to New Year IP Server\r\n\r\nProcessing mail only - disconnect please");
    // The entries are joined with a bar because the middle one, "23 60177", contains a blank
    // itself.
    EXPECT_EQ(cfg.IPData->Ports->JoinChar('|'), "60179|23 60177|24554");
    EXPECT_EQ(cfg.IPData->SpeedAssumption, 600);
    EXPECT_EQ(cfg.IPData->MaxIn, 16);
    EXPECT_EQ(cfg.IPData->MaxOut, 4);
    EXPECT_EQ(cfg.IpDomA->StringAt(0), "1:*/* 2:*/* 3:*/* 4:*/* 5:*/* 6:*/* 7:*/*");
    EXPECT_EQ(cfg.IpDomB->Count(), 1);
    EXPECT_EQ(cfg.Startup->Flags, StartupFastLog);
    EXPECT_EQ(cfg.PollOptions->Values[3], 60);
    EXPECT_EQ(cfg.Proxy->Port, 1080);
    EXPECT_NE(cfg.Install->Stamp, 0u);
    EXPECT_FALSE(CfgSaveAtExit);

    // Both forms are taken before the save, so the reloaded configuration is compared with what
    // was in memory and not merely with the file.
    std::vector<uint8_t> before = PlainForm(cfg);
    std::string dump = DumpConfig(cfg);
    EXPECT_NE(dump.find("[TLineColl] current="), std::string::npos);
    ASSERT_TRUE(SaveConfig());
    EXPECT_EQ(ModeOf(ConfigFile()), 0600u);
    EXPECT_EQ(ReadBytes(ConfigFile()), before) << "without a key the file is the plain form";
    Reload();
    EXPECT_EQ(PlainForm(Cfg()), before);
    EXPECT_EQ(DumpConfig(Cfg()), dump);
}

// Prefixes and replacements pair up by position: "095-" goes with "-", and "-" goes with "8-".
// Tone dialling turns the default ATDP into ATDT, the restriction requires the own area code, and
// TcpIp adds StartupRunDaemon to the default startup flags.
TEST_F(CfgStoreTest, WizardAnswersShapeTheFirstConfiguration) {
    Init();
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [] {
                  TSartWizDialProps dial;
                  dial.AreaCode = "095";
                  dial.LongDistancePrefix = "8";
                  dial.ComPort = 3;
                  dial.ToneDial = true;
                  dial.SetRestriction = true;
                  // The optional must be given a value before its members are set, because writing
                  // through an empty one is undefined.
                  StartWizAnswers.emplace();
                  StartWizAnswers->DialProps = dial;
                  StartWizAnswers->TcpIp = true;
              }});
    ASSERT_TRUE(LoadConfig());
    TCfgContainer& cfg = Cfg();
    EXPECT_EQ(cfg.NodelistData->PhonePrefixes->JoinChar(' '), "095- -");
    EXPECT_EQ(cfg.NodelistData->PhoneReplacements->JoinChar(' '), "- 8-");
    // The port index counts from 0: the default port, index 1, is named COM2. The wizard's value
    // is taken over unchanged.
    EXPECT_EQ(cfg.Ports->At<TPortRec>(0)->PortIndex, 3);
    EXPECT_EQ(cfg.Modems->At<TModemRec>(0)->Commands->StringAt(2), "ATDT");
    EXPECT_EQ(cfg.Restricts->At<TRestrictionRec>(0)->Data->Required->JoinChar(' '), "095-");
    EXPECT_EQ(cfg.Startup->Flags, StartupRunDaemon | StartupFastLog);
}

// A starter and a terminator alone: everything else comes from the defaults; an old file with
// passwords but no install stamp is saved again at exit.
TEST_F(CfgStoreTest, MinimalFilesAreCompletedAndOldOnesMarkedForSaving) {
    Init();
    for (bool withPasswords : {false, true}) {
        TCfgContainer source;
        if (withPasswords) source.Passwords = std::make_unique<TPasswordColl>();
        TxMemoryStream s;
        source.StorePlain(s);
        WriteBytes(ConfigFile(), {s.Bytes().begin(), s.Bytes().end()});
        // The flag is global and outlives a reload, so it is cleared to make sure that the value
        // checked below was set by this load.
        CfgSaveAtExit = false;
        Reload();
        EXPECT_EQ(Cfg().Lines->Count(), 1);
        EXPECT_EQ(Cfg().Ports->At<TPortRec>(0)->PortIndex, 1);
        EXPECT_EQ(CfgSaveAtExit.load(), withPasswords);
    }
}

// A file that cannot be read must not pass for a missing one. That would start the wizard, and the
// next save would put defaults in place of the user's settings.
TEST_F(CfgStoreTest, AnUnreadableFileFailsAndIsNeverReplaced) {
    Init();
    // A directory where the file should be reads as unreadable for root too.
    std::filesystem::create_directories(ConfigFile());
    bool wizardRan = false;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [&] { wizardRan = true; }});
    TRecordingUi ui;
    EXPECT_THROW((void)LoadConfig(), EGlobalFailure);
    EXPECT_FALSE(wizardRan);
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_NE(ui.Notices[0].find("config.bin"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(ConfigFile()));
}

TEST_F(CfgStoreTest, AFileWithoutReadPermissionIsNeverReplaced) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads the file anyway";
    Init();
    WriteBytes(ConfigFile(), {1, 2, 3});
    std::filesystem::permissions(ConfigFile(), std::filesystem::perms::none);
    bool wizardRan = false;
    SetCfgUi({.AskMasterPassword = {}, .RunStartWizard = [&] { wizardRan = true; }});
    EXPECT_THROW((void)LoadConfig(), EGlobalFailure);
    EXPECT_FALSE(wizardRan);
    // Read permission is given back so that the test itself can compare the bytes.
    std::filesystem::permissions(ConfigFile(), std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadBytes(ConfigFile()), (std::vector<uint8_t>{1, 2, 3}));
}

// The first attempt fails and the answer Retry causes a second, which fails too; Cancel then ends
// the save with false. That makes two boxes.
TEST_F(CfgStoreTest, ASaveThatCannotWriteAsksAndKeepsTheOldFile) {
    Init();
    ASSERT_TRUE(LoadConfig());
    ASSERT_TRUE(SaveConfig());
    std::vector<uint8_t> saved = ReadBytes(ConfigFile());
    // Nothing, not even root, renames a file over a directory that holds something.
    std::filesystem::remove(ConfigFile());
    std::filesystem::create_directories(ConfigFile());
    WriteBytes(ConfigFile() + "/kept", saved);
    TRecordingUi ui;
    ui.Answers = {IdRetry, IdCancel};
    Cfg().Lines->Element(0)->Id = 42;
    EXPECT_FALSE(SaveConfig());
    ASSERT_EQ(ui.Boxes.size(), 2u);
    EXPECT_EQ(ui.Boxes[0].Caption, "Can't write configuration");
    EXPECT_NE(ui.Boxes[0].Text.find("config.bin"), std::string::npos);
    EXPECT_EQ(ReadBytes(ConfigFile() + "/kept"), saved);
    // The single entry is the config.bin directory itself, as the iterator does not descend into
    // it. A leftover temporary file would raise the count to 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dirs.Config), {}), 1)
        << "no temporary file left";
}

// For both settings nullopt means the entry is absent and "" that it is present but empty. An
// absent config directory falls back to the program directory, an empty one to the home directory.
// Trailing slashes are dropped, except that "/" stays as it is. Saving at exit is wanted when the
// home is the default one and holds no config.bin yet.
TEST(CfgDirsTest, DirectoriesFromMailerIni) {
    TempDir data;
    struct Case {
        std::optional<std::string> config, home;
        bool dataHasConfig;
        std::string wantHome, wantConfig;
        bool saveAtExit;
    };
    const std::string prog = "/opt/kelvo";
    const std::string dataDir = data.Path().string();
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, prog, prog, false},
        {"/etc/k/", "/home/u/k/", false, "/home/u/k", "/etc/k", false},
        {"", "/home/u/k", false, "/home/u/k", "/home/u/k", false},
        // An empty HomeDir is the default home, never the program directory.
        {std::nullopt, "", false, dataDir, prog, true},
        {std::nullopt, "", true, dataDir, prog, false},
        {"", "", false, dataDir, dataDir, true},
        {"/", "/", false, "/", "/", false},
    };
    for (const Case& c : cases) {
        // The cases share one data directory, so a config.bin made by an earlier case has to go,
        // or it would turn SaveAtExit off for a later one.
        std::filesystem::remove(data / "config.bin");
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the directories are resolved.
        if (c.dataHasConfig) std::ofstream(data / "config.bin") << "x";
        TCfgDirs dirs = ResolveCfgDirs(c.config, c.home, prog, dataDir);
        EXPECT_EQ(dirs.Home, c.wantHome);
        EXPECT_EQ(dirs.Config, c.wantConfig);
        EXPECT_EQ(dirs.SaveAtExit, c.saveAtExit);
        EXPECT_EQ(dirs.IniConfig.has_value(), c.config && c.config->empty());
        EXPECT_EQ(dirs.DefaultHome, c.home && c.home->empty());
        EXPECT_EQ(dirs.IniHomeDir.value_or(""), dirs.DefaultHome ? dataDir : "");
    }
}

} // namespace

namespace {

// Every cut of a saved file fails, and no garbled byte gets further than an internal error: the
// load never crashes, never loops and never raises anything else.
TEST_F(CfgStoreTest, TruncatedAndGarbledFilesFailCleanly) {
    Init();
    ASSERT_TRUE(LoadConfig());
    ASSERT_TRUE(SaveConfig());
    const std::vector<uint8_t> good = ReadBytes(ConfigFile());
    // EGlobalFailure counts as an orderly refusal, the same as false. Any other exception leaves
    // the lambda and fails the test.
    auto loads = [](const std::vector<uint8_t>& bytes) {
        TxCustomMemoryStream s;
        s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
        TCfgContainer c;
        try {
            return c.LoadFrom(s);
        } catch (const EGlobalFailure&) {
            return false;
        }
    };
    // The loop stops one short of the full size, because the complete file is the one length that
    // loads.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(loads(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))))
            << cut;
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> garbled = good;
        // XOR with a non-zero value is certain to change the byte. The result is ignored, since a
        // changed byte inside a text, for instance, may still load.
        garbled[at] ^= 0xA5;
        (void)loads(garbled);
    }

    // The same cuts through LoadConfig and a real file. An empty file counts as damaged, not as a
    // first run, and the unchanged size shows that nothing was written over it.
    for (size_t cut : {size_t(0), good.size() / 2, good.size() - 1}) {
        WriteBytes(ConfigFile(),
                   std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut)));
        DoneConfig();
        Init();
        EXPECT_THROW((void)LoadConfig(), EGlobalFailure) << cut;
        EXPECT_EQ(ReadBytes(ConfigFile()).size(), cut);
    }
}

} // namespace

namespace {

// Loading without a file gives no history, and saving none creates no file. SaveHistory also lets
// go of the object in memory, so the later load can only get its strings from the file.
TEST_F(CfgStoreTest, HistoryIsOneStoredObjectInAPrivateFile) {
    Init();
    const std::string file = Dirs.Home + "/history.bin";
    LoadHistory();
    EXPECT_EQ(History(), nullptr);
    SaveHistory();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing to write";

    auto history = std::make_unique<TStringColl>();
    history->SetFromArray({"2:5020/1", "2:5020/2"});
    SetHistory(std::move(history));
    SaveHistory();
    EXPECT_EQ(History(), nullptr);
    EXPECT_EQ(ModeOf(file), 0600u);
    LoadHistory();
    // History returns a general type, and the class of the loaded object follows from what was
    // stored, so the cast also proves that a TStringColl came back.
    auto* loaded = dynamic_cast<TStringColl*>(History());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->JoinChar(' '), "2:5020/1 2:5020/2");
}

TEST_F(CfgStoreTest, ADamagedHistoryStartsEmptyAndIsKeptAsideFromTheNextSave) {
    Init();
    const std::string file = Dirs.Home + "/history.bin";
    const std::string kept = file + ".damaged";
    const std::vector<std::vector<uint8_t>> damaged = {
        {1, 2, 3}, // not a stored object
        {},        // empty
    };
    for (const auto& bytes : damaged) {
        WriteBytes(file, bytes);
        TRecordingUi ui;
        LoadHistory();
        EXPECT_EQ(History(), nullptr) << "a damaged history starts empty";
        // On the second pass a damaged file from the first is already kept under this name, so
        // setting the new one aside has to replace it.
        EXPECT_EQ(ReadBytes(kept), bytes);
        ASSERT_EQ(ui.Notices.size(), 1u);
        EXPECT_NE(ui.Notices[0].find("history.bin.damaged"), std::string::npos) << ui.Notices[0];

        // Saves a fresh history as a later exit would, to show that it goes to the normal file
        // name and leaves the kept copy as it is.
        auto history = std::make_unique<TStringColl>();
        history->SetFromArray({"2:5020/3"});
        SetHistory(std::move(history));
        SaveHistory();
        EXPECT_EQ(ReadBytes(kept), bytes) << "the save at exit leaves the damaged file alone";
        std::filesystem::remove(file);
    }
}

} // namespace
