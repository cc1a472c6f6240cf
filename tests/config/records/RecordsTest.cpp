/*
 * Pins down how configuration records are stored and what the loader and the record methods
 * guarantee: exact bytes, round trips, copies, checksums, lookups, display texts and the loading
 * of a whole record stream. StoredBytes writes an object with its envelope, LoadBytes reads one
 * back, and BodyHex drops the envelope so that a body can be compared as hex text. Byte comparison
 * is the main tool, since it covers whatever a class stores without naming its fields. Where a
 * failure is expected, the tests look for EGlobalFailure, in several cases with its exact text.
 */
#include <gtest/gtest.h>

#include "config/Recs.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/MemStreams.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class RecordsTest : public CfgTest {
protected:
    void SetUp() override { Init(); }
};

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<uint8_t> StoredBytes(const TAdvObject& obj) {
    TxMemoryStream s;
    s.WriteObject(obj);
    return {s.Bytes().begin(), s.Bytes().end()};
}

std::unique_ptr<TAdvObject> LoadBytes(const std::vector<uint8_t>& bytes) {
    TxCustomMemoryStream s;
    s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    auto obj = s.ReadObject();
    // An object must use up its bytes completely; a remainder means that storing and loading
    // disagree about the layout.
    EXPECT_EQ(s.Position(), s.Size());
    return obj;
}

// The body after the envelope (id, check, length).
std::string BodyHex(const TAdvObject& obj) {
    std::vector<uint8_t> bytes = StoredBytes(obj);
    TxCustomMemoryStream s;
    s.SetPointer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The two varints vary in length with the class id, so the start of the body is taken from the
    // stream position after these reads and not from a fixed offset.
    s.ReadVarint();
    s.ReadVarint();
    s.ReadUInt32LE("test");
    return Hex(std::span(bytes).subspan(static_cast<size_t>(s.Position())));
}

TFidoAddress Addr(int32_t zone, int32_t net, int32_t node, int32_t point = 0) {
    return {zone, net, node, point};
}

TEST_F(RecordsTest, FixedLayoutsAreByteExact) {
    // Fixed-width numbers are stored lowest byte first: 00c20100 is 0x0001c200, or 115200.
    TPortRec port;
    port.SetDefault();
    port.Id = 5;
    port.Parity = 2;
    EXPECT_EQ(BodyHex(port), "05"
                             "00000000"
                             "00c20100"
                             "0100080200000000");

    TLineRec line;
    // A varint holds seven bits per byte, highest group first, with the top bit set on each byte
    // but the last. Minus one is stored as 32 set bits, which gives 8f ff ff ff 7f.
    line.Id = -1;
    line.FName = "L";
    line.Refs.StationId = 7;
    line.LogFName = "a";
    line.FaxInbound = "b";
    // A list of ids is stored as its count followed by 32-bit numbers: 01, then 258 as 02010000.
    // The strings before it start with their length, so 0161 is "a".
    line.EvtIds = {258};
    EXPECT_EQ(BodyHex(line), "8fffffff7f"
                             "014c"
                             "00000000"
                             "07000000"
                             "00000000"
                             "00000000"
                             "00000000"
                             "0161"
                             "0162"
                             "01"
                             "02010000");

    TStartupRec startup;
    startup.LineIds = {1, 2};
    startup.Flags = 5;
    EXPECT_EQ(BodyHex(startup), "02"
                                "01000000"
                                "02000000"
                                "05");

    // Nothing is set here, so the expected bytes also fix the initial values: 9, 6, 4, 60, 20 and
    // 0.
    TPollOptionsData options;
    EXPECT_EQ(BodyHex(options), "09000000"
                                "06000000"
                                "04000000"
                                "3c000000"
                                "14000000"
                                "00000000");

    // The last two bytes are a value left as constructed: 8838 is the varint 8 * 128 + 56 = 1080.
    TProxyData proxy;
    proxy.Use = true;
    proxy.Addr = "h";
    EXPECT_EQ(BodyHex(proxy), "01"
                              "0168"
                              "8838");

    TEncryptedNodeData link;
    // Net 5020 is 39 * 128 + 28, so it becomes a7 1c; zone, node and point each fit into one byte.
    // The key follows as eight raw bytes without a length.
    link.Addr = Addr(2, 5020, 1, 3);
    link.Key = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(BodyHex(link), "02"
                             "a71c"
                             "01"
                             "03"
                             "0102030405060708");

    TEvParUV atom;
    atom.Typ = 20;
    atom.V = 3;
    EXPECT_EQ(BodyHex(atom), "14"
                             "03000000");
}

// Every record survives store, load and copy unchanged.
TEST_F(RecordsTest, RecordsRoundTripAndCopyDeeply) {
    // The records are kept by their common base class, so one loop can store, load and copy them
    // through virtual calls. They are filled with values of their own because a field that is lost
    // would not show if it held its initial value.
    std::vector<std::unique_ptr<TAdvCpObject>> recs;
    {
        auto station = std::make_unique<TStationRec>();
        station->SetDefault();
        station->Id = 77;
        station->Data->SetStringAt(1, "2:5020/1");
        station->Banner = "hello\r\n";
        station->RemoteAkas->Add("1:1/1");
        station->LocalAkas->Add("2:2/2");
        recs.push_back(std::move(station));
    }
    {
        auto modem = std::make_unique<TModemRec>();
        modem->SetDefault();
        modem->ExtFaxCmd = "fax %s";
        modem->Options = 3;
        modem->FlagLists->Add("V34");
        modem->FlagCmds->Add("AT&F|ATD|");
        recs.push_back(std::move(modem));
    }
    {
        auto scheme = std::make_unique<TRestrictionRec>();
        scheme->SetDefault();
        scheme->Data->Required->Add("2:*/*");
        scheme->Data->Forbidden->Add("CM");
        recs.push_back(std::move(scheme));
    }
    {
        auto ip = std::make_unique<TIPRec>();
        ip->Ports->SetFromArray({"1", "2", "3"});
        ip->Data->SetFromArray({"a", "b", "c", "d", "e", "f"});
        ip->MaxIn = 3;
        ip->MaxOut = -1;
        ip->SpeedAssumption = 33600;
        ip->Banner = "x";
        recs.push_back(std::move(ip));
    }
    {
        auto event = std::make_unique<TEventContainer>();
        event->Id = 9;
        event->FName = "night";
        event->Cron = "0 2 * * *";
        event->Duration = 90;
        event->Permanent = true;
        auto grid = std::make_unique<TEvParGrid>();
        grid->Typ = 61;
        grid->S = "2:*/*";
        grid->Columns.emplace_back();
        grid->Columns.back()->SetFromArray({"ATZ", "OK"});
        event->Atoms->Add(std::move(grid));
        // A grid without columns is stored next to one with a column, so that the zero count is
        // covered as well.
        auto empty = std::make_unique<TEvParGrid>();
        empty->Typ = 61;
        event->Atoms->Add(std::move(empty));
        auto memo = std::make_unique<TEvParDMemo>();
        memo->Typ = 55;
        // The line break inside the text must come back unchanged.
        memo->S1 = "a\r\nb";
        event->Atoms->Add(std::move(memo));
        recs.push_back(std::move(event));
    }
    {
        auto freq = std::make_unique<TFreqData>();
        freq->List(TFreqList::Dirs).Add("/srv/files");
        freq->Flags = 6;
        recs.push_back(std::move(freq));
    }
    {
        auto polls = std::make_unique<TPerPollColl>();
        auto poll = std::make_unique<TPerPollRec>();
        poll->List->AddAddr(Addr(2, 5020, 1));
        poll->Cron = "0 * * * *";
        polls->Add(std::move(poll));
        recs.push_back(std::move(polls));
    }
    {
        auto boxes = std::make_unique<TFileBoxCfgColl>();
        boxes->Root = "/boxes";
        auto box = std::make_unique<TFileBoxCfg>();
        box->Flavour = 6;
        box->Addrs = "2:5020/1";
        box->Dirs = "in|out";
        boxes->Add(std::move(box));
        recs.push_back(std::move(boxes));
    }
    for (const auto& rec : recs) {
        SCOPED_TRACE(ClassNameOf(*rec));
        std::vector<uint8_t> bytes = StoredBytes(*rec);
        std::unique_ptr<TAdvObject> loaded = LoadBytes(bytes);
        ASSERT_TRUE(loaded);
        // The type check is exact, so a load that returned a base or derived class would fail even
        // with equal bytes.
        EXPECT_EQ(typeid(*loaded), typeid(*rec));
        EXPECT_EQ(StoredBytes(*loaded), bytes);
        // The copy is judged by its stored bytes, like the loaded object.
        std::unique_ptr<TAdvCpObject> copy = rec->Copy();
        EXPECT_EQ(typeid(*copy), typeid(*rec));
        EXPECT_EQ(StoredBytes(*copy), bytes);
    }
}

TEST_F(RecordsTest, ChangeChecksCoverEveryField) {
    // Each call builds a new, equal collection, so a comparison with the base value measures only
    // the edit made after it.
    auto make = [] {
        auto coll = std::make_unique<TPasswordColl>();
        auto rec = std::make_unique<TPasswordRec>();
        rec->List->AddAddr({2, 5020, 1, 0});
        rec->Password = "secret";
        coll->Add(std::move(rec));
        return coll;
    };
    uint32_t base = make()->CalcCrc(0xFFFFFFFF);
    auto changed = make();
    changed->Rec(0)->Password = "Secret";
    EXPECT_NE(changed->CalcCrc(0xFFFFFFFF), base);
    changed = make();
    changed->Rec(0)->List->AddAddr({2, 5020, 2, 0});
    EXPECT_NE(changed->CalcCrc(0xFFFFFFFF), base);
    changed = make();
    changed->AuxFile = "pwd.lst";
    EXPECT_NE(changed->CalcCrc(0xFFFFFFFF), base);
    const TColl& throughBase = *changed;
    EXPECT_NE(throughBase.CalcCrc(0xFFFFFFFF), base) << "the file name counts through the base too";
    // An unchanged second object must give the base value again. Otherwise the differences above
    // could come from something other than the edits, such as memory addresses.
    EXPECT_EQ(make()->CalcCrc(0xFFFFFFFF), base);

    TDialupNodeOvrColl ovrs;
    auto ovr = std::make_unique<TNodeOvr>();
    ovr->Addr = {2, 5020, 1, 0};
    ovr->Ovr = "7-095-1234567";
    ovrs.Add(std::move(ovr));
    uint32_t ovrCrc = ovrs.CalcCrc(0xFFFFFFFF);
    // The point is the finest part of an address, and a change to it alone must alter the
    // checksum.
    ovrs.Rec(0)->Addr.Point = 1;
    EXPECT_NE(ovrs.CalcCrc(0xFFFFFFFF), ovrCrc);
}

TEST_F(RecordsTest, PasswordLookupTakesTheFirstExactMatch) {
    TPasswordColl coll;
    // "one" and "two" share 2:5020/1, so the earlier one wins. "pnt" differs only in its point, 7,
    // and must be found by that full address alone.
    for (auto [pwd, point] : {std::pair{"one", 0}, std::pair{"two", 0}, std::pair{"pnt", 7}}) {
        auto rec = std::make_unique<TPasswordRec>();
        rec->List->AddAddr({2, 5020, 1, point});
        rec->Password = pwd;
        coll.Add(std::move(rec));
    }
    EXPECT_EQ(coll.GetPassword({2, 5020, 1, 0}), "one");
    EXPECT_EQ(coll.GetPassword({2, 5020, 1, 7}), "pnt");
    EXPECT_EQ(coll.GetPassword({2, 5020, 2, 0}), "");
    // A single password record refuses to be copied, unlike the records in the round trip test
    // above.
    EXPECT_THROW(coll.Rec(0)->Copy(), EGlobalFailure);
}

TEST_F(RecordsTest, FileBoxDirectories) {
    TFileBoxCfg box;
    // A single name is one directory below the root. Asking for the second directory gives an
    // empty string, not an error.
    box.Dirs = "box";
    EXPECT_EQ(box.DirName("/root", 0), "/root/box");
    EXPECT_EQ(box.DirName("/root", 1), "");
    EXPECT_EQ(box.DirMode(), FileBoxSingleDir);
    // The bar separates two directories. An absolute path is used as it stands, without the root
    // in front.
    box.Dirs = "in|/abs/out";
    EXPECT_EQ(box.DirName("/root", 1), "/abs/out");
    EXPECT_EQ(box.DirMode(), FileBoxTwoDirs);

    TFileBoxCfgColl boxes;
    EXPECT_FALSE(boxes.Copied);
    // Copying marks the source, not the result: the flag turns true on boxes and starts as false
    // in the copy.
    auto copy = CopyOf(boxes);
    EXPECT_TRUE(boxes.Copied);
    EXPECT_FALSE(copy->Copied);
}

TEST_F(RecordsTest, EventAtomKindsAndTexts) {
    // Type 19 is valid and simply has no parameter. That differs from 0 and 66, which lie outside
    // the range and throw; 65 is still used further down.
    EXPECT_EQ(GetEventParamTyp(19), TEventParamKind::None);
    EXPECT_EQ(GetEventParamTyp(61), TEventParamKind::StringAndGrid);
    EXPECT_EQ(GetEventParamTyp(7), TEventParamKind::ElementId);
    try {
        GetEventParamTyp(66);
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF GetEventParamTyp i = 66");
    }
    EXPECT_THROW(GetEventParamTyp(0), EGlobalFailure);

    TEvParDStr door;
    door.Typ = 43;
    door.S1 = "a";
    door.S2 = "b";
    EXPECT_EQ(door.Params(), "a (b)");
    EXPECT_EQ(EventAtomName(door), "Door");

    struct Case {
        int32_t typ, value;
        std::string text;
    };
    // The same number field is worded by its type: 18 adds a unit, 53 a percentage and 65 seconds,
    // while 22 turns the value 1 into a word and 20 prints it bare.
    for (const Case& c : {Case{18, 2400, "2400 BPS"}, Case{20, 3, "3"}, Case{53, 80, "80% of Max.CPS"},
                          Case{65, 30, "30 seconds"}, Case{22, 1, "Disabled"}}) {
        TEvParUV uv;
        uv.Typ = c.typ;
        uv.V = c.value;
        EXPECT_EQ(uv.Params(), c.text) << c.typ;
    }
    TEvParUV bad;
    // Type 1 has no text in this class, so Params() has to throw instead of returning something
    // empty.
    bad.Typ = 1;
    EXPECT_THROW(bad.Params(), EGlobalFailure);

    // An atom of type 8 refers to a modem by its id, and its text is that modem's name. The
    // configuration must be loaded first so that there is a modem to look up.
    ASSERT_TRUE(LoadConfig());
    TEvParUV modem;
    modem.Typ = 8;
    modem.V = CurrentElementId;
    EXPECT_EQ(modem.Params(), "Unnamed modem");
}

TEST_F(RecordsTest, StationDataMustHoldSixStrings) {
    TStationRec station;
    station.SetDefault();
    station.Data->FreeAll();
    // Five strings are one too few. Storing accepts them, and the count is checked when the record
    // is loaded, as the message shows.
    for (int i = 0; i < 5; ++i) station.Data->Add("x");
    try {
        LoadBytes(StoredBytes(station));
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF TStationRec.Load Data.Count=5");
    }
}

TEST_F(RecordsTest, TheLoadLoopPlacesRecordsAndRefusesDuplicates) {
    auto load = [](const std::vector<std::unique_ptr<TAdvObject>>& recs, TCfgContainer& into) {
        TxMemoryStream s;
        for (const auto& rec : recs) s.WriteObject(*rec);
        // Writing leaves the position at the end of the stream, so it must go back to the start
        // before the container can read.
        s.SetPos(0);
        return into.LoadFrom(s);
    };
    {
        std::vector<std::unique_ptr<TAdvObject>> recs;
        recs.push_back(std::make_unique<TStarter>());
        recs.push_back(std::make_unique<TLineColl>());
        recs.push_back(std::make_unique<TStationColl>());
        recs.push_back(std::make_unique<TTerminator>());
        TCfgContainer c;
        EXPECT_TRUE(load(recs, c));
        EXPECT_TRUE(c.Lines);
        EXPECT_TRUE(c.Stations);
    }
    {
        std::vector<std::unique_ptr<TAdvObject>> recs;
        recs.push_back(std::make_unique<TLineColl>());
        recs.push_back(std::make_unique<TTerminator>());
        TCfgContainer c;
        // A missing starter or terminator is reported by a false result, while a duplicate record
        // further down throws.
        EXPECT_FALSE(load(recs, c)) << "no starter";
    }
    {
        std::vector<std::unique_ptr<TAdvObject>> recs;
        recs.push_back(std::make_unique<TStarter>());
        recs.push_back(std::make_unique<TLineColl>());
        TCfgContainer c;
        EXPECT_FALSE(load(recs, c)) << "no terminator";
    }
    {
        std::vector<std::unique_ptr<TAdvObject>> recs;
        recs.push_back(std::make_unique<TStarter>());
        recs.push_back(std::make_unique<TLineColl>());
        // The second collection has the class of the first, so its place in the container is
        // already taken. The load must stop there and not overwrite the first one.
        recs.push_back(std::make_unique<TLineColl>());
        recs.push_back(std::make_unique<TTerminator>());
        TCfgContainer c;
        try {
            (void)load(recs, c);
            FAIL();
        } catch (const EGlobalFailure& e) {
            EXPECT_STREQ(e.what(), "GF TCfgContainer.SetObj - TLineColl is already set");
        }
    }
    {
        // A record of an unknown class in the middle is skipped by its length.
        TxMemoryStream s;
        s.WriteObject(TStarter());
        s.WriteVarint(7777);
        // The check value must match the id for the envelope to be well formed: 7777 xor 0x33 is
        // 7762. The TProxyData behind it can be read only if exactly the three bytes of "abc" are
        // passed over.
        s.WriteVarint(7777 ^ 0x33);
        s.WriteUInt32LE(3, "test");
        s.WriteExact("abc", 3, "test");
        s.WriteObject(TProxyData());
        s.WriteObject(TTerminator());
        s.SetPos(0);
        TCfgContainer c;
        EXPECT_TRUE(c.LoadFrom(s));
        EXPECT_TRUE(c.Proxy);
    }
}

} // namespace
