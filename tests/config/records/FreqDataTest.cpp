/*
 * Stores TFreqData objects in a memory stream and loads them again to check that lists, flags and
 * the processor command come back intact. RoundTrip does the writing and reading, and the tests
 * compare its result with what they put in. The central rule is that a loaded object holds
 * FreqListCount lists, even when it was stored with five.
 */
#include <gtest/gtest.h>

#include "config/Recs.h"
#include "core/io/MemStreams.h"
#include "tests/config/CfgTestEnv.h"

namespace {

class FreqDataTest : public CfgTest {
protected:
    void SetUp() override { Init(); }

    static std::unique_ptr<TFreqData> RoundTrip(const TFreqData& data) {
        TxMemoryStream out;
        out.WriteObject(data);
        TxCustomMemoryStream in;
        in.SetPointer(out.Bytes().data(), static_cast<int64_t>(out.Bytes().size()));
        std::unique_ptr<TAdvObject> loaded = in.ReadObject();
        // Reading has to stop exactly at the last byte, so a loader that leaves data over is
        // caught even when the fields look right.
        EXPECT_EQ(in.Position(), in.Size());
        return std::unique_ptr<TFreqData>(dynamic_cast<TFreqData*>(loaded.release()));
    }
};

TEST_F(FreqDataTest, NewObjectHasAnEmptyProcessorCommand) {
    TFreqData data;
    ASSERT_EQ(data.Count(), FreqListCount);
    EXPECT_EQ(data.List(TFreqList::Dirs).Count(), 0);
    ASSERT_EQ(data.List(TFreqList::Processor).Count(), 1);
    EXPECT_EQ(data.List(TFreqList::Processor).StringAt(0), "");
    EXPECT_EQ(data.Flags, 0);
}

TEST_F(FreqDataTest, FiveListObjectGetsTheSixth) {
    TFreqData old;
    // With the processor list gone the object is stored with five lists. Loading has to add the
    // sixth and put one empty string in it, as in a new object.
    old.FreeAt(static_cast<int64_t>(TFreqList::Processor));
    old.List(TFreqList::Dirs).Add("/srv/files");
    old.List(TFreqList::AliasPasswords).Add("pw");
    old.Flags = FreqRecursive | FreqMasks;
    auto loaded = RoundTrip(old);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->Count(), FreqListCount);
    EXPECT_EQ(loaded->List(TFreqList::Dirs).StringAt(0), "/srv/files");
    EXPECT_EQ(loaded->List(TFreqList::AliasPasswords).StringAt(0), "pw");
    ASSERT_EQ(loaded->List(TFreqList::Processor).Count(), 1);
    EXPECT_EQ(loaded->List(TFreqList::Processor).StringAt(0), "");
    EXPECT_EQ(loaded->Flags, FreqRecursive | FreqMasks);
}

TEST_F(FreqDataTest, SixListObjectKeepsItsProcessorCommand) {
    TFreqData data;
    data.List(TFreqList::Processor).SetStringAt(0, "srifproc %s");
    auto loaded = RoundTrip(data);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->List(TFreqList::Processor).Count(), 1);
    EXPECT_EQ(loaded->List(TFreqList::Processor).StringAt(0), "srifproc %s");
}

} // namespace
