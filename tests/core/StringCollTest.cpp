/*
 * Checks the string list as a sorted set, as a plain ordered list and as a line-based text file,
 * and the key and value list built on the same ideas. Inserting calls place an item by comparison
 * and may refuse a duplicate, while the adding and setting calls put it where they are told. The
 * flags IgnoreCase, AllowDuplicates and AppendOnLoad are set before the call they influence.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/coll/StringColl.h"
#include "core/io/MemStreams.h"
#include "tests/core/FailingStream.h"
#include "tests/support/TempDir.h"

TEST(StringColl, SortsCaseSensitivelyOrNotAndBansDuplicates) {
    struct Case {
        bool ignoreCase;
        const char* expected;
        int64_t count;
    };
    // By character code the order is B, _, a, b, and only the second a is refused. Without case, B
    // is refused too, and _ comes after the letters, which shows that they compare as capitals.
    for (const Case& tc : {Case{false, "B,_,a,b", 4}, Case{true, "a,b,_", 3}}) {
        TStringColl c;
        c.IgnoreCase = tc.ignoreCase;
        for (const char* s : {"b", "a", "B", "_", "a"}) c.InsertStr(s);
        EXPECT_EQ(c.JoinChar(','), tc.expected);
        EXPECT_EQ(c.Count(), tc.count);
        EXPECT_TRUE(c.Contains("B"));
        EXPECT_EQ(c.Contains("A"), tc.ignoreCase);
    }
}

TEST(StringColl, InsertStrUniqueAndTextSearch) {
    TStringColl c;
    c.AllowDuplicates = true;
    EXPECT_TRUE(c.InsertStr("x"));
    // While duplicates are allowed, even InsertStrUnique adds a second x; it refuses one only
    // after the flag is cleared.
    EXPECT_TRUE(c.InsertStrUnique("x"));
    c.AllowDuplicates = false;
    EXPECT_FALSE(c.InsertStrUnique("x"));
    EXPECT_TRUE(c.InsertStrUnique("Y"));
    EXPECT_EQ(c.JoinStr(" | "), "Y | x | x");
    // The text search ignores case although the list itself sorts by case, and it gives the first
    // of equal items.
    EXPECT_EQ(c.IndexOfText("X"), 1);
    EXPECT_EQ(c.IndexOfText("z"), -1);
    EXPECT_TRUE(c.ContainsText("y"));
    c.SetStringAt(0, "w");
    c.AddFirst("first");
    EXPECT_EQ(c.GetText(), "first\r\nw\r\nx\r\nx\r\n");
}

TEST(StringColl, AddTokensCutsAtTheDelimiter) {
    struct Case {
        const char* text;
        char delim;
        bool sorted;
        const char* expected;
    };
    // With a blank as delimiter, runs of blanks yield no empty tokens and the outer tabs are
    // dropped, but a tab inside a token stays. With a comma, the empty token between two commas is
    // kept and the one after the last comma is not. Sorted adding drops the second b.
    for (const Case& tc :
         {Case{"\t b  a c  b \t", ' ', false, "b|a|c|b"}, Case{"b a\tc b", ' ', true, "a\tc|b"},
          Case{"x,,y,", ',', false, "x||y"}, Case{"", ',', false, ""}}) {
        TStringColl c;
        c.AddTokens(tc.text, tc.delim, tc.sorted);
        EXPECT_EQ(c.JoinChar('|'), tc.expected) << tc.text;
    }
}

TEST(StringColl, LoadsLinesAndSavesThemWithCrLf) {
    TStringColl c;
    ASSERT_TRUE(c.LoadFromText("one\r\ntwo\nthree"));
    EXPECT_EQ(c.JoinChar(','), "one,two,three");
    c.AppendOnLoad = true;
    ASSERT_TRUE(c.LoadFromText("four"));
    EXPECT_EQ(c.Count(), 4);
    c.AppendOnLoad = false;
    // Without AppendOnLoad, even an empty text replaces the old content, so all four lines go.
    ASSERT_TRUE(c.LoadFromText(""));
    EXPECT_EQ(c.Count(), 0);

    c.SetFromArray({"a", "b"});
    TxMemoryStream out;
    ASSERT_TRUE(c.SaveToStream(out));
    EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().end()), "a\r\nb\r\n");
    // The saved text is six bytes long, so room for four breaks it inside the second line.
    TFailingStream full(4);
    EXPECT_FALSE(c.SaveToStream(full));

    TempDir dir;
    ASSERT_TRUE(out.SaveToFile(dir / "list.txt"));
    TStringColl back;
    ASSERT_TRUE(back.LoadFromFile(dir / "list.txt"));
    EXPECT_EQ(back.JoinChar(','), "a,b");
    EXPECT_FALSE(back.LoadFromFile(dir / "missing.txt"));
}

TEST(StringColl, AReadErrorInTheMiddleFailsTheLoad) {
    // There is no line end in the text, so the part read before the error must not pass for a last
    // line.
    std::string text(20000, 'x');
    // The first block reads whole; the stream fails after 10000 bytes.
    TFailingStream failing(std::vector<uint8_t>(text.begin(), text.end()), 10000);
    TStringColl c;
    EXPECT_FALSE(c.LoadFromStream(failing));
}

TEST(StringColl, MovingAndCopyingBetweenLists) {
    TStringColl a, b;
    a.SetFromArray({"1", "2"});
    b.SetFromArray(std::vector<std::string>{"3"});
    // Copies go to b and a keeps its items, which is why AppendFrom can deliver 1 and 2 again;
    // that call moves them and leaves a empty.
    a.AddCopiesTo(b);
    EXPECT_EQ(b.JoinChar(','), "3,1,2");
    b.AppendFrom(a);
    EXPECT_EQ(b.JoinChar(','), "3,1,2,1,2");
    EXPECT_EQ(a.Count(), 0);
}

TEST(DblStringColl, KeepsPairsSortedByKey) {
    TDblStringColl c;
    c.IgnoreCase = true;
    // Insert hands back an item it refuses and null when it keeps it, so the reset has nothing to
    // free here.
    c.Insert(std::make_unique<TDblString>("beta", "2")).reset();
    c.Insert(std::make_unique<TDblString>("Alpha", "1")).reset();
    EXPECT_NE(c.Insert(std::make_unique<TDblString>("ALPHA", "x")), nullptr);
    // The refused pair must not have replaced the value stored under the equal key.
    EXPECT_EQ(c.Find("alpha")->Value, "1");
    // The copy comes back as the base type; it must keep the order and the case rule as well as
    // the pairs.
    std::unique_ptr<TColl> copy = c.CopyColl();
    EXPECT_EQ(static_cast<TDblStringColl&>(*copy).At(1)->Key, "beta");
    EXPECT_TRUE(static_cast<TDblStringColl&>(*copy).IgnoreCase);
}
