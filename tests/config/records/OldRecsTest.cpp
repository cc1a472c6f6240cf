/*
 * Feeds configuration files made of old record layouts to the loader and checks that they come out
 * as the current classes, with notices that name what was converted. LoadFile stores the given
 * records, writes the config file and calls Reload; the tests then look at the result through
 * Cfg(). The records passed in stay with the test, since only their stored bytes reach the loader.
 * Other tests expect EGlobalFailure, for mixed collections, for foreign records and for operations
 * the old classes refuse.
 */
#include <gtest/gtest.h>

#include "config/records/OldRecs.h"
#include "core/base/ClassName.h"
#include "core/coll/StreamRegistry.h"
#include "core/io/StreamClassIds.h"
#include "core/text/GlobalFail.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class OldRecsTest : public CfgTest {
protected:
    void SetUp() override { Init(); }

    // Writes config.bin from the records, then loads it as at start-up.
    void LoadFile(const std::vector<const TAdvObject*>& recs) {
        TxMemoryStream s;
        // The records must stand between a starter and a terminator, because a load that lacks
        // either of them does not succeed.
        s.WriteObject(TStarter());
        for (const TAdvObject* rec : recs) s.WriteObject(*rec);
        s.WriteObject(TTerminator());
        WriteBytes(ConfigFile(), {s.Bytes().begin(), s.Bytes().end()});
        Reload();
    }

    std::vector<std::string> NoticeTexts() const {
        std::vector<std::string> texts;
        // Notices is null after loading a file that needed no conversion, so that case gives an
        // empty list. The texts are expected in alphabetical order, not in the order of the
        // records in the file.
        if (Cfg().Notices)
            for (int64_t i = 0; i < Cfg().Notices->Count(); ++i) texts.push_back(Cfg().Notices->StringAt(i));
        return texts;
    }
};

template <typename T> std::unique_ptr<T> Named(int32_t id, const std::string& name) {
    auto rec = std::make_unique<T>();
    rec->Id = id;
    rec->FName = name;
    return rec;
}

// A daemon record of layout 3075, which cannot be stored by its class.
class TIPRec3075Bytes : public TAdvObject {
public:
    void Load(TxStream&) override {}
    // The order of these writes is the layout: ports, station data, the required and forbidden
    // restriction strings, three integers, a byte and the banner. The last integer, 33600, comes
    // back as SpeedAssumption.
    void Store(TxStream& s) const override {
        TInPortsColl ports;
        ports.SetFromArray({"60179", "23", "24554"});
        TStationDataColl data;
        data.SetFromArray({"Old IP", "2:5020/1", "Sysop", "Here", "10.0.0.1", "CM"});
        s.WriteObject(ports);
        s.WriteObject(data);
        s.WriteStr("2:5020/* 7-095");
        s.WriteStr("2:5030/1 CM");
        s.WriteInt(5);
        s.WriteInt(2);
        s.WriteInt(33600);
        s.WriteByte(1);
        s.WriteStr("hello");
    }
};

TEST_F(OldRecsTest, OldElementLayoutsComeOutCurrent) {
    auto lines = std::make_unique<TLineColl>();
    auto line3010 = Named<TLineRec_v3010>(77, "first");
    line3010->Refs.PortId = 5;
    line3010->LogFName = "L1.LOG";
    lines->Add(std::move(line3010));
    auto line3011 = Named<TLineRec_v3011>(78, "second");
    line3011->EvtIds = {9};
    lines->Add(std::move(line3011));
    lines->Add(Named<TLineRec_v3010>(79, "third"));
    // The collection mixes two line layouts. Conversion must keep positions and ids, so that 78
    // still means the middle line afterwards.
    lines->CurrentId = 78;

    auto stations = std::make_unique<TStationColl>();
    auto station3020 = Named<TStationRec_v3020>(5, "old");
    // A current station holds exactly six data strings, so the seventh one here has to disappear
    // during conversion. This layout also has no banner set, and one must be made from the first
    // string, "Old BBS".
    station3020->Data->SetFromArray({"Old BBS", "2:5020/1", "Me", "There", "7-095-1", "CM", "seventh"});
    stations->Add(std::move(station3020));
    auto station3021 = Named<TStationRec_v3021>(6, "newer");
    station3021->Data->SetFromArray({"B", "2:5020/2", "S", "L", "1-2", "XA"});
    station3021->Banner = "kept";
    stations->Add(std::move(station3021));

    auto modems = std::make_unique<TModemColl>();
    // Modem 1 has six commands, modem 2 a blank seventh and modem 3 a real fax command as its
    // seventh. Only the third may end up with the lowest bit of Options set, which gives 2, 2 and
    // 3 below. The seventh command leaves the list, so modem 3 is back to six.
    for (auto [id, fax] : {std::pair{1, ""}, std::pair{2, "  "}, std::pair{3, "efax %s"}}) {
        auto modem = Named<TModemRec_v3040>(id, "m");
        modem->Responses->SetFromArray({"RING", "CONNECT"});
        modem->Commands->SetFromArray({"ATZ", "ATA", "ATDT", "", "ATH", ""});
        if (id > 1) modem->Commands->Add(fax);
        modems->Add(std::move(modem));
    }

    auto restricts = std::make_unique<TRestrictColl>();
    auto scheme = Named<TRestrictionRec_v3050>(4, "r");
    // Leading, trailing and doubled blanks must not produce empty entries: both strings of this
    // record split into exactly two items.
    scheme->Required = " 2:5020/* 2:5030/* ";
    scheme->Forbidden = "CM  7-095";
    restricts->Add(std::move(scheme));
    auto bad = Named<TRestrictionRec_v3050>(8, "bad");
    // A dial-up restriction accepts neither an IP address nor a quoted host name. Both lists of
    // this record must come out empty, while the record itself stays in the collection.
    bad->Required = "10.0.0.1";
    bad->Forbidden = "\"host.example\"";
    restricts->Add(std::move(bad));

    auto events = std::make_unique<TEventColl>();
    auto event = Named<TEventContainer_v3310>(3, "night");
    event->Cron = "0 2 * * *";
    event->Duration = 60;
    auto atom = std::make_unique<TEvParUV>();
    // An atom of type 20 prints its bare number, so Params() returning "2" further down proves
    // that the atom moved over with its value.
    atom->Typ = 20;
    atom->V = 2;
    event->Atoms->Add(std::move(atom));
    events->Add(std::move(event));

    LoadFile({lines.get(), stations.get(), modems.get(), restricts.get(), events.get()});
    TCfgContainer& cfg = Cfg();

    ASSERT_EQ(cfg.Lines->Count(), 3);
    for (int64_t i = 0; i < 3; ++i) {
        // The cast gives null if an item was left in its old class, so this checks the conversion
        // itself before the fields are read.
        auto* line = dynamic_cast<TLineRec*>(cfg.Lines->ItemAt(i));
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->Id, 77 + i);
        EXPECT_EQ(line->FaxInbound, "INFAX");
    }
    EXPECT_EQ(cfg.Lines->At<TLineRec>(0)->Name(), "first");
    EXPECT_EQ(cfg.Lines->At<TLineRec>(0)->Refs.PortId, 5);
    EXPECT_EQ(cfg.Lines->At<TLineRec>(0)->LogFName, "L1.LOG");
    EXPECT_TRUE(cfg.Lines->At<TLineRec>(0)->EvtIds.empty());
    EXPECT_EQ(cfg.Lines->At<TLineRec>(1)->EvtIds, std::vector<int32_t>{9});
    EXPECT_EQ(cfg.Lines->CurrentId, 78);

    auto* s0 = dynamic_cast<TStationRec*>(cfg.Stations->ItemAt(0));
    ASSERT_TRUE(s0);
    EXPECT_EQ(s0->Data->Count(), 6);
    EXPECT_EQ(s0->Banner, "Welcome to Old BBS\r\n\r\nProcessing mail only - please hangup");
    EXPECT_EQ(s0->RemoteAkas->Count(), 0);
    EXPECT_EQ(cfg.Stations->At<TStationRec>(1)->Banner, "kept");

    std::vector<uint8_t> options;
    for (int64_t i = 0; i < 3; ++i) options.push_back(cfg.Modems->At<TModemRec>(i)->Options);
    EXPECT_EQ(options, (std::vector<uint8_t>{2, 2, 3}));
    EXPECT_EQ(cfg.Modems->At<TModemRec>(2)->ExtFaxCmd, "efax %s");
    EXPECT_EQ(cfg.Modems->At<TModemRec>(2)->Commands->Count(), 6);
    EXPECT_EQ(cfg.Modems->At<TModemRec>(0)->Commands->Count(), 6);

    auto* r0 = cfg.Restricts->At<TRestrictionRec>(0);
    EXPECT_EQ(r0->Data->Required->JoinChar('|'), "2:5020/* 2:5030/*");
    EXPECT_EQ(r0->Data->Forbidden->JoinChar('|'), "CM|7-095");
    auto* r1 = cfg.Restricts->At<TRestrictionRec>(1);
    EXPECT_EQ(r1->Data->Required->Count(), 0) << "an invalid string is emptied";
    EXPECT_EQ(r1->Data->Forbidden->Count(), 0);

    auto* e0 = dynamic_cast<TEventContainer*>(cfg.Events->ItemAt(0));
    ASSERT_TRUE(e0);
    // The cast above would also accept a class derived from TEventContainer. Comparing the type
    // ids demands exactly the current class.
    EXPECT_EQ(typeid(*e0), typeid(TEventContainer));
    EXPECT_FALSE(e0->Permanent);
    EXPECT_FALSE(e0->Utc);
    EXPECT_EQ(e0->Atom(0)->Params(), "2");

    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{"Dial-up Line Events", "Dial-up Station Banner",
                                                       "Dialup Group Restrictions", "Fax Inbound Directory",
                                                       "Internal Fax receiver", "Permanent Events"}));

    // Saving writes the converted records in the current layout. A second load must therefore give
    // the same contents and leave Notices null, or the conversion would be repeated at later
    // starts.
    std::vector<uint8_t> upgraded = PlainForm(cfg);
    ASSERT_TRUE(SaveConfig());
    Reload();
    EXPECT_EQ(PlainForm(Cfg()), upgraded);
    EXPECT_FALSE(Cfg().Notices);
}

TEST_F(OldRecsTest, OldTopLevelLayoutsConvertWhileLoading) {
    auto passwords = std::make_unique<TPasswordColl_v120>();
    for (const char* pwd : {"one", "two"}) {
        auto rec = std::make_unique<TPasswordRec>();
        // Both records get the same address, so finding "one" and "two" in order afterwards shows
        // that conversion neither merges nor reorders them.
        rec->List->AddAddr({2, 5020, 1, 0});
        rec->Password = pwd;
        passwords->Add(std::move(rec));
    }
    auto dialup = std::make_unique<TDialupNodeOvrColl_v130>();
    auto ovr = std::make_unique<TNodeOvr>();
    ovr->Addr = {2, 5020, 9, 0};
    ovr->Ovr = "7-095-1234567";
    dialup->Add(std::move(ovr));
    auto ip = std::make_unique<TIPNodeOvrColl_v135>();
    // This daemon layout has neither a banner nor a speed here. The loader has to supply 600 and a
    // welcome text built from "Old IP"; it ends in "disconnect" where the dial-up text says
    // "hangup".
    auto daemon = std::make_unique<TIPRec_v3074>();
    daemon->Ports->SetFromArray({"1", "2", "3"});
    daemon->Data->SetFromArray({"Old IP", "2:5020/1", "S", "L", "1.2.3.4", "CM"});
    daemon->Required = "2:*/*";
    daemon->MaxIn = 3;

    LoadFile({passwords.get(), dialup.get(), ip.get(), daemon.get()});
    TCfgContainer& cfg = Cfg();
    ASSERT_EQ(cfg.Passwords->Count(), 2);
    EXPECT_EQ(cfg.Passwords->Rec(0)->Password, "one");
    EXPECT_EQ(cfg.Passwords->Rec(1)->Password, "two");
    EXPECT_EQ(cfg.Passwords->AuxFile, "");
    ASSERT_EQ(cfg.DialupNodeOvrs->Count(), 1);
    EXPECT_EQ(cfg.DialupNodeOvrs->Rec(0)->Ovr, "7-095-1234567");
    EXPECT_EQ(cfg.IPNodeOvrs->Count(), 0);
    EXPECT_EQ(cfg.IPData->SpeedAssumption, 600);
    EXPECT_EQ(cfg.IPData->Banner, "Welcome to Old IP\r\n\r\nProcessing mail only - please disconnect");
    EXPECT_EQ(cfg.IPData->Restrict->Required->JoinChar('|'), "2:*/*");
    EXPECT_EQ(cfg.IPData->MaxIn, 3);
    EXPECT_EQ(NoticeTexts(),
              (std::vector<std::string>{"Auxiliary file in Config/Daemon/Nodes",
                                        "Auxiliary file in Config/Dial-up/Nodes",
                                        "Auxiliary file in Config/Passwords", "TCP/IP Group Restrictions",
                                        "TCP/IP Station Banner, TCP/IP Speed Assumption"}));
}

TEST_F(OldRecsTest, ADaemonRecordOf3075DropsEntriesInvalidForTcpIp) {
    TxMemoryStream body;
    TIPRec3075Bytes().Store(body);
    TxMemoryStream s;
    s.WriteObject(TStarter());
    // The envelope is written by hand so that the helper's body carries the id of the old class.
    // It consists of the id as a varint, the id xor 0x33 as a check, and the body length in 32
    // bits.
    s.WriteVarint(StreamClassId::IPRec_v3075);
    s.WriteVarint(StreamClassId::IPRec_v3075 ^ 0x33);
    s.WriteUInt32LE(static_cast<uint32_t>(body.Size()), "test");
    s.WriteExact(body.Bytes().data(), body.Bytes().size(), "test");
    s.WriteObject(TTerminator());
    WriteBytes(ConfigFile(), {s.Bytes().begin(), s.Bytes().end()});
    Reload();
    const TIPRec& ip = *Cfg().IPData;
    EXPECT_EQ(ip.Restrict->Required->Count(), 0) << "a phone number in a TCP/IP restriction";
    EXPECT_EQ(ip.Restrict->Forbidden->JoinChar('|'), "2:5030/1|CM");
    EXPECT_EQ(ip.SpeedAssumption, 33600);
    EXPECT_EQ(ip.Banner, "hello");
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"TCP/IP Group Restrictions"});
}

TEST_F(OldRecsTest, OldPeriodicPollColumnsFoldIntoPolls) {
    TPerPollsCollA_3240 crons;
    // The two columns are paired by position. Row 0 is good, row 1 has a bad cron string, row 2 a
    // bad address, and row 3 has no address at all, so a single poll remains.
    crons.SetFromArray({"0 * * * *", "garbage", "0 1 * * *", "0 2 * * *"});
    TPerPollsCollB_3250 addrs;
    addrs.SetFromArray({"2:5020/1 2:5020/2", "2:5020/3", "not an address"});
    LoadFile({&crons, &addrs});
    TCfgContainer& cfg = Cfg();
    ASSERT_EQ(cfg.PerPolls->Count(), 1);
    EXPECT_EQ(cfg.PerPolls->Rec(0)->Cron, "0 * * * *");
    EXPECT_EQ(cfg.PerPolls->Rec(0)->List->AddrsToStr(), "2:5020/1 2:5020/2");
    // Once folded into PerPolls, the old columns must be gone.
    EXPECT_FALSE(cfg.OldPerPollsA);
    EXPECT_FALSE(cfg.OldPerPollsB);
    EXPECT_EQ(NoticeTexts(), std::vector<std::string>{"Cron string combination"});
}

TEST_F(OldRecsTest, MixingAnOldAndACurrentCollectionFails) {
    TPasswordColl_v120 old;
    TPasswordColl current;
    // Both classes load into Passwords, so the second must be refused instead of replacing or
    // joining the first.
    EXPECT_THROW(LoadFile({&old, &current}), EGlobalFailure);
}

// Consumers take a collection's items as its own record class: a record of another class in the
// file must fail the load, not reach them.
TEST_F(OldRecsTest, ACollectionRefusesRecordsOfOtherClasses) {
    auto withItem = [](std::unique_ptr<TElementColl> coll, std::unique_ptr<TElement> item) {
        coll->Add(std::move(item));
        return coll;
    };
    // A plain array can take these move-only pointers directly, whereas filling a vector from a
    // braced list would need to copy them.
    std::unique_ptr<TElementColl> foreign[] = {
        withItem(std::make_unique<TLineColl>(), std::make_unique<TPortRec>()),
        withItem(std::make_unique<TStationColl>(), std::make_unique<TLineRec>()),
        withItem(std::make_unique<TPortColl>(), std::make_unique<TModemRec>()),
        withItem(std::make_unique<TModemColl>(), std::make_unique<TRestrictionRec>()),
        withItem(std::make_unique<TRestrictColl>(), std::make_unique<TStationRec>()),
        withItem(std::make_unique<TEventColl>(), std::make_unique<TLineRec>()),
    };
    for (const auto& coll : foreign)
        EXPECT_THROW(LoadFile({coll.get()}), EGlobalFailure) << ClassNameOf(*coll);
}

TEST_F(OldRecsTest, OldClassesRefuseWhatTheyDoNotDo) {
    TLineRec_v3011 line;
    // FAIL() is reached only when nothing was thrown. The catch then compares the exact text,
    // which names the old class and the refused method.
    try {
        line.SetDefault();
        FAIL();
    } catch (const EGlobalFailure& e) {
        EXPECT_STREQ(e.what(), "GF TLineRec_v3011.SetDefault");
    }
    EXPECT_THROW(line.Copy(), EGlobalFailure);
    TIPRec_v3075 ip;
    TxMemoryStream s;
    // This refusal to store is why the 3075 test above needs a helper class to produce its bytes.
    EXPECT_THROW(ip.Store(s), EGlobalFailure);
}

} // namespace
