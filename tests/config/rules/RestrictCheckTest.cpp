/*
 * Tests how a node's address, flags and phone are measured against the Required and Forbidden
 * lines of a restriction, and how those lines are explained and validated. Scheme builds the
 * restriction that is handed to CheckRestriction, ExplainRestriction or Validate. Items within one
 * line must all hold, while the lines of a list are alternatives.
 */
#include <gtest/gtest.h>

#include "config/rules/RestrictCheck.h"
#include "config/rules/RestrictExplain.h"
#include "tests/support/RecordingUi.h"

namespace {

struct TNode {
    TFidoAddress Addr;
    std::string Flags;
    std::string Phone;
};

// MoscowCm and MoscowDay share one address, so a differing verdict between them comes from the
// flags or the phone. PiterNight has lower-case flags to show that case is ignored.
const TNode MoscowCm{{2, 5020, 10, 0}, "XA,CM", "7-095-123-4567"};
const TNode MoscowDay{{2, 5020, 10, 0}, "XA", "70951234567"};
const TNode PiterNight{{2, 5030, 1, 0}, "xa,u,tax", "78121234567"};

TRestrictionData Scheme(std::initializer_list<std::string_view> required,
                        std::initializer_list<std::string_view> forbidden) {
    TRestrictionData data;
    data.Required->SetFromArray(required);
    data.Forbidden->SetFromArray(forbidden);
    return data;
}

// A line that cannot be used errs on the strict side: in Forbidden it refuses the node, in
// Required it matches nothing. So "CM 7--095" as a forbidden line refuses MoscowDay, although that
// node has no CM flag. A Required list that is empty or holds only blank lines admits the node.
TEST(RestrictCheckTest, RequiredLinesAreAlternativesAndForbiddenLinesRefuse) {
    const std::string required = "Required condition not satisfied";
    const std::string forbidden = "Forbidden condition satisfied";
    struct Case {
        const char* what;
        TRestrictionData data;
        // A reference, so it must be bound to something that outlives the table, such as the node
        // constants above.
        const TNode& node;
        bool allowed;
        std::string reason;
        // Counts the lines reported through the callback as unusable, whatever the verdict is.
        size_t notes;
    };
    const Case cases[] = {
        {"mask and flag hold", Scheme({"2:5020/* CM"}, {}), MoscowCm, true, "", 0},
        {"flag missing", Scheme({"2:5020/* CM"}, {}), MoscowDay, false, required, 0},
        {"empty lists", Scheme({}, {}), MoscowDay, true, "", 0},
        {"only empty required lines", Scheme({"", "  "}, {}), MoscowDay, true, "", 0},
        {"phone prefix, signs ignored", Scheme({}, {"7-095"}), MoscowCm, false, forbidden, 0},
        {"phone prefix elsewhere", Scheme({}, {"7-095"}), PiterNight, true, "", 0},
        {"second required line", Scheme({"2:5030/*", "XA"}, {}), MoscowDay, true, "", 0},
        {"exact address", Scheme({"2:5020/10"}, {}), PiterNight, false, required, 0},
        {"flags compared upper-cased", Scheme({"TAX U"}, {}), PiterNight, true, "", 0},
        {"negated flag, node lacks it", Scheme({}, {"!CM"}), MoscowDay, false, forbidden, 0},
        {"negated flag, node has it", Scheme({}, {"!CM"}), MoscowCm, true, "", 0},
        {"negated flag required", Scheme({"!CM 2:5020/10"}, {}), MoscowDay, true, "", 0},
        {"forbidden beats required", Scheme({"XA"}, {"2:5020/*"}), MoscowCm, false, forbidden, 0},
        {"unparsable forbidden line refuses", Scheme({}, {"CM 7--095"}), MoscowDay, false, forbidden, 1},
        {"IP item in a forbidden line refuses", Scheme({}, {"1.2.3.4"}), MoscowDay, false, forbidden, 1},
        {"unparsable required line never matches", Scheme({"CM 7--095"}, {}), MoscowCm, false, required, 1},
        {"a good required line still admits", Scheme({"CM 7--095", "XA"}, {}), MoscowDay, true, "", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> notes;
        std::string reason;
        // The callback copies each text into a string, since a string_view does not keep its
        // characters alive.
        const bool allowed = CheckRestriction(c.data, c.node.Flags, c.node.Phone, &reason, c.node.Addr,
                                              [&](std::string_view text) { notes.emplace_back(text); });
        EXPECT_EQ(allowed, c.allowed) << c.what;
        // The reason is compared only on refusal; what it holds after an admission is left open.
        EXPECT_EQ(allowed ? std::string() : reason, c.reason) << c.what;
        EXPECT_EQ(notes.size(), c.notes) << c.what;
    }
}

// Both calls append to the same collection, so the second description follows the first. Items are
// joined by "and", lines by "or", and an empty Forbidden list gets no heading. A blank line reads
// "none", and a line with an unrecognized item shows that item alone, so XA is absent.
TEST(RestrictCheckTest, ExplainDescribesBothLists) {
    TStringColl out;
    ExplainRestriction(out, Scheme({"2:5020/1 2:50*/* CM", "!LO 7-095"}, {}));
    ExplainRestriction(out, Scheme({"", "XA 7--095"}, {"\"host.example\""}));
    std::vector<std::string> lines;
    for (int64_t i = 0; i < out.Count(); ++i) lines.push_back(out.StringAt(i));
    const std::vector<std::string> expected = {
        "Required conditions:",
        "",
        "Address 2:5020/1 and Address mask 2:50*/* and Flag CM or",
        "Inverse flag LO and 'Phone prefix 7095",
        "",
        "",
        "Required conditions:",
        "",
        "none",
        " or",
        "Unrecognized item - \"7--095\"",
        "",
        "Forbidden conditions:",
        "",
        "Internet host domain name \"host.example\"",
        "",
    };
    EXPECT_EQ(lines, expected);
}

// Faults of both lists are gathered into one notice, Required first. OK passes as a flag, so the
// forbidden list is blamed for its host name only.
TEST(RestrictCheckTest, ValidateShowsOneNoticeForBothLists) {
    TRecordingUi ui;
    EXPECT_TRUE(Scheme({"2:5020/* CM", "!CM"}, {"7-095"}).Validate(0));
    EXPECT_TRUE(ui.Notices.empty());
    EXPECT_FALSE(Scheme({"XA 7--095"}, {"OK", "\"host.example\""}).Validate(0));
    ASSERT_EQ(ui.Notices.size(), 1u);
    EXPECT_EQ(ui.Notices[0], "Invalid contents of \"Required\" field.\nUnrecognized item - \"7--095\".\n\n"
                             "Invalid contents of \"Forbidden\" field.\nInternet host domain name "
                             "\"host.example\" is not allowed in restriction.\n\n");
}

} // namespace
