/*
 * Runs file requests against a small directory tree and compares the files found for each request
 * line. The fixture builds the tree and its request data, Scan parses the lines and hands a copy
 * of the data to a scanner, and FoundFiles turns the answers into sets of relative paths, where
 * found[i] belongs to line i. The parsed requests stay in the fixture, so a test can also look at
 * commands and line kinds. A derived fixture adds limits, an injected clock and a record of the
 * scanner's log lines.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "config/inbound/FreqScanner.h"
#include "config/records/CfgContainer.h"
#include "tests/config/CfgTestEnv.h"

namespace fs = std::filesystem;

namespace {

void MakeFile(const fs::path& path, uint32_t time = 1000) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary and is closed at the end of this statement. The time must be set
    // after that, because a later write would change it again.
    std::ofstream(path) << path.filename().string();
    struct timespec times[2] = {{time, 0}, {time, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The tree: request directories files/ (recursive) and secret/ (password "pw"), aliases over
// nodelist/ and secret/, and outside/, which no configured place holds but links point at.
class FreqScannerTest : public CfgTest {
protected:
    void SetUp() override {
        const fs::path& t = Temp.Path();
        MakeFile(t / "files/FILES.ZIP");
        MakeFile(t / "files/readme.txt");
        MakeFile(t / "files/NODE123.ZIP");
        MakeFile(t / "files/.hidden.zip");
        MakeFile(t / "files/sub/DEEP.ZIP");
        MakeFile(t / "files/.dotdir/IN_DOT.ZIP");
        MakeFile(t / "secret/PRIVATE.ZIP");
        MakeFile(t / "outside/SECRET.ZIP");
        MakeFile(t / "outside/OUTSIDE.ZIP");
        // The newest file is neither the first nor the last by name: 002 has time 300, 003 only
        // 200. The hidden 009 has time 900 and would win if hidden files counted.
        MakeFile(t / "nodelist/NODELIST.001", 100);
        MakeFile(t / "nodelist/NODELIST.002", 300);
        MakeFile(t / "nodelist/NODELIST.003", 200);
        MakeFile(t / "nodelist/.NODELIST.009", 900);
        MakeFile(t / "nodelist/NODELIST.TXT", 50);
        // This link leads back to its own ancestor, so a search that followed it would go round in
        // circles.
        fs::create_directory_symlink(t / "files", t / "files/sub/loop");
        fs::create_directory_symlink(t / "outside", t / "files/out");
        fs::create_symlink(t / "outside/SECRET.ZIP", t / "files/linkout.zip");
        fs::create_symlink(t / "files/FILES.ZIP", t / "files/linkin.zip");
        // The target has time 1000, later than any visible list here, so following this link would
        // change the answer to the NODELIST alias.
        fs::create_symlink(t / "outside/SECRET.ZIP", t / "nodelist/NODELIST.004");

        Data = std::make_unique<TFreqData>();
        Data->Flags = FreqRecursive | FreqMasks;
        AddDir(t / "files", "");
        AddDir(t / "secret", "pw");
        // The leading ">" asks for the newest match alone; DAILY below has no such mark and gets
        // all its matches.
        AddAlias("NODELIST", ">" + (t / "nodelist/NODELIST.*").string(), "");
        // A leading "=" marks a command instead of a path. Two spaces separate the parts of DAILY,
        // while PRIV mixes a file and a command.
        AddAlias("STATUS", "=/bin/status  %s", "");
        AddAlias("DAILY", (t / "files/readme.txt").string() + "  " + (t / "nodelist/NODELIST.00%").string(),
                 "");
        AddAlias("PRIV", (t / "secret/PRIVATE.ZIP").string() + " =private cmd", "apw");
    }

    // Directories and their passwords are parallel lists joined by index, so both must grow
    // together. An empty password leaves the directory open to every request.
    void AddDir(const fs::path& dir, const std::string& password) {
        Data->List(TFreqList::Dirs).Add(dir.string());
        Data->List(TFreqList::DirPasswords).Add(password);
    }
    void AddAlias(const std::string& name, const std::string& paths, const std::string& password) {
        Data->List(TFreqList::Aliases).Add(name);
        Data->List(TFreqList::AliasPaths).Add(paths);
        Data->List(TFreqList::AliasPasswords).Add(password);
    }

    // The files found for each request line, as paths under the temporary directory.
    std::vector<std::set<std::string>> Scan(const std::vector<std::string>& lines) {
        TStringColl text;
        for (const std::string& line : lines) text.Add(line);
        Requests = ParseReqLines(text);
        EXPECT_TRUE(Requests);
        // The scanner takes ownership of its data. It gets a copy, so that Data is still there for
        // a second scan in the same test.
        TFreqScanner(std::unique_ptr<TFreqData>(static_cast<TFreqData*>(Data->CopyColl().release())))
            .Scan(*Requests);
        return FoundFiles();
    }

    std::vector<std::set<std::string>> FoundFiles() const {
        std::vector<std::set<std::string>> found;
        const std::string prefix = Temp.Path().string() + "/";
        for (int64_t i = 0; i < Requests->Count(); ++i) {
            // A set drops order and repeats, so the tests do not depend on the order in which
            // directories are read.
            std::set<std::string> files;
            const TReqRec& rec = *Requests->At<TReqRec>(i);
            for (int64_t j = 0; j < CollCount(rec.Files.get()); ++j) {
                std::string path = rec.File(j)->Path;
                EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
                files.insert(path.substr(prefix.size()));
            }
            found.push_back(files);
        }
        return found;
    }

    std::unique_ptr<TFreqData> Data;
    std::unique_ptr<TColl> Requests;
};

using Files = std::set<std::string>;

TEST_F(FreqScannerTest, DirectoriesStayInsideTheTree) {
    // Names match in any case: "deep.zip" finds DEEP.ZIP one level down.
    auto found =
        Scan({"FILES.ZIP", "deep.zip", "IN_DOT.ZIP", ".hidden.zip", "SECRET.ZIP", "OUTSIDE.ZIP",
              "LINKOUT.ZIP", "LINKIN.ZIP", "*.ZIP", "NODE%%%.*", "files.zip +2000", "files.zip -2000"});
    EXPECT_EQ(found[0], Files{"files/FILES.ZIP"});
    EXPECT_EQ(found[1], Files{"files/sub/DEEP.ZIP"});
    EXPECT_EQ(found[2], Files{});
    EXPECT_EQ(found[3], Files{});
    EXPECT_EQ(found[4], Files{});
    EXPECT_EQ(found[5], Files{});
    EXPECT_EQ(found[6], Files{});
    // A link whose target lies inside the tree is answered, under the link's own name and not the
    // target's.
    EXPECT_EQ(found[7], Files{"files/linkin.zip"});
    EXPECT_EQ(found[8],
              (Files{"files/FILES.ZIP", "files/NODE123.ZIP", "files/linkin.zip", "files/sub/DEEP.ZIP"}));
    EXPECT_EQ(found[9], Files{"files/NODE123.ZIP"});
    // The file has time 1000, so +2000, which asks for later files, finds nothing, and -2000 finds
    // it.
    EXPECT_EQ(found[10], Files{});
    EXPECT_EQ(found[11], Files{"files/FILES.ZIP"});
}

TEST_F(FreqScannerTest, DirectoryPasswords) {
    auto found = Scan({"PRIVATE.ZIP", "PRIVATE.ZIP !PW", "PRIVATE.ZIP !pw"});
    // Without the password the answer is simply empty, and the second line shows that case counts
    // in passwords.
    EXPECT_EQ(found[0], Files{});
    EXPECT_EQ(found[1], Files{});
    EXPECT_EQ(found[2], Files{"secret/PRIVATE.ZIP"});
}

TEST_F(FreqScannerTest, Aliases) {
    auto found = Scan({"nodelist", "STATUS", "DAILY", "PRIV", "PRIV !apw"});
    // The newest of the matching files, the hidden one and the link out of the tree not counted.
    EXPECT_EQ(found[0], Files{"nodelist/NODELIST.002"});
    // A command alias yields no file; its text is kept in the request's Aliases, checked below.
    EXPECT_EQ(found[1], Files{});
    EXPECT_EQ(found[2], (Files{"files/readme.txt", "nodelist/NODELIST.001", "nodelist/NODELIST.002",
                               "nodelist/NODELIST.003"}));
    EXPECT_EQ(found[3], Files{});
    // The alias password is enough here: the file lies in secret/, but that directory's own
    // password "pw" is not asked for.
    EXPECT_EQ(found[4], Files{"secret/PRIVATE.ZIP"});

    const auto aliases = [&](int i) { return Requests->At<TReqRec>(i)->Aliases.get(); };
    ASSERT_TRUE(aliases(1));
    ASSERT_EQ(aliases(1)->Count(), 1);
    // The "=" is gone, while the double space and the %s are left as configured.
    EXPECT_EQ(aliases(1)->StringAt(0), "/bin/status  %s");
    // A wrong or absent password hides the command as well as the file, and the list is not even
    // created.
    EXPECT_EQ(aliases(3), nullptr);
    ASSERT_TRUE(aliases(4));
    EXPECT_EQ(aliases(4)->StringAt(0), "private cmd");
    EXPECT_EQ(aliases(0), nullptr);
}

TEST_F(FreqScannerTest, AliasAnswerIsNotSearchedAgain) {
    // The alias has the name of a real file in files/. Once the alias has answered, the
    // directories are not searched for that name.
    AddAlias("FILES.ZIP", "=cmd", "");
    auto found = Scan({"FILES.ZIP"});
    EXPECT_EQ(found[0], Files{});
    EXPECT_TRUE(Requests->At<TReqRec>(0)->Aliases);
}

TEST_F(FreqScannerTest, FlagsSwitchMasksAndRecursionOff) {
    Data->Flags = 0;
    auto found = Scan({"*.ZIP", "DEEP.ZIP", "FILES.ZIP", "dir/FILES.ZIP"});
    EXPECT_EQ(found[0], Files{});
    EXPECT_EQ(found[1], Files{});
    EXPECT_EQ(found[2], Files{"files/FILES.ZIP"});
    // The line with a directory part stays in the collection as Unrecognised, so the indices still
    // match the request lines.
    EXPECT_EQ(found[3], Files{});
    EXPECT_EQ(Requests->At<TReqRec>(3)->Kind, TReqKind::Unrecognised);
}

TEST_F(FreqScannerTest, ScanFileRequestsUsesTheConfiguration) {
    Init();
    // ScanFileRequests takes no data argument, so the request data has to be placed in the
    // configuration first.
    Cfg().FreqData = std::unique_ptr<TFreqData>(static_cast<TFreqData*>(Data->CopyColl().release()));
    TStringColl text;
    text.Add("FILES.ZIP");
    Requests = ParseReqLines(text);
    ScanFileRequests(*Requests);
    EXPECT_EQ(FoundFiles()[0], Files{"files/FILES.ZIP"});
}

} // namespace

// What one request may cost: its lines, its masks, its regular expressions and its time.
class FreqLimitsTest : public FreqScannerTest {
protected:
    // The limits come by value because Log is replaced and the whole is moved into the scanner;
    // the caller's object can be used again. Notes is not cleared between calls.
    std::vector<std::set<std::string>> ScanWith(const std::vector<std::string>& lines, TFreqLimits limits) {
        TStringColl text;
        for (const std::string& line : lines) text.Add(line);
        Requests = ParseReqLines(text);
        EXPECT_TRUE(Requests);
        limits.Log = [this](std::string_view line) { Notes.emplace_back(line); };
        TFreqScanner(std::unique_ptr<TFreqData>(static_cast<TFreqData*>(Data->CopyColl().release())),
                     std::move(limits))
            .Scan(*Requests);
        return FoundFiles();
    }
    size_t NotesWith(std::string_view part) const {
        return static_cast<size_t>(std::count_if(Notes.begin(), Notes.end(), [&](const std::string& n) {
            return n.find(part) != std::string::npos;
        }));
    }

    std::vector<std::string> Notes;
};

TEST_F(FreqLimitsTest, AnExpressionThatBacktracksWithoutEndIsRefusedOnce) {
    // Names that an alternation of "a" and "aa" must split in every way before the "." fails it.
    for (int i = 0; i < 40; ++i)
        MakeFile(Temp.Path() / "files/many" / (std::string(40, 'a') + "." + std::to_string(i)));
    Data->Flags = FreqRecursive | FreqMasks;
    // Forty letters can be split into "a" and "aa" in about 165 million ways. All forty files have
    // such a name, so a single note shows that the mask was dropped after the first of them.
    auto found = ScanWith({"~!(a|aa)+!", "~!NODE[0-9]+[.]ZIP!", "~!(unclosed!", "readme.txt"}, {});
    EXPECT_EQ(found[0], Files{});
    EXPECT_EQ(found[1], Files{"files/NODE123.ZIP"}) << "an honest expression of the same request is answered";
    EXPECT_EQ(found[2], Files{});
    EXPECT_EQ(found[3], Files{"files/readme.txt"});
    EXPECT_EQ(NotesWith("File request mask \"~!(a|aa)+!\" refused: its expression gave up"), 1u)
        << "refused at the first name it gave up on, not tried on the other names";
    // This one fails because it is malformed. The reason after "refused: " is left out of the
    // check.
    EXPECT_EQ(NotesWith("File request mask \"~!(unclosed!\" refused: "), 1u);
    EXPECT_EQ(Notes.size(), 2u);
}

TEST_F(FreqLimitsTest, LinesAndMasksAfterTheLimitsAreRefused) {
    TFreqLimits limits;
    limits.MaxLines = 4;
    limits.MaxMasks = 2;
    // The line "dir/x y z" is not recognised and uses up no place. FILES.ZIP, *.TXT, NODE*.ZIP and
    // *.ZIP are therefore the four lines allowed, and *.ZIP still takes a place although it is
    // refused as the third mask.
    auto found =
        ScanWith({"FILES.ZIP", "dir/x y z", "*.TXT", "NODE*.ZIP", "*.ZIP", "readme.txt", "DEEP.ZIP"}, limits);
    EXPECT_EQ(found[0], Files{"files/FILES.ZIP"});
    EXPECT_EQ(found[2], Files{"files/readme.txt"});
    EXPECT_EQ(found[3], Files{"files/NODE123.ZIP"});
    EXPECT_EQ(found[4], Files{}) << "the third mask";
    EXPECT_EQ(found[5], Files{}) << "the fifth recognised line";
    EXPECT_EQ(found[6], Files{});
    EXPECT_EQ(Notes, (std::vector<std::string>{
                         "File request: 2 line(s) after the first 4 refused, from \"readme.txt\"",
                         "File request: 1 mask(s) after the first 2 refused, from \"*.ZIP\"",
                     }));
}

TEST_F(FreqLimitsTest, TheSearchStopsAtTheRequestsTimeLimit) {
    // The clock is injected, so no real time passes. Its first reading gives the start and every
    // later one a fixed offset, which is why calls must go back to 0 before the second scan.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    int calls = 0;
    TFreqLimits limits;
    limits.TimeLimit = std::chrono::seconds(30);
    // Within the limit at every look the whole search is made.
    limits.Now = [&] { return start + std::chrono::seconds(++calls > 1 ? 29 : 0); };
    const std::vector<std::string> lines = {"FILES.ZIP", "*.ZIP", "nodelist", "PRIVATE.ZIP !pw"};
    auto found = ScanWith(lines, limits);
    EXPECT_EQ(found[0], Files{"files/FILES.ZIP"});
    EXPECT_EQ(found[2], Files{"nodelist/NODELIST.002"});
    EXPECT_EQ(found[3], Files{"secret/PRIVATE.ZIP"});
    EXPECT_TRUE(Notes.empty());

    // Past it at the first look after the start nothing more is searched.
    calls = 0;
    // Exactly 30 seconds already counts as past the limit, where 29 did not.
    limits.Now = [&] { return start + std::chrono::seconds(++calls > 1 ? 30 : 0); };
    found = ScanWith(lines, limits);
    for (const Files& files : found) EXPECT_EQ(files, Files{});
    // One note covers the whole request, however many lines went unanswered.
    EXPECT_EQ(Notes,
              std::vector<std::string>{"File request search stopped: its time limit of 30000 ms has passed"});
}
