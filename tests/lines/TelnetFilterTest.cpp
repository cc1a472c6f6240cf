/*
 * Checks both directions of the telnet byte stream without a socket. TTelnetFilter takes commands
 * out of the input and passes its answers to a callback, while TTelnetEncoder doubles each 255 of
 * the output. Both carry state from one call to the next, so the tests also cut commands between
 * reads and stop the encoder in the middle of a pair.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lines/TelnetFilter.h"
#include "tests/support/ByteString.h"

namespace {

struct TFiltered {
    std::string Data;
    std::string Answers;
};

// The input in the given pieces, through one filter.
TFiltered Filter(const std::vector<std::string>& pieces) {
    TFiltered out;
    TTelnetFilter filter([&](std::string_view bytes) { out.Answers.append(bytes); });
    // A copy of each piece, because the filter compacts the data within the buffer it is given. It
    // returns how many bytes of data now stand at the front, which may be 0.
    for (std::string piece : pieces) {
        auto* p = reinterpret_cast<uint8_t*>(piece.data());
        const int32_t n = filter.FilterInput(p, static_cast<int32_t>(piece.size()));
        out.Data.append(piece.data(), static_cast<size_t>(n));
    }
    return out;
}

TEST(TelnetFilterTest, CommandsLeaveTheDataAsTheRulesSay) {
    struct Case {
        const char* what;
        std::vector<std::string> in;
        std::string data;
        std::string answers;
    };
    // In the last case the pieces give "a", nothing and "b": 255 waits for its command, 251 for
    // its option, and only the 5 completes WILL 5, answered by 255 254 5. Inside SB, 255 255 is
    // used up as a pair, so a 240 right after it is payload and does not end the block.
    const Case cases[] = {
        {"plain data", {"hello"}, "hello", ""},
        {"IAC IAC is one 255", {Bytes({'a', 255, 255, 'b'})}, Bytes({'a', 255, 'b'}), ""},
        {"a run of doubled 255s", {Bytes({255, 255, 255, 255, 255, 255})}, Bytes({255, 255, 255}), ""},
        {"doubled 255 split between reads",
         {Bytes({'a', 255}), Bytes({255, 'b'})},
         Bytes({'a', 255, 'b'}),
         ""},
        {"NOP ends at once", {Bytes({'a', 255, 241, 'b', 'c'})}, "abc", ""},
        {"GA ends at once", {Bytes({255, 249, 'x'})}, "x", ""},
        {"AYT ends at once", {Bytes({'1', 255, 246, '2'})}, "12", ""},
        {"every command from SE to GA",
         {Bytes({255, 240, 'a', 255, 242, 'b', 255, 243, 'c', 255, 244,
                 'd', 255, 245, 'e', 255, 247, 'f', 255, 248, 'g'})},
         "abcdefg",
         ""},
        {"a byte that is no command", {Bytes({255, 17, 'z'})}, "z", ""},
        {"SB payload is skipped up to IAC SE",
         {Bytes({'a', 255, 250, 24, 0, 'V', 'T', 255, 240, 'b'})},
         "ab",
         ""},
        {"SB split across reads", {Bytes({'a', 255, 250, 24}), Bytes({1, 255}), Bytes({240, 'b'})}, "ab", ""},
        {"IAC IAC inside SB stays payload",
         {Bytes({255, 250, 24, 255, 255, 240, 'q', 255, 240, 'r'})},
         "r",
         ""},
        {"SE without IAC inside SB is payload", {Bytes({255, 250, 31, 240, 'x', 255, 240, 'y'})}, "y", ""},
        {"WILL 24 gets DONT 24", {Bytes({'a', 255, 251, 24, 'b'})}, "ab", Bytes({255, 254, 24})},
        {"DO 24 gets WONT 24", {Bytes({255, 253, 24, 'c'})}, "c", Bytes({255, 252, 24})},
        {"WILL and DO of our options get no answer",
         {Bytes({255, 251, 0, 255, 251, 1, 255, 251, 3, 255, 253, 0, 255, 253, 1, 255, 253, 3, 'k'})},
         "k",
         ""},
        {"WONT and DONT get no answer", {Bytes({255, 252, 24, 255, 254, 31, 'm'})}, "m", ""},
        {"a command split after IAC",
         {Bytes({'a', 255}), Bytes({251}), Bytes({5, 'b'})},
         "ab",
         Bytes({255, 254, 5})},
    };
    for (const Case& c : cases) {
        const TFiltered got = Filter(c.in);
        EXPECT_EQ(got.Data, c.data) << c.what;
        EXPECT_EQ(got.Answers, c.answers) << c.what;
    }
}

TEST(TelnetFilterTest, OffersGoOutAsSixThreeByteCommands) {
    std::vector<std::string> sent;
    // One entry for each callback, so the test sees that every command is handed over whole and by
    // itself.
    TTelnetFilter filter([&](std::string_view bytes) { sent.emplace_back(bytes); });
    filter.SendOffers();
    // Options 3, 0 and 1 are the ones whose WILL and DO get no answer in the table above: the
    // peer's consent to an offer must not start another exchange.
    const std::vector<std::string> expected = {Bytes({255, 253, 3}), Bytes({255, 251, 3}),
                                               Bytes({255, 253, 0}), Bytes({255, 251, 0}),
                                               Bytes({255, 253, 1}), Bytes({255, 251, 1})};
    EXPECT_EQ(sent, expected);
}

TEST(TelnetFilterTest, OutputDoubles255AndCarriesAHalfPairOver) {
    TTelnetEncoder encoder;
    const std::string block = Bytes({'a', 255, 'b', 255});
    uint8_t staging[3];
    int32_t produced = 0;
    // "a", 255, 255 fill the staging; "b" and the last 255 wait.
    int32_t consumed =
        encoder.Encode(reinterpret_cast<const uint8_t*>(block.data()), 4, staging, 3, produced);
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(staging), static_cast<size_t>(produced)),
              Bytes({'a', 255, 255}));
    // Two bytes of room take "b" and the first half of the doubled 255. The input counts as
    // consumed all the same, so the caller must also look at PendingIac before it takes the output
    // as finished.
    consumed = encoder.Encode(reinterpret_cast<const uint8_t*>(block.data()) + 2, 2, staging, 2, produced);
    EXPECT_EQ(consumed, 2);
    EXPECT_TRUE(encoder.PendingIac());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(staging), static_cast<size_t>(produced)),
              Bytes({'b', 255}));
    // A call without input is allowed and delivers the owed half. produced counts the bytes of
    // this call alone, here 1.
    consumed = encoder.Encode(nullptr, 0, staging, 3, produced);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(staging), static_cast<size_t>(produced)), Bytes({255}));
    EXPECT_FALSE(encoder.PendingIac());
}

} // namespace
