/*
 * Builds one small configuration that touches the lists the node inspector works on, and checks
 * what TNodeWizzardColl gathers from it and what StoreNodeWizzard writes back. The fixture saves
 * the populated configuration once and keeps its bytes in Base; LoadBase puts them back, so one
 * case cannot leak into the next. The storing tests run twice from that state: first a hand edit
 * of the configuration gives the expected dump, then a gather, edit and store must arrive at the
 * same one. Gather has to run before records are edited, and the edits reach the configuration
 * only through StoreNodeWizzard.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/records/CfgContainer.h"
#include "config/store/CfgDump.h"
#include "config/wizard/NodeWizard.h"
#include "core/ftn/Flavours.h"
#include "tests/config/CfgTestEnv.h"

namespace {

const TFidoAddress A{2, 5020, 1, 0};
const TFidoAddress B{2, 5020, 2, 0};
const TFidoAddress C{2, 5020, 3, 0};
const TFidoAddress D{1, 100, 5, 0};

std::unique_ptr<TFidoAddrColl> Addrs(std::initializer_list<TFidoAddress> addrs) {
    auto list = std::make_unique<TFidoAddrColl>();
    for (const TFidoAddress& a : addrs) list->AddAddr(a);
    return list;
}

std::unique_ptr<TPasswordRec> Password(std::initializer_list<TFidoAddress> addrs, const std::string& pw) {
    auto rec = std::make_unique<TPasswordRec>();
    rec->List.reset(Addrs(addrs));
    rec->Password = pw;
    return rec;
}

std::unique_ptr<TPerPollRec> PerPoll(std::initializer_list<TFidoAddress> addrs, const std::string& cron) {
    auto rec = std::make_unique<TPerPollRec>();
    rec->List.reset(Addrs(addrs));
    rec->Cron = cron;
    return rec;
}

std::unique_ptr<TExtPoll> ExtPoll(const std::string& addrs, const std::string& options,
                                  const std::string& app) {
    auto poll = std::make_unique<TExtPoll>();
    poll->Addrs = addrs;
    poll->Options = options;
    poll->App = app;
    return poll;
}

std::unique_ptr<TFileBoxCfg> FileBox(int32_t flavour, const std::string& addrs, const std::string& dirs) {
    auto box = std::make_unique<TFileBoxCfg>();
    box->Flavour = static_cast<uint8_t>(flavour);
    box->Addrs = addrs;
    box->Dirs = dirs;
    return box;
}

std::unique_ptr<TNodeOvr> Ovr(const TFidoAddress& addr, const std::string& text) {
    auto ovr = std::make_unique<TNodeOvr>();
    ovr->Addr = addr;
    ovr->Ovr = text;
    return ovr;
}

// ExtA and ExtB are parallel lists: the masks at an index belong to the command at the same index,
// so both must grow together. A command that starts with "&" is gathered as an incoming file box,
// another one as post-processing: "&/in/a" gives InFileBox "/in/a", "unpack" gives PostProc
// "unpack".
void AddRule(TCfgContainer& cfg, const std::string& masks, const std::string& command) {
    cfg.ExtA->Add(masks);
    cfg.ExtB->Add(command);
}

// Inserts into both lists at the same index to keep the pairs aligned. Rules from that index on
// move up by one, so an expectation that also changes an old rule by index must do so before
// calling this.
void InsertRule(TCfgContainer& cfg, int64_t at, const std::string& masks, const std::string& command) {
    cfg.ExtA->InsertAt(at, std::make_unique<TStringItem>(masks));
    cfg.ExtB->InsertAt(at, std::make_unique<TStringItem>(command));
}

// The caller picks the atom class that goes with the type number, since nothing here ties the two
// together.
template <typename Atom> std::unique_ptr<Atom> NewAtom(int32_t typ) {
    auto atom = std::make_unique<Atom>();
    atom->Typ = typ;
    return atom;
}

// The ids differ because the gathered Events lists hold ids, and the tests tell the two events
// apart by them.
constexpr int32_t EventId1 = 501;
constexpr int32_t EventId2 = 502;

// Every list the inspector reads, with entries of one address, entries shared by several, text
// that is no address, and references from schemes, stations, the daemon and events.
void Populate(TCfgContainer& cfg) {
    cfg.Passwords->Add(Password({A, B}, "shared"));
    cfg.Passwords->Add(Password({C}, "own"));
    cfg.PerPolls->Add(PerPoll({A, B}, "0 * * * *"));
    cfg.PerPolls->Add(PerPoll({C}, "30 1 * * *"));
    cfg.ExtPolls->Add(ExtPoll("2:5020/1 2:5020/2 junk", "-x", "poller"));
    cfg.ExtPolls->Add(ExtPoll("2:5020/3", "-y", "other"));
    AddRule(cfg, "2:5020/1 2:5020/2 *.pkt", "unpack");
    AddRule(cfg, "2:5020/1", "&/in/a");
    AddRule(cfg, "2:5020/* 2:5020/3", "&^/in/%NET");
    AddRule(cfg, "*.tic", "tosser");
    cfg.FileBoxes->Add(FileBox(FlavourHold, "2:5020/1 2:5020/2", "/boxes/ab"));
    cfg.FileBoxes->Add(FileBox(FlavourCrash, "2:5020/3", "/boxes/c|/boxes/c-in"));
    cfg.DialupNodeOvrs->Add(Ovr(A, "7-095-111-2222,CM"));
    cfg.DialupNodeOvrs->Add(Ovr(C, "7-095-333-4444"));
    cfg.IPNodeOvrs->Add(Ovr(B, "b.example.net"));
    auto link = std::make_unique<TEncryptedNodeData>();
    link->Addr = A;
    link->Key = {1, 2, 3, 4, 5, 6, 7, 8};
    // Insert hands back a pointer, which must be empty here. The ASSERT macros return from the
    // function they stand in, so Populate has to return void.
    ASSERT_FALSE(cfg.EncryptedNodes->Insert(std::move(link)));

    cfg.Restricts->At<TRestrictionRec>(0)->Data->Required->Add("2:5020/1 CM");
    cfg.Restricts->At<TRestrictionRec>(0)->Data->Forbidden->Add("2:5020/* 2:5020/3");
    cfg.IPData->Restrict->Forbidden->Add("2:5020/2");
    // C is referenced through IpAkaA. The address 2:5020/100 in IpAkaB must not become a node,
    // which the count of three in the gathering test confirms.
    cfg.IpAkaA->Add("2:5020/3");
    cfg.IpAkaB->Add("2:5020/100");
    auto* station = cfg.Stations->At<TStationRec>(0);
    // Remote and local lines are added in pairs. The first remote line is a single address and
    // links A to the station; the second holds two addresses and must link neither, so B stays
    // without a station.
    station->RemoteAkas->Add("2:5020/1");
    station->LocalAkas->Add("2:5020/100");
    station->RemoteAkas->Add("2:5020/1 2:5020/2");
    station->LocalAkas->Add("2:5020/101");

    auto event1 = std::make_unique<TEventContainer>();
    event1->Id = EventId1;
    event1->FName = "Night";
    // The first event names A and B in one atom and C in another, where the address sits in S1.
    // The second names B next to a mask and C next to junk, and also has an atom without text.
    // Expected result: A has the first event, B and C have both.
    auto nodes = NewAtom<TEvParString>(14);
    nodes->S = "2:5020/1 2:5020/2";
    event1->Atoms->Add(std::move(nodes));
    auto pwd = NewAtom<TEvParDStr>(44);
    pwd->S1 = "2:5020/3";
    pwd->S2 = "atom-secret";
    event1->Atoms->Add(std::move(pwd));
    cfg.Events->Add(std::move(event1));
    auto event2 = std::make_unique<TEventContainer>();
    event2->Id = EventId2;
    event2->FName = "Day";
    auto restriction = NewAtom<TEvParString>(10);
    restriction->S = "2:5020/* 2:5020/2";
    event2->Atoms->Add(std::move(restriction));
    auto forbidden = NewAtom<TEvParString>(15);
    forbidden->S = "junk 2:5020/3";
    event2->Atoms->Add(std::move(forbidden));
    event2->Atoms->Add(NewAtom<TEvParVoid>(19));
    cfg.Events->Add(std::move(event2));
}

// Gives every test a saved configuration with the lists filled by Populate. Tests call LoadBase
// themselves, and may replace Base when they need a different starting point.
class NodeWizardTest : public CfgTest {
protected:
    void SetUp() override {
        Init();
        ASSERT_TRUE(LoadConfig());
        // Populate changes the loaded configuration in memory, so it has to come after LoadConfig
        // and before the save whose bytes become Base.
        Populate(Cfg());
        ASSERT_TRUE(SaveConfig());
        Base = ReadBytes(ConfigFile());
    }

    // Overwrites the file before reloading, because a test may have saved its own edits there.
    // Pointers and references into the previous configuration should not be used after this call.
    void LoadBase() {
        WriteBytes(ConfigFile(), Base);
        Reload();
    }

    // The ids are read from the loaded configuration, since Populate does not set them. Element 0
    // is the same scheme, and below the same station, that Populate adds its lines to.
    int32_t SchemeId() const { return Cfg().Restricts->Element(0)->Id; }
    int32_t StationId() const { return Cfg().Stations->Element(0)->Id; }

    std::vector<uint8_t> Base;
};

TEST_F(NodeWizardTest, GatherCollectsEverySettingPerAddress) {
    LoadBase();
    TNodeWizzardColl coll;
    coll.Gather(true);
    ASSERT_EQ(coll.Count(), 3) << "masks and junk are no nodes";
    EXPECT_EQ(coll.At(0)->Addr, A);
    EXPECT_EQ(coll.At(2)->Addr, C);

    const TNodeWizzardRec& a = *coll.Find(A);
    EXPECT_EQ(a.Password, "shared");
    EXPECT_EQ(a.PerPoll, "0 * * * *");
    // Options and App are joined by a bar. The entry is shared with B and also contains junk,
    // neither of which shows in the value.
    EXPECT_EQ(a.ExtPoll, "-x|poller");
    EXPECT_EQ(a.PostProc, "unpack");
    EXPECT_EQ(a.InFileBox, "/in/a");
    // One letter for the flavour, a bar, then the directories: FlavourHold with "/boxes/ab"
    // becomes "H|/boxes/ab".
    EXPECT_EQ(a.OutFileBox, "H|/boxes/ab");
    EXPECT_EQ(a.DialupOvr, "7-095-111-2222,CM");
    EXPECT_EQ(a.IpOvr, "");
    EXPECT_TRUE(a.Encrypted);
    EXPECT_FALSE(a.InDaemonRestrict);
    EXPECT_FALSE(a.InIpAka);
    EXPECT_EQ(a.Restricts, std::vector<int32_t>{SchemeId()});
    EXPECT_EQ(a.Stations, std::vector<int32_t>{StationId()}) << "only lines that are one address";
    EXPECT_EQ(a.Events, std::vector<int32_t>{EventId1});

    const TNodeWizzardRec& b = *coll.Find(B);
    EXPECT_EQ(b.Password, "shared");
    EXPECT_EQ(b.InFileBox, "");
    EXPECT_EQ(b.IpOvr, "b.example.net");
    EXPECT_FALSE(b.Encrypted);
    EXPECT_TRUE(b.InDaemonRestrict);
    EXPECT_TRUE(b.Restricts.empty());
    EXPECT_TRUE(b.Stations.empty());
    EXPECT_EQ(b.Events, (std::vector<int32_t>{EventId1, EventId2}));

    const TNodeWizzardRec& c = *coll.Find(C);
    EXPECT_EQ(c.Password, "own");
    EXPECT_EQ(c.ExtPoll, "-y|other");
    EXPECT_EQ(c.InFileBox, "^/in/%NET");
    // Dirs may contain bars itself, so only the first bar separates the flavour letter from the
    // directories.
    EXPECT_EQ(c.OutFileBox, "C|/boxes/c|/boxes/c-in");
    EXPECT_EQ(c.PostProc, "");
    EXPECT_TRUE(c.InIpAka);
    EXPECT_EQ(c.Restricts, std::vector<int32_t>{SchemeId()});
    EXPECT_EQ(c.Events, (std::vector<int32_t>{EventId1, EventId2})) << "each event once";
}

TEST_F(NodeWizardTest, GatheringAgainWithoutFullKeepsSettingsAndRecomputesReferences) {
    LoadBase();
    TNodeWizzardColl coll;
    coll.Gather(true);
    coll.Find(A)->Password = "edited";
    // Takes away the references to A from the station and the key list while the record still
    // carries them from the first gathering. The second gathering has to drop them, not just add
    // new ones.
    Cfg().Stations->At<TStationRec>(0)->RemoteAkas->FreeAll();
    Cfg().Stations->At<TStationRec>(0)->LocalAkas->FreeAll();
    Cfg().EncryptedNodes->FreeAll();
    // 1:100/5 is D, which no other list mentions. The change therefore moves the InIpAka mark from
    // C to a fourth node.
    Cfg().IpAkaA->SetStringAt(0, "1:100/5");

    coll.Gather(false);
    ASSERT_EQ(coll.Count(), 4) << "a node newly referenced is added";
    const TNodeWizzardRec& a = *coll.Find(A);
    EXPECT_EQ(a.Password, "edited");
    EXPECT_EQ(a.PerPoll, "0 * * * *");
    EXPECT_TRUE(a.Stations.empty());
    EXPECT_FALSE(a.Encrypted);
    EXPECT_EQ(a.Restricts, std::vector<int32_t>{SchemeId()}) << "recomputed, not doubled";
    EXPECT_EQ(a.Events, std::vector<int32_t>{EventId1});
    EXPECT_FALSE(coll.Find(C)->InIpAka);
    EXPECT_TRUE(coll.Find(D)->InIpAka);

    // The edit to A's password was never stored, so a full gathering reads "shared" from the
    // configuration again. The count stays at four because IpAkaA still names D.
    coll.Gather(true);
    EXPECT_EQ(coll.Find(A)->Password, "shared") << "a full gathering starts afresh";
    EXPECT_EQ(coll.Count(), 4);
}

// One row describes the same change twice, as an edit of gathered records and as a direct edit of
// the configuration. The test applies them in separate runs from the same base and compares the
// results.
struct TEditCase {
    const char* Name;
    // Edits the gathered records; answers the one record to store, or nil for all of them.
    std::function<TNodeWizzardRec*(TNodeWizzardColl&)> Edit;
    // The same change made by hand on the configuration.
    std::function<void(TCfgContainer&)> Expect;
};

// Whatever the inspector stores, the configuration saved and loaded again equals the one edited by
// hand: the node's entries changed, shared ones split, every other node's entries as they were.
TEST_F(NodeWizardTest, StoredEditsRoundTripThroughConfigBin) {
    const TEditCase cases[] = {
        {"nothing edited", [](TNodeWizzardColl&) { return nullptr; }, [](TCfgContainer&) {}},
        {"own entries of one node",
         [](TNodeWizzardColl& coll) {
             // An empty PerPoll or DialupOvr means that C's entry goes away. Blanks around the bar
             // in "-z | other2" are dropped, so Options becomes "-z" and App "other2".
             TNodeWizzardRec& c = *coll.Find(C);
             c.Password = "own2";
             c.PerPoll = "";
             c.ExtPoll = "-z | other2";
             c.OutFileBox = "D|/boxes/c2";
             c.InFileBox = "/in/c";
             c.DialupOvr = "";
             return nullptr;
         },
         [](TCfgContainer& cfg) {
             cfg.Passwords->Rec(1)->Password = "own2";
             cfg.PerPolls->FreeAt(1);
             cfg.ExtPolls->Rec(1)->Options = "-z";
             cfg.ExtPolls->Rec(1)->App = "other2";
             cfg.FileBoxes->Rec(1)->Flavour = FlavourDirect;
             cfg.FileBoxes->Rec(1)->Dirs = "/boxes/c2";
             // C leaves the shared rule 2, whose mask remains, and gets a rule of its own in front
             // of it. The mask is rewritten first because the insertion pushes the old rule from
             // index 2 to 3.
             cfg.ExtA->SetStringAt(2, "2:5020/*");
             InsertRule(cfg, 2, "2:5020/3", "&/in/c");
             cfg.DialupNodeOvrs->FreeAt(1);
         }},
        {"shared entries split for one node",
         [](TNodeWizzardColl& coll) {
             // All five values come from entries A shares with B. B must keep the old values, so A
             // is taken out of each entry and gets a new one.
             TNodeWizzardRec& a = *coll.Find(A);
             a.Password = "mine";
             a.PerPoll = "15 * * * *";
             a.ExtPoll = "-a|mypoller";
             a.OutFileBox = "N|/boxes/a";
             a.PostProc = "unpack-a";
             return nullptr;
         },
         [](TCfgContainer& cfg) {
             cfg.Passwords->Rec(0)->List.reset(Addrs({B}));
             cfg.Passwords->Add(Password({A}, "mine"));
             // Only A's address is cut from the text. "junk" is no address but stays where it was.
             cfg.ExtPolls->Rec(0)->Addrs = "2:5020/2 junk";
             cfg.ExtPolls->Add(ExtPoll("2:5020/1", "-a", "mypoller"));
             cfg.PerPolls->Rec(0)->List.reset(Addrs({B}));
             cfg.PerPolls->Add(PerPoll({A}, "15 * * * *"));
             cfg.FileBoxes->Rec(0)->Addrs = "2:5020/2";
             cfg.FileBoxes->Add(FileBox(FlavourNormal, "2:5020/1", "/boxes/a"));
             // Unlike the other lists, where A's new entry goes to the end, the new rule goes
             // directly before the one A was split from. The unrelated mask *.pkt stays with B's
             // rule.
             cfg.ExtA->SetStringAt(0, "2:5020/2 *.pkt");
             InsertRule(cfg, 0, "2:5020/1", "unpack-a");
         }},
        {"one node removed from every list",
         [](TNodeWizzardColl& coll) {
             // Returning A's record limits the store to that node, so the password changed on B
             // must not reach the configuration. The scheme, station and event lines that name A
             // are also expected to stay, as Expect leaves them alone.
             TNodeWizzardRec* a = coll.Find(A);
             a->Clear();
             a->Encrypted = false;
             coll.Find(B)->Password = "not stored";
             return a;
         },
         [](TCfgContainer& cfg) {
             cfg.Passwords->Rec(0)->List.reset(Addrs({B}));
             cfg.ExtPolls->Rec(0)->Addrs = "2:5020/2 junk";
             cfg.PerPolls->Rec(0)->List.reset(Addrs({B}));
             cfg.FileBoxes->Rec(0)->Addrs = "2:5020/2";
             cfg.ExtA->SetStringAt(0, "2:5020/2 *.pkt");
             // Rule 1 named only A, so it disappears altogether. It must go from both lists, or
             // the later masks would be paired with the wrong commands.
             cfg.ExtA->FreeAt(1);
             cfg.ExtB->FreeAt(1);
             cfg.DialupNodeOvrs->FreeAt(0);
             cfg.EncryptedNodes->FreeAll();
         }},
        {"new node",
         [](TNodeWizzardColl& coll) {
             // D occurs nowhere in the base, so Node has to supply a record for it. Each of its
             // text settings then becomes a new entry at the end of its list.
             TNodeWizzardRec& d = coll.Node(D);
             d.Password = "pw-d";
             d.PerPoll = "5 5 * * *";
             d.ExtPoll = "-d|dpoll";
             d.OutFileBox = "H|/boxes/d";
             d.InFileBox = "/in/d";
             d.PostProc = "unpack-d";
             d.DialupOvr = "7-1-2";
             d.IpOvr = "d.example.net";
             // Expect adds nothing to EncryptedNodes: the mark alone carries no key, so setting it
             // on a new node stores no entry.
             d.Encrypted = true;
             TNodeWizzardRec& e = coll.Node({1, 100, 6, 0});
             // Neither value can be stored: the poll has no bar and so no application, and the box
             // has no flavour letter. Expect has no entry at all for this node.
             e.ExtPoll = "no application";
             e.OutFileBox = "|/boxes/e";
             return nullptr;
         },
         [](TCfgContainer& cfg) {
             cfg.Passwords->Add(Password({D}, "pw-d"));
             cfg.ExtPolls->Add(ExtPoll("1:100/5", "-d", "dpoll"));
             cfg.PerPolls->Add(PerPoll({D}, "5 5 * * *"));
             cfg.FileBoxes->Add(FileBox(FlavourHold, "1:100/5", "/boxes/d"));
             // Post-processing comes before the incoming box, and the order matters because the
             // comparison covers the position of rules.
             AddRule(cfg, "1:100/5", "unpack-d");
             AddRule(cfg, "1:100/5", "&/in/d");
             cfg.DialupNodeOvrs->Add(Ovr(D, "7-1-2"));
             cfg.IPNodeOvrs->Add(Ovr(D, "d.example.net"));
         }},
        {"both nodes of a shared entry changed, values that cannot stand",
         [](TNodeWizzardColl& coll) {
             // A and B share password record 0 and both change. The expected outcome is that B is
             // split off to the end and A, now alone in record 0, is edited in place, so no
             // emptied record is left over.
             coll.Find(A)->Password = "pa";
             coll.Find(B)->Password = "pb";
             coll.Find(A)->ExtPoll = "";
             coll.Find(B)->ExtPoll = "-b|bpoll";
             // A poll without an application and a box without a directory count as removed: C's
             // existing entries are deleted, not kept with their old values.
             coll.Find(C)->ExtPoll = "no application";
             coll.Find(C)->OutFileBox = "H|";
             return nullptr;
         },
         [](TCfgContainer& cfg) {
             cfg.Passwords->Rec(0)->List.reset(Addrs({A}));
             cfg.Passwords->Rec(0)->Password = "pa";
             cfg.Passwords->Add(Password({B}, "pb"));
             // With A and B both gone the entry still holds "junk", so it is kept. C's entry at
             // index 1 held nothing else and is freed.
             cfg.ExtPolls->Rec(0)->Addrs = "junk";
             cfg.ExtPolls->FreeAt(1);
             cfg.ExtPolls->Add(ExtPoll("2:5020/2", "-b", "bpoll"));
             cfg.FileBoxes->FreeAt(1);
         }},
    };
    // The expected state is captured before the second LoadBase discards the hand-edited
    // configuration. The stored one is then saved and reloaded before comparing, so a value lost
    // in the file format would show as well. The dump is text and makes a mismatch readable;
    // PlainForm compares bytes.
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadBase();
        c.Expect(Cfg());
        const std::vector<uint8_t> want = PlainForm(Cfg());
        const std::string wantDump = DumpConfig(Cfg());

        LoadBase();
        TNodeWizzardColl coll;
        coll.Gather(true);
        TNodeWizzardRec* one = c.Edit(coll);
        StoreNodeWizzard(coll, one);
        ASSERT_TRUE(SaveConfig());
        Reload();
        EXPECT_EQ(DumpConfig(Cfg()), wantDump);
        EXPECT_EQ(PlainForm(Cfg()), want);

        // Gathers from the reloaded result, with no edits. Storing all records must then leave
        // entries unsplit, unmoved and unchanged.
        TNodeWizzardColl again;
        again.Gather(true);
        StoreNodeWizzard(again, nullptr);
        EXPECT_EQ(PlainForm(Cfg()), want) << "storing what was gathered changes nothing";
    }
}

// An import can leave a second password record for an address. Sessions use the first
// (GetPassword); the inspector shows and edits that one, says that another exists, and leaves the
// later one alone unless the node's password is removed.
TEST_F(NodeWizardTest, ASecondPasswordRecordOfAnAddressIsShownAndLeftAlone) {
    LoadBase();
    // The password records are now 0 {A, B} "shared", 1 {C} "own", 2 {C} "later-c" and 3 {A, D}
    // "later-a". The expectations below rely on these indexes.
    Cfg().Passwords->Add(Password({C}, "later-c"));
    Cfg().Passwords->Add(Password({A, D}, "later-a"));
    ASSERT_TRUE(SaveConfig());
    // Replaces the fixture's base, so that each LoadBase below brings back the added records too.
    Base = ReadBytes(ConfigFile());

    LoadBase();
    TNodeWizzardColl gathered;
    gathered.Gather(true);
    EXPECT_EQ(gathered.Find(C)->Password, "own");
    EXPECT_TRUE(gathered.Find(C)->SecondPassword);
    EXPECT_EQ(gathered.Find(A)->Password, "shared");
    EXPECT_TRUE(gathered.Find(A)->SecondPassword);
    EXPECT_FALSE(gathered.Find(B)->SecondPassword);
    EXPECT_FALSE(gathered.Find(D)->SecondPassword) << "its first record is the later one of A";

    // Edit returns nothing here because these cases always store all records.
    struct TCase {
        const char* Name;
        std::function<void(TNodeWizzardColl&)> Edit;
        std::function<void(TCfgContainer&)> Expect;
        // What sessions then use for A and C.
        const char* PasswordA;
        const char* PasswordC;
    };
    const TCase cases[] = {
        {"nothing edited", [](TNodeWizzardColl&) {}, [](TCfgContainer&) {}, "shared", "own"},
        {"the first record edited in place", [](TNodeWizzardColl& coll) { coll.Find(C)->Password = "new-c"; },
         [](TCfgContainer& cfg) { cfg.Passwords->Rec(1)->Password = "new-c"; }, "shared", "new-c"},
        {"the node split out of a shared first record keeps coming first",
         [](TNodeWizzardColl& coll) { coll.Find(A)->Password = "new-a"; },
         [](TCfgContainer& cfg) {
             // A's new record must stand before record 3, which also names A. Appended at the end
             // as usual, it would be hidden and GetPassword(A) would answer "later-a".
             cfg.Passwords->Rec(0)->List.reset(Addrs({B}));
             cfg.Passwords->InsertAt(0, Password({A}, "new-a"));
         },
         "new-a", "own"},
        {"a password removed leaves no later one to take its place",
         [](TNodeWizzardColl& coll) {
             coll.Find(C)->Password.clear();
             coll.Find(A)->Password.clear();
         },
         [](TCfgContainer& cfg) {
             // Works from the highest index down, so that freeing a record does not shift those
             // still to be changed. Record 3 survives for D alone.
             cfg.Passwords->Rec(3)->List.reset(Addrs({D}));
             cfg.Passwords->FreeAt(2);
             cfg.Passwords->FreeAt(1);
             cfg.Passwords->Rec(0)->List.reset(Addrs({B}));
         },
         "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadBase();
        c.Expect(Cfg());
        const std::string wantDump = DumpConfig(Cfg());

        LoadBase();
        TNodeWizzardColl coll;
        coll.Gather(true);
        c.Edit(coll);
        StoreNodeWizzard(coll, nullptr);
        EXPECT_EQ(DumpConfig(Cfg()), wantDump);
        EXPECT_EQ(Cfg().Passwords->GetPassword(A), c.PasswordA);
        EXPECT_EQ(Cfg().Passwords->GetPassword(C), c.PasswordC);
        // D has only the later record, so its password must survive every case, including the one
        // that takes A out of that record.
        EXPECT_EQ(Cfg().Passwords->GetPassword(D), "later-a");
    }
}

} // namespace
