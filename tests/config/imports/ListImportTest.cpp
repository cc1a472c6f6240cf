/*
 * Checks the plain list files that supply passwords and node overrides beside the configuration:
 * their syntax, nested includes, file permissions and the effect on lookups. A test writes a list,
 * names it in the configuration's AuxFile, runs the import and then reads the log and the shared
 * imported lists. Those lists outlive a single import and a single test, so the fixture empties
 * them before and after. Overrides also reach the node cache and the line menus, which is why the
 * fixture compiles a small nodelist and records window messages.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/imports/ImportLog.h"
#include "config/imports/ImportedOverrides.h"
#include "config/imports/ImportedPasswords.h"
#include "config/imports/ListImport.h"
#include "config/nodelist/AdvNodeLookup.h"
#include "config/store/CfgStore.h"
#include "core/ftn/xFido.h"
#include "platform/Ownership.h"
#include "tests/config/NodelistFixture.h"
#include "tests/support/RecordingSink.h"

namespace {

// Node 2:5020/2 has a phone but no TCP/IP data, so any IP way found for it later must come from an
// import.
const std::string Net5020 = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                            "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                            ",2,Node_Two,Town,Op,7-095-111-0002,9600,V34\r\n";

class ListImportTest : public NodelistTest {
protected:
    // The configuration is closed and opened again with its directories inside the temporary one,
    // so that relative list names are found there. The nodelist is compiled after that, as it
    // belongs to the new configuration.
    void SetUp() override {
        DoneConfig();
        TCfgDirs dirs;
        dirs.Home = Temp.Path().string();
        dirs.Config = Temp / "cfg";
        ASSERT_TRUE(InitConfigDirs(dirs));
        AfterLoad(Cfg());
        ASSERT_TRUE(Compile({WriteFile("nodelist.001", Net5020)}));
        SetImportLog([this](std::string_view line) { Log.emplace_back(line); });
        Reset();
        // The lists written here are ours alone whatever the umask of the caller.
        savedMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(savedMask_);
        // The check set by a test refers to its local variables and must not survive it.
        SetPrivateGroupCheck(nullptr);
        Reset();
        SetImportLog(nullptr);
        // Nodes looked up with a test's overrides would otherwise be handed to the next test.
        ClearNodeCache();
        DoneConfig();
    }
    static void Reset() {
        // Swaps in an empty pointer and frees the list that was there before.
        ImportedPasswords().Exchange(nullptr).reset();
        ImportedOverrides(true).Exchange(nullptr).reset();
        ImportedOverrides(false).Exchange(nullptr).reset();
    }

    // In 0646 the group may read but not write, so it is the permission of others alone that gets
    // the file skipped.
    static void OthersMayWrite(const std::string& path) { ::chmod(path.c_str(), 0646); }

    std::vector<std::string> Log;
    TRecordingDispatcher Window;
    mode_t savedMask_ = 022;
};

TEST_F(ListImportTest, PasswordListWithIncludesAndBadLines) {
    // The first entry gives two nodes one password. %7C stands for "|", so node 3 gets p|q, and a
    // further field after it is ignored. The file includes itself once, which must neither loop
    // nor add entries twice.
    const std::string main = WriteFile("pw.lst", "# session passwords\n"
                                                 "2:5020/1 2:5020/2|one\n"
                                                 "INCLUDE a.lst\n"
                                                 "include pw.lst\n"
                                                 "bad/addr|x\n"
                                                 "2:5020/3|p%7Cq|ignored\n"
                                                 "2:5020/4|%G1\n"
                                                 "|nothing\n"
                                                 "2:5020/5|\n"
                                                 "INCLUDE missing.lst\n");
    const std::string a = WriteFile("a.lst", "2:5020/6|six\nINCLUDE b.lst\nINCLUDE pw.lst\n");
    // %20 is a space: the password is trimmed after decoding, so node 7 ends up with plain seven.
    const std::string b = WriteFile("b.lst", "; the last one\n2:5020/7|%20seven%20\n2:5020/8 eight\n");
    // The blanks around the name must not become part of the path.
    Cfg().Passwords->AuxFile = " pw.lst ";

    ImportPasswordList();

    // Fetches the parser's own message, so the expected log line follows any change of its
    // wording.
    std::string badAddr;
    EXPECT_FALSE(ParseAddrListMsg("bad/addr", &badAddr));
    ASSERT_EQ(Log.size(), 7u);
    EXPECT_EQ(Log[0], "PWD-IMPORT: " + badAddr);
    // Every line left out is named by its file and line, never shown: it may hold a password.
    EXPECT_EQ(Log[1], "PWD-IMPORT: " + main + ":7: a bad % escape: line skipped");
    EXPECT_EQ(Log[2], "PWD-IMPORT: " + main + ":8: it lacks the addresses: line skipped");
    EXPECT_EQ(Log[3], "PWD-IMPORT: " + main + ":9: it lacks the password: line skipped");
    // Just the start and the path are compared; the rest of this message about the missing file is
    // left open.
    EXPECT_TRUE(Log[4].starts_with("PWD-IMPORT: SYS")) << Log[4];
    EXPECT_NE(Log[4].find(Temp / "missing.lst"), std::string::npos) << Log[4];
    // Comes after the complaints about the main file although a.lst, which leads to b.lst, is
    // included on its third line: a file is read to its end before its includes are opened.
    EXPECT_EQ(Log[5], "PWD-IMPORT: " + b + ":3: no \"|\" between addresses and a password: line skipped");
    // Counts entries, not nodes: nodes 1 and 2 share one, and 3, 6 and 7 have one each.
    EXPECT_EQ(Log[6], "PWD-IMPORT: 4 password(s) imported from " + main + ", " + a + ", " + b);

    // Nodes 4 and 5 stood on rejected lines, so their lookup gives an empty password.
    const std::pair<int, const char*> looked[] = {{1, "one"}, {2, "one"}, {3, "p|q"},  {4, ""},
                                                  {5, ""},    {6, "six"}, {7, "seven"}};
    for (const auto& [node, password] : looked)
        EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, node, 0}), password) << node;
}

TEST_F(ListImportTest, ListFilesOthersCanWriteAreSkipped) {
    const std::string main = WriteFile("pw.lst", "2:5020/1|one\nINCLUDE b.lst\n");
    const std::string b = WriteFile("b.lst", "2:5020/7|seven\n");
    Cfg().Passwords->AuxFile = "pw.lst";
    OthersMayWrite(b);
    ImportPasswordList();
    // A skipped include costs just its own entries; the main list is still taken over.
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log[0], "PWD-IMPORT: " + b + " can be written by other users: skipped");
    EXPECT_EQ(Log[1], "PWD-IMPORT: 1 password(s) imported from " + main);
    EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, 1, 0}), "one");
    EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, 7, 0}), "");

    Log.clear();
    OthersMayWrite(main);
    // Rewriting an existing file leaves its mode alone, so the new text is still in a file that
    // others can write.
    WriteFile("pw.lst", "2:5020/1|changed\n");
    ImportPasswordList();
    EXPECT_EQ(Log,
              std::vector<std::string>{"PWD-IMPORT: " + main + " can be written by other users: skipped"});
    EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, 1, 0}), "one") << "the list read before stays";
}

// 0620: the group may write the file, others may not. Whether that group is the owner's own is
// the injected check's answer, so both outcomes are seen whatever group the test user has.
TEST_F(ListImportTest, GroupWritableListsAreReadOnlyWhenTheGroupIsTheOwnersOwn) {
    const std::string main = WriteFile("pw.lst", "2:5020/1|one\nINCLUDE b.lst\n");
    const std::string b = WriteFile("b.lst", "2:5020/7|seven\n");
    Cfg().Passwords->AuxFile = "pw.lst";
    ASSERT_EQ(::chmod(b.c_str(), 0620), 0);
    struct stat st {};
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    const std::string group = plat::GroupName(st.st_gid);
    std::vector<uint32_t> asked;
    bool privateGroup = false;
    // The answer is read through a reference, so changing privateGroup below changes the outcome
    // without setting the check again.
    SetPrivateGroupCheck([&](uint32_t gid) {
        asked.push_back(gid);
        return privateGroup;
    });

    ImportPasswordList();
    // Asked once, for b.lst: the main list is not writable by its group, so the question does not
    // arise for it.
    EXPECT_EQ(asked, std::vector<uint32_t>{st.st_gid});
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "PWD-IMPORT: " + b + " can be written by the members of its group " + group +
                           ", which is not its owner's own: skipped",
                       "PWD-IMPORT: 1 password(s) imported from " + main,
                   }));
    EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, 7, 0}), "");

    Log.clear();
    privateGroup = true;
    ImportPasswordList();
    EXPECT_EQ(Log, std::vector<std::string>{"PWD-IMPORT: 2 password(s) imported from " + main + ", " + b});
    EXPECT_EQ(ImportedPasswords().GetPassword({2, 5020, 7, 0}), "seven");

    // The nodes files are read the same way.
    Log.clear();
    privateGroup = false;
    const std::string nodes = WriteFile("ip.lst", "2:5020/2|\"host.example\"\n");
    ASSERT_EQ(::chmod(nodes.c_str(), 0620), 0);
    TIPNodeOvrColl target;
    // False together with an untouched target tells the caller that nothing was read.
    EXPECT_FALSE(ImportNodeOverrides(target, nodes, false));
    EXPECT_EQ(target.Count(), 0);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_TRUE(Log[0].starts_with("OVR-IMPORT: " + nodes + " can be written by the members of its group"))
        << Log[0];
}

TEST_F(ListImportTest, DialupNodesFileGetsItsTimeRangesAsFlags) {
    // The time range of node 10 turns into a flag, with J for hour 9 and S for hour 18 when A is
    // 0. Blanks around the bar are allowed. Node 12 has an IP address, which is no valid way on
    // the dial-up side.
    const std::string file = WriteFile("dial.lst", "2:5020/10|7-095-111-2222,09:00-18:00\n"
                                                   "2:5020/11 | 7-095-111-3333,CM\n"
                                                   "2:5020/12|10.0.0.12,IBN\n"
                                                   "bad|7-1-1\n");
    Cfg().DialupNodeOvrs->AuxFile = "dial.lst";

    ImportDialupOverrides();

    // The expected lines are built from the texts the checks themselves return, so the test does
    // not depend on their wording.
    std::string badWay, ipError, addrError;
    EXPECT_FALSE(CheckOverride("10.0.0.12,IBN", true, &badWay, &ipError));
    EXPECT_FALSE(ParseFidoAddrMsg("bad", &addrError));
    const std::vector<std::string> want = {
        "OVR-IMPORT: 2:5020/12|10.0.0.12,IBN - " + ipError + " (" + badWay + ")",
        "OVR-IMPORT: " + addrError,
        "OVR-IMPORT: 2 dial-up node override(s) imported from " + file,
    };
    EXPECT_EQ(Log, want);
    EXPECT_EQ(ImportedOverrides(true).FindOverride({2, 5020, 10, 0}), "7-095-111-2222,U,TJSL");
    EXPECT_EQ(ImportedOverrides(true).FindOverride({2, 5020, 11, 0}), "7-095-111-3333,U,CM");
    EXPECT_FALSE(ImportedOverrides(true).FindOverride({2, 5020, 12, 0}));
    // One message for the whole import, not one for each override.
    EXPECT_EQ(Window.Sink->Count(WM_REBUILD_LINE_MENUS), 1);
}

TEST_F(ListImportTest, IpNodesFileReachesNodesAlreadyCached) {
    const TFidoAddress node{2, 5020, 2, 0};
    // This lookup puts the node into the cache before the import; without it the test could not
    // tell whether stale nodes are dropped.
    const auto before = GetAdvNode(node);
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->IpWays, nullptr);
    const std::string file = WriteFile("ip.lst", "2:5020/2|10.0.0.2,IBN\n");
    Cfg().IPNodeOvrs->AuxFile = "ip.lst";

    ImportIPOverrides();

    EXPECT_EQ(Log, std::vector<std::string>{"OVR-IMPORT: 1 TCP/IP node override(s) imported from " + file});
    const auto after = GetAdvNode(node);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->IpWays, nullptr) << "the node cache still held the node without the imported host";
    EXPECT_EQ(after->IpWays->At<TAdvNodeData>(0)->IpHost, "10.0.0.2");
    EXPECT_EQ(Window.Sink->Count(WM_REBUILD_LINE_MENUS), 1);
}

TEST_F(ListImportTest, NoFileNameOrNoFileChangesNothing) {
    // No file name is set yet, so this call has nothing to read.
    ImportPasswordList();
    Cfg().Passwords->AuxFile = "absent.lst";
    ImportPasswordList();
    Cfg().IPNodeOvrs->AuxFile = "absent.lst";
    ImportIPOverrides();
    // An absent main list is passed over in silence, unlike a missing INCLUDE, which is logged.
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Window.Sink->Count(WM_REBUILD_LINE_MENUS), 0);
}

} // namespace
