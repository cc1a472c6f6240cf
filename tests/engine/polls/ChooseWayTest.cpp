/*
 * Runs ChooseWay over a table of polls and checks whether a way is found, which one, and what the
 * trace says. Every case runs twice on fresh polls, once with a trace and once without, and both
 * runs must agree on whether a way is found.
 */
#include <gtest/gtest.h>

#include "tests/engine/polls/PollsFixture.h"

namespace {

const TFidoAddress Node1{2, 5020, 1, 0};

TRestrictionData Forbid(std::initializer_list<std::string_view> lines) {
    TRestrictionData data;
    data.Forbidden->SetFromArray(lines);
    return data;
}

TEST(ChooseWayTest, WaysInTurnWithRestrictionsOnlineTimesAndTraceLines) {
    struct Case {
        const char* what;
        std::vector<TWay> ways;
        bool extPoll;
        uint8_t kind;
        // With dialup only phone ways count, without it only IP ways; a poll that has just the
        // other kind finds nothing.
        bool dialup;
        TRestrictionData restriction;
        int slot;
        // The way to try first; past the last way it starts again, so 2 with two ways means way 0.
        int32_t viewIndex;
        bool found;
        // An index among the ways of the line's kind: the daemon's IP way is second in its list
        // yet has index 0. It is compared only when a way was found and such ways exist, so
        // elsewhere the 0 has no effect.
        int32_t selected;
        // The trace lines, each compared by its beginning (local times differ by machine).
        std::vector<std::string> trace;
    };
    // U,TAB is open from 00:00 to 01:00 UTC: slot 1 lies inside and slot 20 outside. Trace lines
    // begin with + for the way taken, ! for wrong hours, * for a restriction and ? when no way
    // fits, and show the phone number without its dashes. An empty trace list means the trace is
    // not compared.
    const Case cases[] = {
        {"CM phone",
         {{"7-095-551234", "", "CM,V34"}},
         false,
         PollKindOutb,
         true,
         {},
         20,
         0,
         true,
         0,
         {" + 7095551234,CM,V34 - OK"}},
        {"outside its hours",
         {{"7095551234", "", "U,TAB"}},
         false,
         PollKindOutb,
         true,
         {},
         20,
         0,
         false,
         0,
         {" ! 7095551234,U,TAB - not a work time (00:00-01:00 UTC / "}},
        {"inside its hours",
         {{"7095551234", "", "U,TAB"}},
         false,
         PollKindOutb,
         true,
         {},
         1,
         0,
         true,
         0,
         {" + 7095551234,U,TAB - OK"}},
        {"manual ignores hours",
         {{"7095551234", "", "U,TAB"}},
         false,
         PollKindManual,
         true,
         {},
         20,
         0,
         true,
         0,
         {" + 7095551234,U,TAB - OK"}},
        {"restricted first way, second taken",
         {{"7-095-1111", "", "CM"}, {"7-812-2222", "", "CM"}},
         false,
         PollKindOutb,
         true,
         Forbid({"7-095"}),
         20,
         0,
         true,
         1,
         {" * 70951111,CM - restriction applied: Forbidden condition satisfied", " + 78122222,CM - OK"}},
        {"ways in turn from the view's index",
         {{"111", "", "CM"}, {"222", "", "CM"}},
         false,
         PollKindOutb,
         true,
         {},
         20,
         1,
         true,
         1,
         {}},
        {"the index wraps",
         {{"111", "", "CM"}, {"222", "", "CM"}},
         false,
         PollKindOutb,
         true,
         {},
         20,
         2,
         true,
         0,
         {}},
        {"daemon takes the IP way",
         {{"7095551234", "", "CM"}, {"", "127.0.0.1:24554", "CM,IBN"}},
         false,
         PollKindOutb,
         false,
         {},
         20,
         0,
         true,
         0,
         {" + 127.0.0.1:24554,CM,IBN - OK"}},
        {"daemon, phone ways only",
         {{"7095551234", "", "CM"}},
         false,
         PollKindOutb,
         false,
         {},
         20,
         0,
         false,
         0,
         {" ? no data"}},
        {"no ways, external poll", {}, true, PollKindOutb, true, {}, 20, 0, true, 0, {" + OK"}},
        {"line, IP ways only",
         {{"", "\"f1.n5020.z2.fidonet.net\"", "CM,IBN"}},
         false,
         PollKindOutb,
         true,
         {},
         20,
         0,
         false,
         0,
         {" ? no data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFidoPoll poll(MakeNode(Node1, TNodeKind::Node, c.ways, c.extPoll), c.kind, 0);
        TPollPtr entry{&poll, c.viewIndex};
        std::vector<std::string> trace;
        EXPECT_EQ(ChooseWay(poll, entry, c.dialup, &trace, c.restriction, c.slot), c.found);
        if (!c.trace.empty()) {
            // Equal sizes are required first, since the loop indexes both lists.
            ASSERT_EQ(trace.size(), c.trace.size());
            for (size_t i = 0; i < trace.size(); ++i)
                EXPECT_EQ(trace[i].rfind(c.trace[i], 0), 0u) << trace[i];
        }
        TFidoPoll untraced(MakeNode(Node1, TNodeKind::Node, c.ways, c.extPoll), c.kind, 0);
        // -1 is no index of a way, so a case that expects way 0 passes only if ChooseWay sets it.
        untraced.SelectedWay = -1;
        EXPECT_EQ(ChooseWay(untraced, entry, c.dialup, nullptr, c.restriction, c.slot), c.found);
        // An external poll without ways is found too, but has no way to select.
        if (c.found && CollCount(PollWays(*untraced.Node, c.dialup)) > 0) {
            EXPECT_EQ(untraced.SelectedWay, c.selected);
        }
    }
}

} // namespace
