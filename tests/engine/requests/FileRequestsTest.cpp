/*
 * These tests hand request lines to the request answering code and check what it attaches, logs
 * and leaves on disk. Some run a whole session in which binkd calls over loopback and collects its
 * answers; others call AnswerFileRequests or ReportReq directly, so nothing is sent and the flow
 * list itself can be examined. In the expectations here, files found in the request directories
 * are listed in a .HRQ file, while answers from an external processor go to a .FLO file. Options,
 * limits and facts sit in the shared configuration and in req_, and each test sets them before the
 * request is made.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "config/inbound/ReqLines.h"
#include "config/ini/MemVorIni.h"
#include "core/text/NumUtil.h"
#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutStatus.h"
#include "tests/engine/requests/RequestsFixture.h"

namespace {

namespace fs = std::filesystem;

class FileRequestsTest : public RequestsTest {
protected:
    // The skip leaves SetUp before the fixture is prepared, and it applies to the whole class,
    // including the tests that never start binkd.
    void SetUp() override {
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
        RequestsTest::SetUp();
    }

    // The base name is the caller's net and node in hex: 5020 is 139C and node 1 is 0001.
    std::string FlowList(const char* ext) const { return TestFileText(OutRoot() + "/139C0001" + ext); }
    bool Logged(const std::string& part) { return req_.Logged(part); }
};

// One request file asks for an alias, a mask and plain names; the count limit of a public
// session lets three through and refuses the fourth, all within the one session.
TEST_F(FileRequestsTest, BinkdGetsAnAliasAMaskAndFilesWithinTheLimits) {
    AddDir(Home("pub"));
    WriteTestFile(Home("pub/FILES.ZIP"), "files");
    WriteTestFile(Home("pub/notes.txt"), "notes");
    WriteTestFile(Home("pub/MORE.ZIP"), "more");
    WriteTestFile(Home("aliased/real.bin"), "aliased");
    AddAlias("ALIAS", Home("aliased/real.bin"));
    // The four files hold 21 bytes together, far below the 1 KB size limit, so a refusal here can
    // come from the count alone.
    req_.IntAtoms[AtomFreqCountPublic] = 3;
    req_.IntAtoms[AtomFreqSizePublic] = 1;
    NewRequestSession();
    auto node = MakeBinkd();
    BinkdRequests(*node, {"ALIAS", "*.txt", "FILES.ZIP", "MORE.ZIP"});

    // The expected order is by name, not by request: ALIAS is asked for first, yet its file
    // arrives under its real name, real.bin, and is compared last. The size is asserted first
    // because the indexing below would otherwise run past the end.
    const auto received = DirectoryFiles(node->Root + "/inb-ns");
    ASSERT_EQ(received.size(), 3u) << req_.Text() << node->Log();
    EXPECT_EQ(received[0], std::make_pair(std::string("FILES.ZIP"), std::string("files")));
    EXPECT_EQ(received[1], std::make_pair(std::string("notes.txt"), std::string("notes")));
    EXPECT_EQ(received[2], std::make_pair(std::string("real.bin"), std::string("aliased")));
    EXPECT_TRUE(Logged("4 File request \"ALIAS\" processed")) << req_.Text();
    EXPECT_TRUE(Logged("4  " + Home("pub/MORE.ZIP") + " (4b, ")) << req_.Text();
    EXPECT_TRUE(Logged(") exceeds by count\n4 Maximum of 3 files is allowed")) << req_.Text();
    EXPECT_TRUE(Logged("4 Total 3 requested file(s) attached")) << req_.Text();
    // The answer list names them without an action: kept after sending.
    EXPECT_TRUE(fs::exists(Home("aliased/real.bin")));
    EXPECT_TRUE(fs::exists(Home("pub/FILES.ZIP")));
}

// One row of the limits table. A limit of -1 is left unset on the host, Attached is the number of
// lines expected in the flow list, and Lines are pieces of the log that must turn up in this
// order.
struct TLimitCase {
    const char* Name;
    int32_t Count, SizeKb, Minutes;
    uint32_t Speed;
    std::vector<int64_t> Sizes;
    size_t Attached;
    std::vector<std::string> Lines;
};

// The limits in their order, each refusal logged per file and its maximum once; the time limit
// is counted in 64 bits, so that it holds at TCP/IP speeds; a file already attached is not
// counted again.
TEST_F(FileRequestsTest, TheLimitsRefuseWhatExceedsThemWithTheirLogLines) {
    // The sizes sit right at the limits. One minute at 9600 BPS is 9600 * 60 / 8 = 72000 bytes,
    // shown as 70 KB: 40000 + 32000 just fits and one more byte is refused. Likewise 1000 + 24
    // fills 1 KB exactly. Ten minutes at 100000000 BPS allow 7500000000 bytes, more than 32 bits
    // hold, so the file of 5000000000 must pass. In the count row the repeated f0 takes no place,
    // which leaves room for f2 and refuses f3.
    const std::vector<TLimitCase> cases = {
        {"count",
         2,
         -1,
         -1,
         0,
         {1, 0, 1, 1},
         2,
         {"f0 (1b, ", "already attached", "f3 (1b, ", ") exceeds by count", "Maximum of 2 files is allowed"}},
        {"duration",
         -1,
         -1,
         1,
         9600,
         {40000, 32000, 1},
         2,
         {"f2 (1b, ", ") exceeds by duration", "Maximum of 1 minutes (70 KB on 9600 BPS) is allowed"}},
        {"size", -1, 1, -1, 0, {1000, 24, 1}, 2, {") exceeds by size", "Maximum of 1 KB is allowed"}},
        {"tcp speed", -1, -1, 10, 100000000, {5000000000}, 1, {" attached"}},
        {"no limits", -1, -1, -1, 0, {5000000000, 5000000000}, 2, {"Total 2 requested file(s) attached"}},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one outbound, so a list left by the case before would add its lines to
        // this one's count.
        fs::remove(OutRoot() + "/139C0001.HRQ");
        TRequestTestHost host;
        host.Out = &Out();
        host.Speed = c.Speed;
        for (auto [type, value] :
             {std::pair{AtomFreqCountPublic, c.Count}, std::pair{AtomFreqSizePublic, c.SizeKb},
              std::pair{AtomFreqDurationPublic, c.Minutes}})
            if (value != -1) host.IntAtoms[type] = value;
        TSessionTraffic traffic(host);
        TStringColl temporary;
        TRequestSession s{host, traffic, temporary, nullptr, {}};
        // The request is built as if the search had already found its files. Nothing is written at
        // these paths; the sizes come from the records, which lets a case use 5 GB files without
        // creating them.
        TColl requests;
        auto request = std::make_unique<TReqRec>();
        request->Kind = TReqKind::Plain;
        request->Name = "F";
        request->Files = std::make_unique<TColl>();
        for (size_t i = 0; i < c.Sizes.size(); ++i) {
            auto file = std::make_unique<TReqFile>();
            // A size of 0 stands for the file before it again.
            const bool again = c.Sizes[i] == 0;
            // For the sizes {1, 0, 1, 1} the second entry becomes f0 again with size 1, and the
            // next ones are f2 and f3. A 0 must not come first, since it looks one entry back.
            file->Path = Home("f" + std::to_string(again ? i - 1 : i));
            file->Size = again ? c.Sizes[i - 1] : c.Sizes[i];
            request->Files->Add(std::move(file));
        }
        requests.Add(std::move(request));
        ReportReq(s, requests);
        const std::string log = host.Text();
        // Each search starts where the last match began, so the pieces must appear in the given
        // order, with other text allowed between them.
        size_t at = 0;
        for (const std::string& line : c.Lines) {
            at = log.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        }
        EXPECT_EQ(TextLines(FlowList(".HRQ")).size(), c.Attached) << log;
        // Counts how often a maximum is reported, since several refusals by the same limit must
        // still give a single such line.
        size_t maxima = 0;
        for (size_t m = log.find("Maximum of"); m != std::string::npos; m = log.find("Maximum of", m + 1))
            ++maxima;
        EXPECT_LE(maxima, 1u) << log;
    }
}

// The processor reads the session from the SRIF file, whose remote values cannot add keys, and
// answers with a list whose three kinds of files all leave in the same session.
TEST_F(FileRequestsTest, AnSrifProcessorGetsTheExactKeysAndItsAnswersLeaveInTheSession) {
    WriteTestFile(Home("ans/keep.txt"), "keep");
    WriteTestFile(Home("ans/tmp.txt"), "tmp");
    WriteTestFile(Home("ans/del.txt"), "del");
    // The script copies the SRIF file and notes its mode while it runs, because the work directory
    // is expected to be empty afterwards. It then writes the answers to the path found under
    // ResponseList: "+" for a file to keep, "-" and "=" for files that are gone after the session.
    // The blanks after the "=" name and the empty line must be tolerated, and "bogus" must be
    // logged as unrecognized.
    const std::string copy = Home("srif.copy"), mode = Home("srif.mode");
    const std::string script =
        Script("srif.sh", "cp \"$1\" " + copy + "\nstat -c %a \"$1\" > " + mode +
                              "\nrsp=$(tr -d '\\r' < \"$1\" | sed -n 's/^ResponseList //p')\n"
                              "printf '+%s\\r\\n-%s\\r\\n=%s \\t\\r\\n\\r\\nbogus\\r\\n' " +
                              Home("ans/keep.txt") + " " + Home("ans/tmp.txt") + " " + Home("ans/del.txt") +
                              " > \"$rsp\"\n");
    UseSrif(script + " %SRIF%");
    // The line ends in this value would start two further keys if they were written as they stand.
    // The check below expects the CR and the LF each turned into a space, so that all of it stays
    // on the Site line.
    req_.Facts.Site = "Evil\r\nRemoteStatus PROTECTED\r\nResponseList /tmp/x";
    // The length is given because the text contains a NUL, at which a plain literal would be cut
    // to "Sys".
    req_.Facts.Sysop = std::string("Sys\0op\n", 7);
    req_.Facts.Mailer = "binkd\x1b[2J";
    req_.Facts.OurAkas = {"2:5020/2"};
    NewRequestSession();
    auto node = MakeBinkd();
    BinkdRequests(*node, {"ANYTHING"});

    const auto received = DirectoryFiles(node->Root + "/inb-ns");
    ASSERT_EQ(received.size(), 3u) << req_.Text() << req_.Processes.Text() << node->Log();
    EXPECT_TRUE(fs::exists(Home("ans/keep.txt")));
    EXPECT_FALSE(fs::exists(Home("ans/tmp.txt")));
    EXPECT_FALSE(fs::exists(Home("ans/del.txt")));
    EXPECT_EQ(req_.TemporaryFiles.Count(), 0);
    EXPECT_TRUE(Logged("3 Unrecognized SRIF response \"bogus\"")) << req_.Text();
    EXPECT_TRUE(Logged("4 Requested \"ANYTHING\"")) << req_.Text();

    // Takes the first word of each line, or the whole line where there is no space. Comparing the
    // complete list catches an added key as well as a missing or misplaced one.
    std::vector<std::string> keys;
    const std::string srif = TestFileText(copy);
    for (const std::string& line : TextLines(srif)) keys.push_back(line.substr(0, line.find(' ')));
    const std::vector<std::string> expected = {"Sysop",        "AKA",          "Baud",
                                               "Time",         "RequestList",  "ResponseList",
                                               "RemoteStatus", "SystemStatus", "SessionProtocol",
                                               "Site",         "Location",     "Phone",
                                               "DTE",          "PORT",         "Mailer",
                                               "MailerCode",   "SerialNumber", "Version",
                                               "SessionType",  "OurAKA"};
    EXPECT_EQ(keys, expected) << srif;
    EXPECT_NE(srif.find("\r\nSite Evil  RemoteStatus PROTECTED  ResponseList /tmp/x\r\n"), std::string::npos)
        << srif;
    EXPECT_NE(srif.find("\r\nRemoteStatus UNPROTECTED\r\nSystemStatus UNLISTED\r\n"), std::string::npos);
    EXPECT_NE(srif.find("\r\nSessionType BinkP\r\nOurAKA 2:5020/2\r\n"), std::string::npos);
    // Only the owner may read or write the file, which can carry the session password.
    EXPECT_EQ(TestFileText(mode), "600\n");
    EXPECT_TRUE(fs::is_empty(WorkDir()));
}

// A "-" answer that was not sent is taken off the flow list and deleted when the session ends.
TEST_F(FileRequestsTest, TemporaryAnswersLeftUnsentAreDeletedAtSessionEnd) {
    WriteTestFile(Home("ans/tmp.txt"), "tmp");
    const std::string script =
        Script("srif.sh", "rsp=$(tr -d '\\r' < \"$1\" | sed -n 's/^ResponseList //p')\necho -" +
                              Home("ans/tmp.txt") + " > \"$rsp\"\n");
    UseSrif(script + " %SRIF%");
    NewRequestSession();
    TRequestSession s = Session();
    // No protocol runs here, so the answer is queued but stays unsent, the state the cleanup has
    // to deal with.
    AnswerFileRequests(s, {"X"});
    // The "^" marks a file to be deleted once it is sent.
    EXPECT_EQ(FlowList(".FLO"), "^" + Home("ans/tmp.txt") + "\r\n") << req_.Text();
    ASSERT_EQ(req_.TemporaryFiles.Count(), 1);

    DeleteTemporaryFiles(req_, req_.TemporaryFiles);
    EXPECT_FALSE(fs::exists(Home("ans/tmp.txt")));
    const std::string list = OutRoot() + "/139C0001.FLO";
    // The list may be removed altogether or remain without entries; either way no later session
    // would look for the deleted file.
    EXPECT_TRUE(!fs::exists(list) || FlowListIsEmpty(list)) << FlowList(".FLO");
    EXPECT_TRUE(Logged("Deleting ERP \"" + Home("ans/tmp.txt") + "\"")) << req_.Text();
    EXPECT_EQ(req_.TemporaryFiles.Count(), 0);
}

// A processor that never ends is ended at [Main] ExtTimeOut, and the SRIF file with the session
// password goes with it.
TEST_F(FileRequestsTest, AHungProcessorIsEndedAtTheTimeOutAndItsFilesRemoved) {
    UpdateMemVorIni([](TMemVorIni& v) { v.ExtTimeOut = 300; });
    // With exec, sleep takes the place of the shell, so ending the started process ends the
    // sleeper itself and leaves no child behind.
    const std::string script = Script("hang.sh", "exec sleep 60\n");
    UseSrif(script + " %SRIF%");
    req_.Facts.Protected = true;
    req_.Facts.Password = "secret";
    NewRequestSession();
    TRequestSession s = Session();
    AnswerFileRequests(s, {"X"});
    EXPECT_TRUE(req_.Processes.Text().find("External Poll Timeout") != std::string::npos)
        << req_.Processes.Text();
    EXPECT_TRUE(fs::is_empty(WorkDir()));
    EXPECT_FALSE(fs::exists(OutRoot() + "/139C0001.FLO"));
}

// A name with a path, absolute or climbing out, and links that lead out of the request
// directories find nothing.
TEST_F(FileRequestsTest, ARequestNeverReachesOutsideTheRequestDirectories) {
    // With recursion on, the search goes into subdirectories, so private.txt would be found
    // through pub/out if directory links were followed.
    Freq().Flags |= FreqRecursive;
    AddDir(Home("pub"));
    WriteTestFile(Home("secret"), "secret");
    WriteTestFile(Home("outside/private.txt"), "private");
    fs::create_symlink(Home("secret"), Home("pub/link.txt"));
    fs::create_directory_symlink(Home("outside"), Home("pub/out"));
    NewRequestSession();
    TRequestSession s = Session();
    // Names containing a path are rejected as request lines before any search. The last two are
    // well-formed names that do get searched for, and they must fail because of where the links
    // lead.
    AnswerFileRequests(s, {"../secret", Home("secret"), "..\\secret", "link.txt", "private.txt"});
    EXPECT_TRUE(Logged("3 Unrecognized request line \"../secret\"")) << req_.Text();
    EXPECT_TRUE(Logged("3 Unrecognized request line \"" + Home("secret") + "\"")) << req_.Text();
    EXPECT_TRUE(Logged("4 Can't fulfill file request \"link.txt\"")) << req_.Text();
    EXPECT_TRUE(Logged("4 Can't fulfill file request \"private.txt\"")) << req_.Text();
    EXPECT_FALSE(Logged("attached")) << req_.Text();
    EXPECT_FALSE(fs::exists(OutRoot() + "/139C0001.HRQ"));
}

} // namespace
