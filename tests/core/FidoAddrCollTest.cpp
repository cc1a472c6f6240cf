/*
 * Checks the address collection and the address list parsers through the texts, bytes and errors
 * they give. Collections are filled by InsertAddr, which sorts and drops repeats, or by AddAddr,
 * which appends whatever comes, and are mostly read back with AddrsToStr. The parsers build the
 * same collection from blank-separated text, so a printed list can be parsed again and compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ftn/FidoAddrColl.h"
#include "core/io/Crc.h"
#include "core/io/MemStreams.h"
#include "tests/core/FailingStream.h"
#include "tests/support/RecordingUi.h"

namespace {

std::vector<uint8_t> StoredBytes(const TColl& coll) {
    TxMemoryStream s;
    coll.Store(s);
    return {s.Memory(), s.Memory() + s.Size()};
}

} // namespace

TEST(FidoAddrColl, InsertKeepsOrderAndRefusesRepeats) {
    TFidoAddrColl c;
    c.InsertAddr({2, 5020, 10, 0});
    c.InsertAddr({2, 5020, 1, 3});
    c.InsertAddr({1, 1, 1, 0});
    c.InsertAddr({2, 5020, 1, 3});
    EXPECT_EQ(c.AddrsToStr(), "1:1/1 2:5020/1.3 2:5020/10");
    // AddAddr neither sorts nor looks for repeats: 1:1/1 is already at index 0, yet it lands again
    // at index 3 and makes the count 4.
    c.AddAddr({1, 1, 1, 0});
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c.GetAddr(3), (TFidoAddress{1, 1, 1, 0}));
    EXPECT_EQ(TFidoAddrColl().AddrsToStr(), "");
}

TEST(FidoAddrColl, StoredFormGoldenBytes) {
    TFidoAddrColl c;
    c.AddAddr({2, 5020, 1, 0});
    c.AddAddr({2, 5020, 1, 300});
    // GrowBy 64, count 2, then zone, net, node and point of each address as varints.
    const std::vector<uint8_t> expected{0x40, 0x02, 0x02, 0xA7, 0x1C, 0x01, 0x00,
                                        0x02, 0xA7, 0x1C, 0x01, 0x82, 0x2C};
    // Numbers go out in groups of seven bits, highest first, with the top bit set on all but the
    // last: 5020 = 39 * 128 + 28 gives A7 1C, and 300 = 2 * 128 + 44 gives 82 2C.
    EXPECT_EQ(StoredBytes(c), expected);

    TxMemoryStream s;
    c.Store(s);
    s.SetPos(0);
    TFidoAddrColl back;
    back.Load(s);
    EXPECT_EQ(back.AddrsToStr(), "2:5020/1 2:5020/1.300");
}

TEST(FidoAddrColl, CutStoredFormRaises) {
    TFidoAddrColl c;
    c.AddAddr({2, 5020, 1, 0});
    const std::vector<uint8_t> bytes = StoredBytes(c);
    // The dropped byte is the point of the only address, so the count still promises an address
    // that cannot be read whole.
    TFailingStream cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 0);
    TFidoAddrColl back;
    EXPECT_THROW(back.Load(cut), EGlobalFailure);
}

TEST(FidoAddrColl, CrcCoversTheSixteenBytesOfEachAddress) {
    TFidoAddrColl c;
    c.AddAddr({2, 5020, 1, 3});
    // Each part counts as four bytes, lowest first, so 5020 = 0x139C gives 9C 13 00 00. GrowBy and
    // the count stay out of the sum.
    const uint8_t bytes[16] = {2, 0, 0, 0, 0x9C, 0x13, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(c.CalcCrc(0xFFFFFFFF), Crc32Block(bytes, sizeof bytes, 0xFFFFFFFF));
    TFidoAddrColl other;
    other.AddAddr({2, 5020, 1, 4});
    EXPECT_NE(c.CalcCrc(0xFFFFFFFF), other.CalcCrc(0xFFFFFFFF));
}

TEST(FidoAddrColl, CopyHoldsEqualAddresses) {
    TFidoAddrColl c;
    c.InsertAddr({2, 5020, 1, 0});
    c.InsertAddr({2, 5020, 2, 0});
    const std::unique_ptr<TFidoAddrColl> copy = CopyOf(c);
    EXPECT_EQ(copy->AddrsToStr(), c.AddrsToStr());
}

TEST(AddrList, ParseTable) {
    struct Case {
        const char* text;
        const char* printed; // nullptr: the parse fails
        const char* err;
    };
    const Case cases[] = {
        {"2:5020/1 2:5020/2", "2:5020/1 2:5020/2", ""},
        {"\t 2:5020/2   2:5020/1 \t", "2:5020/2 2:5020/1", ""},
        {"2:5020/1 2:5020/1", "2:5020/1 2:5020/1", ""},
        {"", nullptr, "FTN address field is blank"},
        {" \t ", nullptr, "FTN address field is blank"},
        {"2:5020/1 node", nullptr, "\"node\" is not a valid FTN address"},
        {"2:5020/* 2:5020/1", nullptr, "\"2:5020/*\" is not a valid FTN address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err;
        const std::unique_ptr<TFidoAddrColl> coll = ParseAddrListMsg(c.text, &err);
        if (c.printed) {
            ASSERT_TRUE(coll);
            EXPECT_EQ(coll->AddrsToStr(), c.printed);
            EXPECT_EQ(err, "");
            EXPECT_EQ(AddrListFromStr(coll->AddrsToStr())->AddrsToStr(), c.printed);
        } else {
            EXPECT_FALSE(coll);
            EXPECT_EQ(err, c.err);
        }
    }
}

TEST(AddrList, SkippingCollectsTheRest) {
    TStringColl rest;
    const std::unique_ptr<TFidoAddrColl> coll = ParseAddrListRest("2:5020/1 node 2:5020/", &rest);
    ASSERT_TRUE(coll);
    EXPECT_EQ(coll->AddrsToStr(), "2:5020/1");
    EXPECT_EQ(rest.JoinChar(','), "node,2:5020/");
    // Skipping still returns null when no valid address is left; without skipping, one bad word
    // loses the whole list.
    EXPECT_FALSE(AddrListFromStrSkip("node", true));
    EXPECT_FALSE(AddrListFromStrSkip("2:5020/1 node", false));
}

TEST(AddrList, CheckShowsTheErrorToTheOwner) {
    // CheckAddrList is given no user interface, so ui has to exist before the calls for its
    // Notices to receive their messages.
    TRecordingUi ui;
    EXPECT_TRUE(CheckAddrList("2:5020/1", 0));
    EXPECT_FALSE(CheckAddrList("", 0));
    EXPECT_FALSE(CheckAddrList("2:5020/1 x", 0));
    EXPECT_EQ(ui.Notices,
              (std::vector<std::string>{"FTN address field is blank", "\"x\" is not a valid FTN address"}));
}
