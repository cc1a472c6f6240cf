#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "config/inbound/BadWazoo.h"
#include "config/records/CfgContainer.h"
#include "config/records/MiscRecs.h"
#include "core/text/NumUtil.h"
#include "tests/engine/traffic/TrafficFixture.h"
#include "tests/support/WaitFor.h"

namespace {

namespace fs = std::filesystem;

class ReceiveSessionTest : public TrafficTest {
protected:
    void SetUp() override {
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
        TrafficTest::SetUp();
    }

    // binkd's flow list for us: each file sent and deleted once we have it.
    void Spool(TBinkdNode& node, const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> paths;
        for (const auto& [name, data] : files) {
            WriteTestFile(node.Root + "/spool/" + name, data);
            paths.push_back(node.Root + "/spool/" + name);
        }
        node.Flow(paths);
    }

    void PostProcessors(std::initializer_list<std::string_view> masks,
                        std::initializer_list<std::string_view> commands) {
        auto a = std::make_unique<TExtCollA>();
        a->SetFromArray(masks);
        auto b = std::make_unique<TExtCollB>();
        b->SetFromArray(commands);
        Cfg().ExtA = std::move(a);
        Cfg().ExtB = std::move(b);
    }

    static size_t Lines(const std::string& path) {
        std::ifstream in(path);
        return static_cast<size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    }
};

// binkd is cut off after about 24 KB of a file: what arrived stays in the store and the next
// session resumes from there.
TEST_F(ReceiveSessionTest, KeepsACutFileAndResumesItFromItsOffsetNextSession) {
    TBinkdNode node(Home("binkd"), "secret");
    const std::string big = TestBytes(300 * 1024, 7);
    Spool(node, {{"big.bin", big}});
    auto cut = [&](TWireTap& tap) {
        ASSERT_TRUE(tap.WaitHeld());
        pid_t session = 0;
        ASSERT_TRUE(WaitUntil([&] { return (session = node.SessionPid("sending ")) != 0; }));
        ::kill(session, SIGTERM);
        tap.Cut();
    };
    CallBinkd(node, 24 * 1024, cut);
    ASSERT_EQ(BWZList()->Count(), 1) << host_.Text();
    const TBWZRec& entry = *BWZList()->Entry(0);
    EXPECT_GT(entry.Received, 16383);
    EXPECT_LT(entry.Received, static_cast<int32_t>(big.size()));
    EXPECT_FALSE(entry.InUse);
    EXPECT_EQ(fs::file_size(BWZDataFileName(entry)), static_cast<uintmax_t>(entry.Received));
    EXPECT_TRUE(host_.Logged("is temporarily stored as")) << host_.Text();
    EXPECT_FALSE(fs::exists(SecureInbound() + "/big.bin"));
    const std::string offset = IntToStrSep(entry.Received);

    NewSession();
    CallBinkd(node);
    EXPECT_TRUE(host_.Logged("4 Receiving from offset " + offset)) << host_.Text();
    EXPECT_EQ(TestFileText(SecureInbound() + "/big.bin") == big, true);
    EXPECT_EQ(BWZList()->Count(), 0);
    EXPECT_TRUE(node.FlowEmpty());
}

// What this system cannot take now binkd keeps for later; only the oversized request is
// refused, and binkd forgets it.
TEST_F(ReceiveSessionTest, DelaysWhatItCannotTakeNowAndRefusesAnOversizedRequest) {
    UpdateMemVorIni([](TMemVorIni& v) { v.UseOEM = true; });
    host_.TextAtoms[AtomAcceptFilesForbidden] = "*.txt";
    const std::string longName(130, '\xA0');
    TBinkdNode node(Home("binkd"), "secret");
    Spool(node, {{"later.txt", "later"},
                 {longName, "long"},
                 {"big.req", std::string(70000, 'r')},
                 {"fine.zip", "zip"}});
    CallBinkd(node);
    EXPECT_EQ(TestFileText(SecureInbound() + "/fine.zip"), "zip");
    EXPECT_TRUE(host_.Logged("\"later.txt\" will be accepted later")) << host_.Text();
    EXPECT_TRUE(host_.Logged("is too long a name to be stored here")) << host_.Text();
    EXPECT_TRUE(host_.Logged("Size of \"big.req\" is too large (70,000) - refusing")) << host_.Text();
    const std::string flow = TestFileText(node.Root + "/outb/139c0002.flo");
    // binkd marks a line it is done with by "~".
    const std::string spool = node.Root + "/spool/";
    EXPECT_NE(flow.find("^" + spool + "later.txt"), std::string::npos);
    EXPECT_NE(flow.find("^" + spool + longName), std::string::npos);
    EXPECT_NE(flow.find("~" + spool + "big.req"), std::string::npos);
    EXPECT_TRUE(fs::exists(node.Root + "/spool/later.txt"));
    EXPECT_FALSE(fs::exists(node.Root + "/spool/big.req"));
}

// binkd sends the bytes of a name as they stand on its disk: a UTF-8 name is kept as it is, and
// only one that is no UTF-8 is read as the OEM code page.
TEST_F(ReceiveSessionTest, KeepsAUtf8NameAndConvertsAnOemOne) {
    UpdateMemVorIni([](TMemVorIni& v) { v.UseOEM = true; });
    const std::string utf8 =
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82-caf\xc3\xa9-\xc3\xbc.txt"; // "Привет-café-ü"
    const std::string oem = "\x8f\xe0\xa8\xa2\xa5\xe2.txt"; // "Привет" in CP866
    TBinkdNode node(Home("binkd"), "secret");
    Spool(node, {{utf8, "utf-8 name"}, {oem, "oem name"}});
    CallBinkd(node);
    EXPECT_EQ(TestFileText(SecureInbound() + "/" + utf8), "utf-8 name") << host_.Text();
    EXPECT_EQ(TestFileText(SecureInbound() + "/\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82.txt"),
              "oem name")
        << host_.Text();
    EXPECT_EQ(DirectoryFiles(SecureInbound()).size(), 2u);
}

TEST_F(ReceiveSessionTest, AFreeSpaceLimitAboveTheFreeSpaceDelaysEveryFile) {
    UpdateMemVorIni([](TMemVorIni& v) { v.FreeSpaceLimit = 1 << 30; });
    TBinkdNode node(Home("binkd"), "secret");
    Spool(node, {{"a.zip", "a"}});
    CallBinkd(node);
    EXPECT_TRUE(host_.Logged("Not sufficient disk space. File 'a.zip' (1) delayed.")) << host_.Text();
    EXPECT_FALSE(fs::exists(SecureInbound() + "/a.zip"));
    EXPECT_FALSE(node.FlowEmpty());
}

// A "#" row runs once for each file it matches as it is placed, a plain row once at session end.
TEST_F(ReceiveSessionTest, RunsImmediatePostProcessorsPerFileAndDeferredOnesOncePerSession) {
    const std::string immediate = Home("immediate.out"), deferred = Home("deferred.out");
    PostProcessors({"*.zip", "*.pkt"},
                   {"#sh -c 'echo x >> " + immediate + "'", "sh -c 'echo y >> " + deferred + "'"});
    TBinkdNode node(Home("binkd"), "secret");
    Spool(node, {{"a.zip", "a"}, {"b.zip", "b"}, {"c.pkt", "c"}, {"d.pkt", "d"}});
    CallBinkd(node);
    EXPECT_TRUE(WaitUntil([&] { return Lines(immediate) == 2; })) << host_.Text();
    EXPECT_FALSE(fs::exists(deferred));
    Traffic().RunDeferredPostProcessors();
    EXPECT_TRUE(WaitUntil([&] { return Lines(deferred) == 1; })) << host_.Processes.Text();
    EXPECT_EQ(Lines(immediate), 2u);
}

} // namespace
