/*
 * Checks how an address mask, a file box template and a flavour turn into records of address,
 * flavour and directory. A fixed tree of directories is built before each test. The first tests
 * run the resolver on it directly and compare the records as text, or look at the error. The last
 * one goes through the outbound: it configures a box, then reads back the nodes and files found in
 * it.
 */
#include <gtest/gtest.h>

#include "config/records/NodeRecs.h"
#include "core/ftn/Flavours.h"
#include "engine/outbound/FileBoxDirs.h"
#include "tests/engine/OutboundFixture.h"

namespace {

class FileBoxDirs : public OutboundTest {
protected:
    void SetUp() override {
        OutboundTest::SetUp();
        // Some names are here to be passed over: 5020.X and 139Czz01 have no number where the node
        // belongs, and 2.5020.4.0N and 139C0002Q end in a letter that yields no record. The
        // lower-case 139c0002 has to match just as 139C0001 does.
        for (const char* d :
             {"boxes/5020.1", "boxes/5020.22", "boxes/5020.X", "boxes/5021.3", "boxes/139C0001",
              "boxes/139Czz01", "boxes/139c0002", "st/2.5020.1.0", "st/2.5020.2.0.H", "st/2.5020.3.0C",
              "st/2.5020.4.0N", "hs/139C0001H", "hs/139C0001", "hs/139C0002Q"})
            std::filesystem::create_directories(Path(d));
    }

    // The records as "address flavour directory-below-the-test-directory", in directory order.
    std::vector<std::string> Resolve(const std::string& mask, const std::string& templ, int32_t flavour,
                                     bool expectOk = true, std::string* error = nullptr) {
        TFileBoxDirColl into;
        std::string errorText;
        EXPECT_EQ(GetFileBoxDirColl({mask, Path(templ), flavour, nullptr, nullptr, &errorText}, into),
                  expectOk)
            << errorText;
        if (error) *error = errorText;
        std::vector<std::string> out;
        for (int64_t i = 0; i < into.Count(); ++i) {
            const TFileBoxDirRecord& r = *into.Rec(i);
            // The directory is made relative to the test directory, so expected texts do not
            // depend on where that lies.
            out.push_back(FidoAddrStr(r.Address) + " " + FlavourToChar(r.Flavour) + " " +
                          std::filesystem::relative(r.Dir, dir_.Path()).string());
        }
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(FileBoxDirs, TemplatesResolveAgainstTheDirectoriesThatExist) {
    // In the hexadecimal rows net 5020 is 139C (4096 + 768 + 144 + 12). In base 32 it is 4SS (4 *
    // 1024 + 28 * 32 + 28, S being digit 28), so 024SS001.00 reads as 02, 4SS, 001 and 00.
    struct Case {
        const char* Mask;
        const char* Template;
        // FlavourAny leaves the flavour to the status letter in the directory name; another value
        // here is the flavour of the expected records.
        int32_t Flavour;
        V Expected;
    } cases[] = {
        // One concrete address: the directory whether or not it exists.
        {"2:5020/1", "boxes/%NET.%NODE", FlavourNormal, {"2:5020/1 N boxes/5020.1"}},
        {"2:5020/7", "boxes/%NET.%NODE", FlavourHold, {"2:5020/7 H boxes/5020.7"}},
        {"2:5020/*.0",
         "boxes/%net.%node",
         FlavourNormal,
         {"2:5020/1 N boxes/5020.1", "2:5020/22 N boxes/5020.22"}},
        {"2:*/*.0",
         "boxes/%NET.%NODE",
         FlavourCrash,
         {"2:5020/1 C boxes/5020.1", "2:5020/22 C boxes/5020.22", "2:5021/3 C boxes/5021.3"}},
        {"2:50*/*.0",
         "boxes/%NET.%NODE",
         FlavourCrash,
         {"2:5020/1 C boxes/5020.1", "2:5020/22 C boxes/5020.22", "2:5021/3 C boxes/5021.3"}},
        {"2:5020/*.0",
         "boxes/%HNET%HNODE",
         FlavourNormal,
         {"2:5020/1 N boxes/139C0001", "2:5020/2 N boxes/139c0002"}},
        // The long mail form: the status letter after an optional dot, normal without one.
        {"2:5020/*.0",
         "st/%LTMAIL",
         FlavourAny,
         {"2:5020/1 N st/2.5020.1.0", "2:5020/2 H st/2.5020.2.0.H", "2:5020/3 C st/2.5020.3.0C"}},
        {"2:5020/1", "st/%LTMAIL", FlavourHold, {"2:5020/1 H st/2.5020.1.0H"}},
        {"2:5020/*.0",
         "hs/%HNET%HNODE%TSTATUS",
         FlavourAny,
         {"2:5020/1 N hs/139C0001", "2:5020/1 H hs/139C0001H"}},
        // The short mail form in base 32.
        {"2:5020/1", "%STMAIL", FlavourHold, {"2:5020/1 H 024SS001.00H"}},
        {"2:5020/1", "%STMAIL", FlavourNormal, {"2:5020/1 N 024SS001.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mask) + " " + c.Template);
        V got = Resolve(c.Mask, c.Template, c.Flavour);
        // Both sides are sorted, so the order in which directories are listed does not matter,
        // while a missing, extra or doubled record still fails.
        std::sort(got.begin(), got.end());
        V want = c.Expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(FileBoxDirs, FailuresSayWhatIsMissing) {
    std::string error;
    Resolve("2:5020/*", "boxes/%NET.%NODE", FlavourNormal, false, &error);
    EXPECT_EQ(error, "No macro for point.");
    Resolve("*:*/1", "boxes/%NODE", FlavourNormal, false, &error);
    EXPECT_EQ(error, "No macro for zone, net, point.");
    // The address is complete here, but FlavourAny still leaves the flavour open, and the template
    // has no macro to take it from.
    Resolve("2:5020/1", "boxes/%NET.%NODE", FlavourAny, false, &error);
    EXPECT_EQ(error, "No macro for status.");
    Resolve("2:5020/*.0", "hs/%TSTATUS%HNET%HNODE", FlavourAny, false, &error);
    EXPECT_EQ(error, "Variable-length status macro must be at the end of a directory name");
    // For a mask that is no address only the failure is checked, not its text.
    TFileBoxDirColl into;
    EXPECT_FALSE(GetFileBoxDirColl(
        {"not an address", Path("boxes/%NODE"), FlavourNormal, nullptr, nullptr, &error}, into));
}

TEST_F(FileBoxDirs, TwoBoxesInOneDirectoryAreReported) {
    TFileBoxDirColl into;
    std::string error;
    uint8_t mode = 4;
    std::string dir2 = Path("sent");
    ASSERT_TRUE(
        GetFileBoxDirColl({"2:5020/*.0", Path("boxes/%NET.%NODE"), FlavourHold, &mode, &dir2, &error}, into));
    EXPECT_EQ(into.Rec(0)->Mode, 4);
    EXPECT_EQ(into.Rec(0)->Dir2, dir2);
    // The same collection is passed again, so the new record meets those of the first call. The
    // clash is one of directories: same address, other flavour, and a template without macros
    // still collide. The message names the newcomer first.
    EXPECT_FALSE(
        GetFileBoxDirColl({"2:5020/1", Path("boxes/5020.1"), FlavourCrash, nullptr, nullptr, &error}, into));
    EXPECT_EQ(error,
              "2:5020/1 (C) and 2:5020/1 (H) have the same filebox directory (" + Path("boxes/5020.1") + ")");
}

TEST_F(FileBoxDirs, BoxFilesAreScannedAndCollected) {
    Write("boxes/5020.1/file.zip", "12345");
    Write("boxes/5020.1/.hidden");
    Write("boxes/5020.22/other.zip", "1");
    auto boxes = std::make_unique<TFileBoxCfgColl>();
    boxes->Root = dir_.Path().string();
    auto box = std::make_unique<TFileBoxCfg>();
    box->Flavour = FlavourHold;
    box->Addrs = "2:5020/*.0";
    // The part before the bar is the template and the part after it the second directory, both
    // taken below Root.
    box->Dirs = "boxes/%NET.%NODE|sent";
    boxes->Add(std::move(box));
    Out().SetFileBoxes(std::move(boxes));
    std::unique_ptr<TOutNodeColl> nodes = Out().GetOutColl(false);
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->Count(), 2);
    // Status16 holds one bit per flavour. The size of 5 is that of "12345" alone, so the hidden
    // file adds nothing.
    EXPECT_EQ(nodes->At(0)->Status16, 1u << FlavourHold);
    EXPECT_EQ(nodes->At(0)->Size, 5u);
    std::unique_ptr<TOutFileColl> files =
        Out().CollectNodeFiles(Addr(2, 5020, 1), 0xFFFF, false, nullptr, nullptr);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->Count(), 1);
    EXPECT_EQ(files->File(0)->Name, Path("boxes/5020.1/file.zip"));
    EXPECT_EQ(files->File(0)->Action, 4);
    EXPECT_EQ(files->File(0)->Dir2, Path("sent"));
    EXPECT_EQ(files->File(0)->ActionText(), "F/Move");
    // The box holds files for Hold only; asking for Crash gives a null pointer, not an empty
    // collection.
    EXPECT_EQ(Out().CollectNodeFiles(Addr(2, 5020, 1), 1 << FlavourCrash, false, nullptr, nullptr), nullptr);
}

} // namespace
