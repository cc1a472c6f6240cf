/*
 * Checks the parser for override texts, in which blanks separate the ways to reach a node and
 * commas separate the items of one way. Good texts are parsed, printed and parsed again, while
 * faulty ones must yield an exact message and the way that caused it. Whether the node is dial-up
 * or IP is passed in from outside and decides which items are allowed, which flags are required
 * and how the messages are worded.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ftn/Overrides.h"

namespace {

// The messages about missing or unwanted IP flags end in this list, so its order and separators
// are part of the expected text.
constexpr const char* IpFlagList = "BINKD, BINKP, BND, BNP, IBN, IFC, IP, ITN, IVM, TCP, TEL, TELNET, VMP";

} // namespace

TEST(Overrides, GoodTextsAndTheirPrintedForm) {
    struct Case {
        const char* text;
        bool dialup;
        int64_t ways;
        const char* printed;
    };
    // Surrounding and doubled blanks vanish in the printed form. An empty text is valid and gives
    // a collection with no ways, which differs from the null returned on failure.
    const Case cases[] = {
        {"7-095-123-4567,XA,U,TAX", true, 1, "7-095-123-4567,XA,U,TAX"},
        {"2:5020/1,CM", true, 1, "2:5020/1,CM"},
        {"  7-095-123-4567  2:5020/2,!CM ", true, 2, "7-095-123-4567 2:5020/2,!CM"},
        {"\"bbs.example.org\",IBN", false, 1, "\"bbs.example.org\",IBN"},
        {"192.168.1.2:24554,BINKP 2:5020/1", false, 2, "192.168.1.2:24554,BINKP 2:5020/1"},
        {"", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err, bad;
        const std::unique_ptr<TColl> coll = ParseOverride(c.text, &err, &bad, c.dialup);
        ASSERT_TRUE(coll) << err;
        EXPECT_EQ(coll->Count(), c.ways);
        const std::string printed = OvrCollToText(*coll);
        EXPECT_EQ(printed, c.printed);
        // The printed form has to be stable: parsing and printing it once more must change
        // nothing. Null is passed for both outputs, so a caller may leave out the details of a
        // fault.
        const std::unique_ptr<TColl> again = ParseOverride(printed, nullptr, nullptr, c.dialup);
        ASSERT_TRUE(again);
        EXPECT_EQ(OvrCollToText(*again), printed);
    }
    const std::unique_ptr<TColl> coll = ParseOverride("2:5020/1,CM", nullptr, nullptr, true);
    // A way given by nodelist address leaves Direct empty and fills Addr; a missing point number
    // reads as 0.
    const auto* way = coll->At<TOvrData>(0);
    EXPECT_EQ(way->Direct, "");
    EXPECT_EQ(way->Addr, (TFidoAddress{2, 5020, 1, 0}));
    EXPECT_EQ(way->Flags, "CM");
}

TEST(Overrides, FaultsTable) {
    struct Case {
        const char* text;
        bool dialup;
        const char* err;
        const char* badWay;
    };
    // The bad way is just the failing one, not the whole text: of "7-095 7-096,TAB,U" the second
    // part is returned. Within a way the first target wins and the later one is reported, so
    // "7-095,7-096" complains about 7-096. A null message stands for the two long texts about IP
    // flags that are put together below.
    const Case cases[] = {
        {"XA", true, "Node flag (XA) specified before (or without) direct or indirect 'phone number", "XA"},
        {"XA", false, "Node flag (XA) specified before (or without) direct or indirect IP address", "XA"},
        {"1234567", true,
         "\"1234567\" is not a valid 'phone number. Valid 'phone number must contain at least one dash "
         "character, "
         "e.g. \"123-4567\"",
         "1234567"},
        {"192.168.1.2", true,
         "Got dotted-decimal IP address 192.168.1.2, but it is not avaliable in dial-up nodes setup",
         "192.168.1.2"},
        {"\"bbs.example.org\"", true,
         "Got Internet host domain name \"bbs.example.org\", but it is not avaliable in dial-up nodes setup",
         "\"bbs.example.org\""},
        {"7-095", false, "Got 'phone number 7-095, but it is not avaliable in IP nodes setup", "7-095"},
        {"7-095,7-096", true, "Got 'phone number 7-096, when another one (7-095) specified", "7-095,7-096"},
        {"2:5020/1,7-096", true,
         "Got 'phone number 7-096, when indirect one by nodelist record 2:5020/1 is already specified",
         "2:5020/1,7-096"},
        {"7-095,2:5020/1", true,
         "Got indirect 'phone number by nodelist record 2:5020/1, but 'phone number 7-095 is already "
         "specified",
         "7-095,2:5020/1"},
        {"2:5020/1,2:5020/2", false,
         "Got indirect IP address by nodelist record 2:5020/2, but indirect IP address by nodelist record "
         "2:5020/1 "
         "is already specified",
         "2:5020/1,2:5020/2"},
        {"1.2.3.4,\"h\",IBN", false, "Got Internet host domain name \"h\", but 1.2.3.4 is already specified",
         "1.2.3.4,\"h\",IBN"},
        {"7-095,CM,x?y", true, "Unrecognized item x?y", "7-095,CM,x?y"},
        {"7-095 7-096,TAB,U", true, "FSC-0072 worktime flag TAB must be specified after \"U,\"",
         "7-096,TAB,U"},
        {"\"bbs.example.org\"", false, nullptr, "\"bbs.example.org\""},
        {"\"bbs.example.org\",CM", false, nullptr, "\"bbs.example.org\",CM"},
        {"7-095,IBN", true, nullptr, "7-095,IBN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string err, bad;
        // The outputs are ordered bad way first and message second, the reverse of ParseOverride;
        // both are strings, so a mix-up would still compile.
        EXPECT_FALSE(CheckOverride(c.text, c.dialup, &bad, &err));
        // The rule is mirrored between the node types. "7-095,IBN" fails as dial-up because it has
        // an IP flag, and a host name with just CM fails as an IP node because it has none.
        if (c.err)
            EXPECT_EQ(err, c.err);
        else
            EXPECT_EQ(err,
                      std::string(c.dialup ? "Dial-up node have at least one of the following IP flags: "
                                           : "IP node does not have at least one of the following flags: ") +
                          IpFlagList);
        EXPECT_EQ(bad, c.badWay);
    }
}
