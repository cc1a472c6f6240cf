/*
 * Runs the importers for other mailers' configuration files on small files written to a temporary
 * directory. Most tests go from Write to Import, which turns the resulting records into plain text
 * rows, and compare those rows in order with a literal list. A hook set by the fixture gathers the
 * import log in Log, so tests can also check what a reader says about the data it drops. Address
 * defaults matter throughout: a short address in a file is completed from the default that the
 * file's own address line, or else the configured zone, supplies.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/imports/AlienCfg.h"
#include "config/imports/ImportLog.h"
#include "core/ftn/xFido.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"

namespace {

// A record as four strings, so an expected list can be written as literals. The defaulted equality
// compares the four members, so a way that lands in the wrong column fails the test.
struct TRecText {
    std::string Addr;
    std::string Dialup;
    std::string Ip;
    std::string Password;
    bool operator==(const TRecText&) const = default;
};

// GoogleTest picks this operator up when a comparison fails; without it the mismatch would be
// printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const TRecText& r) {
    return os << "{" << r.Addr << " | " << r.Dialup << " | " << r.Ip << " | " << r.Password << "}";
}

// Keeps the order of the records, so the expected lists also fix the order in which a reader emits
// them.
std::vector<TRecText> Texts(const TImportRecs& recs) {
    std::vector<TRecText> out;
    for (const TImportRec& r : recs) out.push_back({FidoAddrStr(r.Addr), r.DialupOvr, r.IpOvr, r.Password});
    return out;
}

class AlienCfgTest : public CfgTest {
protected:
    // The zone set here is what an import starts from: a bare 72 in a file without an address line
    // reads as 2:0/72. The log hook captures this fixture, which ties it to the fixture's
    // lifetime.
    AlienCfgTest() {
        Init();
        SetIniDefaultZone(2);
        SetImportLog([this](std::string_view line) { Log.emplace_back(line); });
    }
    // Takes the hook away while Log still exists; a line logged later would otherwise be written
    // into a destroyed vector.
    ~AlienCfgTest() override { SetImportLog(nullptr); }

    // Creates missing parent directories and replaces an existing file, so a loop can reuse one
    // name. Binary mode keeps the line ends as given. The stream is a temporary and closes at the
    // end of its statement, so the text is on disk before the path is returned.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = Temp / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // Starts from a new default address and an empty record list on each call, so an address
    // learned from one file cannot complete the short addresses of the next. A failed import is
    // reported with its error text, and the records are still returned for comparison.
    std::vector<TRecText> Import(const std::string& path, TImportKind kind) {
        TImportDefaultAddr def = InitialImportAddr();
        TImportRecs recs;
        std::string err;
        EXPECT_TRUE(DoImportAlienCfg(path, recs, static_cast<int32_t>(kind), def, &err)) << err;
        return Texts(recs);
    }

    std::vector<std::string> Log;
};

TEST_F(AlienCfgTest, PartialAddressesTakeWhatIsMissingFromTheDefault) {
    TImportDefaultAddr def;
    // The default is 2:5020/100. With it 200 replaces the node, .7 keeps node 100 and adds the
    // point, and 463/1 replaces net and node but keeps zone 2.
    def.Addr = {2, 5020, 100, 0};
    // An empty second string means the text must be refused. 65535 is the largest node that fits
    // 16 bits, so 65536 is the first number refused. A zone and net without a node, an empty part
    // beside a slash and a trailing dot are refused too, not completed from the default.
    const std::pair<const char*, const char*> cases[] = {
        {"200", "2:5020/200"},
        {"200.3", "2:5020/200.3"},
        {".7", "2:5020/100.7"},
        {"463/1", "2:463/1"},
        {"463/1.2", "2:463/1.2"},
        {"1:2/3", "1:2/3"},
        {"1:2/3.4@fidonet", "1:2/3.4"},
        {"65535", "2:5020/65535"},
        {"65536", ""},
        {"1:2", ""},
        {"2/", ""},
        {"/3", ""},
        {"a/3", ""},
        {"", ""},
        {"1:2/3.", ""},
        {"-1", ""},
    };
    for (const auto& [text, want] : cases) {
        // The result may be empty, so a refusal is turned into an empty string to compare it with
        // the table.
        const auto addr = ParseImportAddress(text, def);
        EXPECT_EQ(addr ? FidoAddrStr(*addr) : std::string(), want) << text;
    }
    TImportDefaultAddr unset;
    // Just the zone is set, which is the state of an import before its file has named an address.
    unset.Addr.Zone = 2;
    EXPECT_FALSE(ParseImportAddress(".7", unset)) << "no node to put the point under";
    // Net and node are written out, so the zone is enough to complete them.
    EXPECT_EQ(FidoAddrStr(*ParseImportAddress("5020/7", unset)), "2:5020/7");
}

// Debian's sample configuration with node lines in today's syntax after it.
TEST_F(AlienCfgTest, BinkdSampleWithTodaysNodeLines) {
    // The sample belongs to an installed package, so the test is skipped, not failed, on a machine
    // without it.
    std::ifstream sample("/etc/binkd/binkd.cfg");
    if (!sample) GTEST_SKIP() << "the binkd package (its sample binkd.cfg) is not installed";
    std::stringstream text;
    text << sample.rdbuf();
    // The words after -bw and -pipe are values of those options; taken for the host they would
    // shift host and password by one. Of in2,pkt2,out2 the first part is the session password, and
    // a lone "-" as password means none. The port of node 7 is no number, so its host is lost, but
    // the password still makes a record.
    text << "\nnode 2:5020/1@fidonet -md 127.0.0.1:24555 secret\n"
            "node 2:5020/2 -nr -bw 10k/5k bink.example.net in2,pkt2,out2 # our uplink\n"
            "node 2:5020/4 host.example:24556 -\n"
            "node 2:5020/6 -pipe \"ssh -W *H:*I gw\" 10.0.0.6 pw6\n"
            "node 2:5020/7 host.example:port pw7\n"
            "include links.inc\n";
    const std::string cfg = Write("binkd.cfg", text.str());
    // The included file includes its parent again. The expected list names each node once, so a
    // file already being read must not be read a second time.
    Write("links.inc",
          "node 2:5020/9 links.example ,pkt9\nnode 2:5020/10 10.0.0.10 pw10\ninclude binkd.cfg\n");

    // A host name is put in quotes while a numeric address stays bare, and a port follows either.
    // CM and BND are added to each host, CRAM just where the line has -md. The included nodes come
    // last because the include line does.
    const std::vector<TRecText> want = {
        {"2:5020/1", "", "127.0.0.1:24555,CM,BND,CRAM", "secret"},
        {"2:5020/2", "", "\"bink.example.net\",CM,BND", "in2"},
        {"2:5020/4", "", "\"host.example\":24556,CM,BND", ""},
        {"2:5020/6", "", "10.0.0.6,CM,BND", "pw6"},
        {"2:5020/7", "", "", "pw7"},
        {"2:5020/9", "", "\"links.example\",CM,BND", ""},
        {"2:5020/10", "", "10.0.0.10,CM,BND", "pw10"},
    };
    EXPECT_EQ(Import(cfg, TImportKind::BinkD), want);
}

// One node line at a time: what it imports and what the log says of what it leaves out, one
// log line for each thing. The log names the file and line, never a password. ';' separates
// hosts and is never a comment; '#' starts one only as a word.
TEST_F(AlienCfgTest, BinkdNodeLinesAndWhatTheyLeaveOut) {
    struct TCase {
        const char* line;
        std::vector<TRecText> want;
        std::vector<std::string> logged;
    };
    // Traced for -md h1.example;h2.example:24600;* : the list splits into three hosts, the first
    // two become ways joined by a space, each with its own CRAM, and the "*" is logged. With -md
    // but no usable host, the node's own address stands in as the way, so that CRAM has something
    // to hang on. The packet and outgoing passwords are logged when they differ from the session
    // password; in secret5,,secret5 one is empty and the other equal, so nothing is said.
    const TCase cases[] = {
        {"node 2:5020/5 host.example secret5", {{"2:5020/5", "", "\"host.example\",CM,BND", "secret5"}}, {}},
        {"node 5020/5 host.example secret5", {}, {"5020/5 is no full FTN address: node line left out"}},
        {"node 5 10.0.0.5 secret5", {}, {"5 is no full FTN address: node line left out"}},
        {"node 2:5020/5 10.0.0.5 secret5;x # comment",
         {{"2:5020/5", "", "10.0.0.5,CM,BND", "secret5;x"}},
         {}},
        {"node 2:5020/5 -md h1.example;h2.example:24600;* secret5",
         {{"2:5020/5", "", "\"h1.example\",CM,BND,CRAM \"h2.example\":24600,CM,BND,CRAM", "secret5"}},
         {"node 2:5020/5: its host \"*\" (a look-up of the node's address) cannot be stored: left out"}},
        {"node 2:5020/5 h1.example;10.0.0.6:24555 secret5 i /out /in",
         {{"2:5020/5", "", "\"h1.example\",CM,BND 10.0.0.6:24555,CM,BND", "secret5"}},
         {"node 2:5020/5: its flavour and file boxes (3 word(s)) left out"}},
        {"node 2:5020/5 -nr -md -bw 10k/5k -pipe \"ssh -W *H:*I gw\" 10.0.0.5 secret5,pkt5,out5",
         {{"2:5020/5", "", "10.0.0.5,CM,BND,CRAM", "secret5"}},
         {"node 2:5020/5: binkd's -nr -bw -pipe (no setting of this system): left out",
          "node 2:5020/5: its packet password (one of its own) left out",
          "node 2:5020/5: its outgoing password (one of its own) left out"}},
        {"node 2:5020/5 10.0.0.5 secret5,,secret5 - - -",
         {{"2:5020/5", "", "10.0.0.5,CM,BND", "secret5"}},
         {}},
        {"node 2:5020/5 - secret5", {{"2:5020/5", "", "", "secret5"}}, {}},
        {"node 2:5020/5 -md - secret5", {{"2:5020/5", "", "2:5020/5,CRAM", "secret5"}}, {}},
        {"node 2:5020/5 -md * secret5", {{"2:5020/5", "", "2:5020/5,CRAM", "secret5"}}, {"its host \"*\""}},
        {"node 2:5020/5 - -", {}, {"node 2:5020/5: no host to call it and no password: line left out"}},
        {"node 2:5020/5 [2001:db8::1] secret5",
         {{"2:5020/5", "", "", "secret5"}},
         {"node 2:5020/5: its host [2001:db8::1] is an IPv6 address, which a TCP/IP override cannot hold: "
          "left out"}},
        {"node 2:5020/5 [2001:db8::1] -", {}, {"IPv6 address", "no host to call it and no password"}},
        {"node 2:5020/5 my_host.example secret5",
         {{"2:5020/5", "", "", "secret5"}},
         {"node 2:5020/5: its host my_host.example holds \"_\", the port separator of a TCP/IP override: "
          "left out"}},
        {"node 2:5020/5 host.example:port", {}, {"host.example:port is no host name", "no host to call it"}},
        {"node 2:5020/5", {}, {"a node line without a host: left out"}},
        {"node 2:5020/5 -md", {}, {"node 2:5020/5 has no host: line left out"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Log grows over the whole test, so each case has to start with an empty one.
        Log.clear();
        const std::string cfg = Write("one.cfg", std::string("# a node\n") + c.line + "\n");
        EXPECT_EQ(Import(cfg, TImportKind::BinkD), c.want);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(Log.size(), c.logged.size()) << (Log.empty() ? "" : Log[0]);
        for (size_t i = 0; i < Log.size(); ++i) {
            EXPECT_TRUE(Log[i].starts_with("Import: " + cfg + ":2: ")) << Log[i];
            // The table may give just a telling part of a line, so it is searched for and not
            // compared whole.
            EXPECT_NE(Log[i].find(c.logged[i]), std::string::npos) << Log[i];
            // These are the session, packet and outgoing passwords of the table. Searching for
            // secret5 also catches secret5;x, which contains it.
            for (const char* password : {"secret5", "pkt5", "out5"})
                EXPECT_EQ(Log[i].find(password), std::string::npos) << Log[i];
        }
    }
}

// Every statement of node data that a reader does not take leaves a line in the log.
TEST_F(AlienCfgTest, EveryReaderLogsTheNodeLinesItLeavesOut) {
    struct TCase {
        TImportKind kind;
        const char* text;
        std::vector<std::string> logged;
    };
    // One line can leave two log lines: for node 205 the bad phone is dropped first, and then
    // nothing worth a record remains. A flag without phone or password, as for 203, makes no
    // record either. The Xenia password list ends at its first non-address, so the valid 2:5020/82
    // after it is counted among the words left out.
    const TCase cases[] = {
        {TImportKind::BinkPlus,
         "Address 1:2/100\nOverride 203 - - - CM\nOverride 205 not-a-phone\nOverride x/y 555-6666 pw\n"
         "Override 206 555-6666 - - X-A\n",
         {":2: node 1:2/203 has neither a phone nor a password: line left out",
          ":3: node 1:2/205: not-a-phone is no phone number: left out",
          ":3: node 1:2/205 has neither a phone nor a password: line left out",
          ":4: x/y is no address: line left out",
          ":5: node 1:2/206: flags X-A hold \"-\" or \"+\": left out"}},
        {TImportKind::TMailSecurity,
         "72\nbad s\n2:5020/73 s73\n",
         {":1: node 2:0/72 has no password: line left out", ":2: bad is no address: line left out"}},
        {TImportKind::TMailSubst,
         "# PHONE 7-1-1\nnonsense PHONE 7-0-0\n",
         {":1: a \"#\" line before the first node: left out", ":2: nonsense is no address: line left out"}},
        {TImportKind::Xenia,
         "password xpw 2:5020/80 bad 2:5020/82\npassword lone\nphone 85 7-1-1\nphone 2:5020/86\n"
         "phone 2:5020/87 ,IBN\n",
         {":1: bad is no full FTN address: it and the 1 word(s) after it left out",
          ":2: a password line without an address: left out", ":3: 85 is no full FTN address: line left out",
          ":4: a phone line without a phone: left out",
          "the way ,IBN of node 2:5020/87 has no phone, host or address: left out"}},
    };
    for (const TCase& c : cases) {
        Log.clear();
        const std::string file = Write("reader.cfg", c.text);
        TImportDefaultAddr def = InitialImportAddr();
        TImportRecs recs;
        // Called directly with the kind as an enum value. The records are not examined, since
        // several of these texts also contain nothing that would import.
        ImportAlienCfg(file, recs, c.kind, def);
        // Guards the shared index of the loop below.
        ASSERT_EQ(Log.size(), c.logged.size()) << c.text;
        for (size_t i = 0; i < Log.size(); ++i)
            EXPECT_NE(Log[i].find(c.logged[i]), std::string::npos) << Log[i] << " / " << c.logged[i];
    }
}

TEST_F(AlienCfgTest, BinkPlusOverridesHiddenLinesAndIncludes) {
    // The first Address line sets the default and the second does not replace it, so 200 becomes
    // 1:2/200. A word may contain ';', as in pw;204, while the text from "%;" on leaves no trace
    // in the result. Overrides 203, 205 and 206 yield no record, as neither a usable phone nor a
    // password is left of them.
    const std::string cfg =
        Write("binkley.cfg", "; Bink/+ main configuration\n"
                             "Address 1:2/100\n"
                             "Address 3:3/3\n"
                             "Override 200 7-095-111-2222 pw200 - XA\n"
                             "Override 201 - pw201\n"
                             "Hidden 202 1234567\n"
                             "Hidden 200 3334444 V34\n"
                             "Override 203 - - - CM\n"
                             "Override 204 555-6666 pw;204 %; the password keeps its ';'\n"
                             "Override 205 not-a-phone\n"
                             "Override 206 - - - X-A\n"
                             "Include sub.cfg\n"
                             "Include binkley.cfg\n");
    // Leads back to the main file, which closes a cycle of two files next to the direct
    // self-include above.
    Write("sub.cfg", "Override 1:5/7 7-1-2\nInclude binkley.cfg\n");
    // Hidden 202 gives two rows, first the node's own address as its way and then the phone; 200,
    // which already has an Override, gets just the hidden phone. Seven bare digits are split after
    // the third, so 1234567 becomes 123-4567.
    const std::vector<TRecText> want = {
        {"1:2/200", "7-095-111-2222,XA", "", "pw200"},
        {"1:2/201", "", "", "pw201"},
        {"1:2/202", "1:2/202", "", ""},
        {"1:2/202", "123-4567", "", ""},
        {"1:2/200", "333-4444,V34", "", ""},
        {"1:2/204", "555-6666", "", "pw;204"},
        {"1:5/7", "7-1-2", "", ""},
    };
    EXPECT_EQ(Import(cfg, TImportKind::BinkPlus), want);
    // Log also holds lines about the dropped overrides, so the matching ones are counted instead
    // of comparing the whole log.
    EXPECT_EQ(
        std::count_if(Log.begin(), Log.end(),
                      [](const std::string& l) { return l.find("included again") != std::string::npos; }),
        2)
        << "the file that includes itself and the cycle through sub.cfg are each read once";
}

TEST_F(AlienCfgTest, TMailMainWithSubstitutionAndSecurityLists) {
    // A word in brackets before a statement is passed over. The default comes from the first
    // Address line, so 61 in the lists below becomes 2:5020/61 and not a node of 1:1.
    const std::string cfg = Write("tmail.ctl", "[main] Address 2:5020/50 ; our address\n"
                                               "SubstList subst.lst\n"
                                               "Security sec.lst\n"
                                               "Include more.ctl\n"
                                               "Address 1:1/1 extra\n");
    Write("more.ctl", "Include tmail.ctl\nSecurity sec2.lst\n");
    // A "#" line adds another phone to the node before it. The nonsense line does not change which
    // node that is, so the last phone goes to 63. Keywords match in either case, as Phone shows.
    Write("subst.lst", "2:5020/60 PHONE 7-095-600-0000 TIME 09:00-18:00 FLAGS XA PASSWORD p60\n"
                       "# PHONE 7-095-600-1111\n"
                       "[x] 61 HIDDEN_ADDRESS 10.1.1.61 FLAGS IBN\n"
                       "62 FLAGS V34 TIME 22:00-06:00\n"
                       "63 Phone 7-1-63\n"
                       "nonsense PHONE 7-0-0\n"
                       "# PHONE 7-1-64\n");
    // Just the part before the comma is taken as password, and node 72, which has none, makes no
    // record.
    Write("sec.lst", "2:5020/70 secret70,extra\n[x] 71 s71\n72\n");
    Write("sec2.lst", "73 s73\n");
    // Hours become letters counted from A for 0: 09:00-18:00 gives J and S, 22:00-06:00 gives W
    // and G. Node 62 has flags but no phone, so its own address becomes the way that carries them.
    // The password of node 60 gets a row of its own after both phones.
    const std::vector<TRecText> want = {
        {"2:5020/60", "7-095-600-0000,XA,U,TJSL", "", ""},
        {"2:5020/60", "7-095-600-1111", "", ""},
        {"2:5020/60", "", "", "p60"},
        {"2:5020/61", "", "10.1.1.61,IBN", ""},
        {"2:5020/62", "2:5020/62,V34,U,TWGL", "", ""},
        {"2:5020/63", "7-1-63", "", ""},
        {"2:5020/63", "7-1-64", "", ""},
        {"2:5020/70", "", "", "secret70"},
        {"2:5020/71", "", "", "s71"},
        {"2:5020/73", "", "", "s73"},
    };
    EXPECT_EQ(Import(cfg, TImportKind::TMail), want);
}

TEST_F(AlienCfgTest, XeniaPasswordsAndPhones) {
    // The first password line covers the addresses up to the word bad, so 2:5020/82 gets no
    // password. The phone lines list several ways for one node, separated by blanks, each with its
    // own flags.
    const std::string cfg =
        Write("xenia.cfg", "password xpw 2:5020/80 2:5020/81 bad 2:5020/82 ; to the first non-address\n"
                           "password lone\n"
                           "phone 2:5020/83 7-095-830-0000 10.0.0.83 10*0*0*84,IBN host.example,IBN\n"
                           "phone 2:5020/84 \"q.example\",IBN 2:5020/85 86,CM,IBN 5-5,XA\n"
                           "phone 85 7-1-1\n"
                           "include xenia2.cfg\n");
    Write("xenia2.cfg", "password x2 1:1/1\ninclude xenia.cfg\n");
    // Each way becomes a row, and its form picks the column: a phone goes to dial-up, a host or IP
    // address to TCP/IP, and a plain node address to both unless a flag such as IBN ties it to
    // TCP/IP. Stars in 10*0*0*84 turn into dots. The short 86 reads as 2:0/86, because the default
    // holds a zone but no net.
    const std::vector<TRecText> want = {
        {"2:5020/80", "", "", "xpw"},
        {"2:5020/81", "", "", "xpw"},
        {"2:5020/83", "7-095-830-0000", "", ""},
        {"2:5020/83", "", "10.0.0.83", ""},
        {"2:5020/83", "", "10.0.0.84,IBN", ""},
        {"2:5020/83", "", "\"host.example\",IBN", ""},
        {"2:5020/84", "", "\"q.example\",IBN", ""},
        {"2:5020/84", "2:5020/85", "2:5020/85", ""},
        {"2:5020/84", "", "2:0/86,CM,IBN", ""},
        {"2:5020/84", "5-5,XA", "", ""},
        {"1:1/1", "", "", "x2"},
    };
    EXPECT_EQ(Import(cfg, TImportKind::Xenia), want);
}

TEST_F(AlienCfgTest, IncludesStopAtTheDepthLimit) {
    // Four files more than the limit, so the chain is cut by the limit and not by its own end.
    const int files = MaxImportIncludeDepth + 4;
    // Each file holds one password and includes the next, so the number of records equals the
    // number of files read.
    for (int n = 0; n < files; ++n)
        Write("chain" + std::to_string(n) + ".cfg",
              "password p 1:1/" + std::to_string(n) + "\ninclude chain" + std::to_string(n + 1) + ".cfg\n");
    // Names itself by two different spellings. A single record shows that neither of them led to a
    // second reading.
    Write("self.cfg", "password s 1:2/1\ninclude ./self.cfg\ninclude sub/../self.cfg\n");
    EXPECT_EQ(Import(Temp / "chain0.cfg", TImportKind::Xenia).size(),
              static_cast<size_t>(MaxImportIncludeDepth));
    EXPECT_EQ(Import(Temp / "self.cfg", TImportKind::Xenia).size(), 1u);
}

TEST_F(AlienCfgTest, FrontDoorRecordsUntilAShortRead) {
    // A record takes 18 bytes: zone, net, node and point as 16-bit words with the low byte first,
    // 8 bytes of password, and 2 bytes that leave no trace in the result. 0x9c 0x13 is 0x139c,
    // which is 5020. The first password ends at its zero byte, so the 'x' after it is ignored; the
    // second fills the field without a terminator.
    std::vector<uint8_t> bytes = {2,   0,   0x9c, 0x13, 1,   0,   0,   0,   's', 'e', 'c', 'r', 'e',
                                  't', 0,   'x',  0,    0,   1,   0,   2,   0,   3,   0,   4,   0,
                                  'e', 'i', 'g',  'h',  't', 'c', 'h', 'r', 9,   9,   7};
    // Two records of 18 bytes and one byte over, so the last read comes up short.
    ASSERT_EQ(bytes.size(), 37u);
    const std::string path = Temp / "password.fd";
    WriteBytes(path, bytes);
    const std::vector<TRecText> want = {
        {"2:5020/1", "", "", "secret"},
        {"1:2/3.4", "", "", "eightchr"},
    };
    EXPECT_EQ(Import(path, TImportKind::FrontDoor), want);
    EXPECT_EQ(Log, std::vector<std::string>{"Import: " + path +
                                            ": 1 byte(s) after the last whole record left out"});
}

TEST_F(AlienCfgTest, MainDoorIsRefusedAndUnknownKindsFail) {
    const std::string path = Temp / "links.md";
    WriteBytes(path, std::vector<uint8_t>(78 + 264, 1));
    TImportDefaultAddr def = InitialImportAddr();
    TImportRecs recs;
    std::string err;
    // A refusal is a normal result: false, a reason in err, no records and one log line naming the
    // file.
    EXPECT_FALSE(DoImportAlienCfg(path, recs, static_cast<int32_t>(TImportKind::MainDoor), def, &err));
    EXPECT_TRUE(recs.empty());
    EXPECT_NE(err.find("MainDoor"), std::string::npos);
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_NE(Log[0].find(path), std::string::npos);
    // Numbers outside the known kinds, here 7 and 0, raise an exception instead of returning
    // false.
    EXPECT_THROW((void)DoImportAlienCfg(path, recs, 7, def, &err), EGlobalFailure);
    EXPECT_THROW((void)DoImportAlienCfg(path, recs, 0, def, &err), EGlobalFailure);
    // ImportAlienCfg throws for FrontDoor although DoImportAlienCfg imports that kind, so such a
    // file has to go through DoImportAlienCfg.
    EXPECT_THROW(ImportAlienCfg(path, recs, TImportKind::FrontDoor, def), EGlobalFailure);
}

} // namespace
