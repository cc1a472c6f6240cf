/*
 * Puts file offers to AcceptFile without a remote and checks the answer, the log and what is left
 * on disk. The batch of a BinkP protocol built on a socket pair carries each offer, and Offer
 * finishes an accepted file at once, so one test can make many offers in a row. Settings, host
 * atoms and marks left by earlier offers stay in force between them, so the order of the offers
 * inside a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/inbound/BadWazoo.h"
#include "core/io/Files.h"
#include "protocols/binkp/BinkP.h"
#include "tests/engine/traffic/TrafficFixture.h"
#include "tests/support/ports/FdPort.h"

namespace {

namespace fs = std::filesystem;

class AcceptFileTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        protocol_ = CreateBinkP(*line_.Port);
        // Offer dereferences RxBatch without a check, so the batch must exist before the first
        // offer.
        protocol_->RxBatch = std::make_unique<TBatch>();
    }

    // The answer to one offer; an accepted file is dropped again as cut off at its start.
    TAcceptAnswer Offer(const std::string& name, uint32_t size = 100) {
        TBatch& rx = *protocol_->RxBatch;
        rx.Clear();
        rx.FileName = name;
        rx.Size = size;
        // The time is the same for each offer, so a file on disk can be given the same stamp to
        // pass for the one offered.
        rx.FileTime = 1700000000;
        TAcceptAnswer answer = Traffic().AcceptFile(*protocol_);
        // No byte has been written at this point, so nothing is worth keeping: the name test below
        // relies on this when it expects an empty store after an accepted offer.
        if (answer == TAcceptAnswer::Accept)
            Traffic().FinishRece(*protocol_, TReceiveDisposition::Unfinished);
        return answer;
    }

    // Every file below the test's directory, outside the configuration and the store.
    std::vector<std::string> Written() {
        std::vector<std::string> files;
        // The configuration is left out by directory, the two lists of the store by file name
        // wherever they lie.
        for (const auto& entry : fs::recursive_directory_iterator(Dirs.Home))
            if (entry.is_regular_file() && entry.path().string().find("/cfg/") == std::string::npos &&
                entry.path().filename() != "badwazoo.lst" && entry.path().filename() != "registry.ini")
                files.push_back(entry.path().string());
        return files;
    }

    TSocketPairPort line_ = MakeSocketPairPort();
    std::unique_ptr<TBinkP> protocol_;
};

// Only the refusals that make a sender forget a file for good are refusals; whatever this
// system cannot do now is a delay.
TEST_F(AcceptFileTest, RefusesOnlyBadNamesAndDelaysWhatItCannotStore) {
    struct Case {
        const char* what;
        std::string name;
        TAcceptAnswer answer;
        const char* logged;
    };
    const Case cases[] = {
        {"parent directory", "../x", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"directory part", "a/b", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"backslash", "a\\b", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"dot", ".", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"dot dot", "..", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"question mark", "a?.zip", TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"control character", std::string("a\x01.zip"), TAcceptAnswer::Refuse, "0 Invalid file name"},
        {"blanks around", "  ok.zip ", TAcceptAnswer::Accept, "contains invalid characters around - trimmed"},
        {"empty", "", TAcceptAnswer::Delay, "File with empty name skiped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Offer(c.name), c.answer);
        EXPECT_TRUE(host_.Logged(c.logged)) << host_.Text();
    }
    // The message after << is evaluated only when the check fails, so Written()[0] is not reached
    // on an empty list.
    EXPECT_TRUE(Written().empty()) << Written()[0];
    EXPECT_EQ(BWZList()->Count(), 0);
}

TEST_F(AcceptFileTest, DelaysANameTooLongOnceConvertedFromTheOemCodePage) {
    // With UseOEM on, each byte A0 is read as one CP866 letter, which takes two bytes in UTF-8.
    UpdateMemVorIni([](TMemVorIni& v) { v.UseOEM = true; });
    // 130 CP866 letters take 260 bytes in UTF-8.
    EXPECT_EQ(Offer(std::string(130, '\xA0')), TAcceptAnswer::Delay);
    EXPECT_TRUE(host_.Logged("is too long a name to be stored here")) << host_.Text();
    // 120 letters become 240 bytes and still fit, so it is the converted length that counts: the
    // 130 bytes of the name above would have fitted as they came.
    EXPECT_EQ(Offer(std::string(120, '\xA0')), TAcceptAnswer::Accept);
    EXPECT_TRUE(Written().empty());
}

TEST_F(AcceptFileTest, DelaysForTheFreeSpaceLimitTheEventAtomsAndTheTicMarks) {
    UpdateMemVorIni([](TMemVorIni& v) { v.FreeSpaceLimit = 1 << 30; });
    EXPECT_EQ(Offer("big.zip"), TAcceptAnswer::Delay);
    EXPECT_TRUE(host_.Logged("3 Not sufficient disk space. File 'big.zip' (100) delayed.")) << host_.Text();
    // The skip mark of the free-space delay holds back the next TIC.
    UpdateMemVorIni([](TMemVorIni& v) { v.FreeSpaceLimit = 0; });
    // The first TIC uses the mark up: a.tic is delayed although the limit is off again, and b.tic
    // right after it is accepted. Another TIC offered before a.tic would take the delay in its
    // place.
    EXPECT_EQ(Offer("a.tic"), TAcceptAnswer::Delay);
    EXPECT_EQ(Offer("b.tic"), TAcceptAnswer::Accept);

    host_.TextAtoms[AtomAcceptFilesForbidden] = "*.txt";
    EXPECT_EQ(Offer("readme.txt"), TAcceptAnswer::Delay);
    EXPECT_TRUE(host_.Logged(
        "\"readme.txt\" will be accepted later, reason is \"*.txt\" forbidden, matched \"*.txt\""))
        << host_.Text();
    // The forbidden mask also matches readme.txt, so it has to go before the required mask can be
    // seen to cause the delay.
    host_.TextAtoms.clear();
    host_.TextAtoms[AtomAcceptFilesRequired] = "%ARCMAIL%";
    EXPECT_EQ(Offer("readme.txt"), TAcceptAnswer::Delay);
    // %ARCMAIL% stands for a group of names rather than a literal mask, and 0000ABCD.MO0 is one of
    // them.
    EXPECT_EQ(Offer("0000ABCD.MO0"), TAcceptAnswer::Accept);
}

TEST_F(AcceptFileTest, RefusesAnOversizedRequestAndAFileItHasWhole) {
    host_.IsOutgoing = false;
    NewSession();
    EXPECT_EQ(Offer("big.req", 70000), TAcceptAnswer::Refuse);
    EXPECT_TRUE(host_.Logged("3 Size of \"big.req\" is too large (70,000) - refusing")) << host_.Text();
    // A refused request counts as handled too.
    EXPECT_TRUE(Traffic().RequestHandled);

    WriteTestFile(SecureInbound() + "/have.zip", std::string(100, 'h'));
    // Name and size already match the file on disk, but its time is that of the write just made,
    // so the offer is taken as a different file. Once the time is 1700000000 as well, all three
    // agree and the same offer is refused.
    EXPECT_EQ(Offer("have.zip"), TAcceptAnswer::Accept);
    ASSERT_TRUE(SetFileUnixTime(SecureInbound() + "/have.zip", 1700000000));
    EXPECT_EQ(Offer("have.zip"), TAcceptAnswer::Refuse);
}

} // namespace
