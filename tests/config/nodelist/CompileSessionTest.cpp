/*
 * Checks a nodelist compilation run in the background, from its start to the replacement of the
 * index. The fixture first compiles an old index and keeps its bytes, and each test then starts a
 * job that writes over the same file. While a session runs, look-ups find nothing; after success
 * they see the new list, and after a failure or a stop the old index must be unchanged byte for
 * byte. TNdlCompilation is also run directly on the test's thread, where the outcome does not
 * depend on timing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/nodelist/CompileThread.h"
#include "tests/config/NodelistFixture.h"
#include "tests/support/RecordingSink.h"
#include "tests/support/WaitFor.h"

namespace {

const std::string OldList = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                            "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                            ",1,Old_One,Town,Op,7-095-111-0001,9600,\r\n";
// Renames node 1 and adds net 5030, so a look-up tells which index is in use. Its five lines give
// five nodes, and the zone and two hosts give the three nets that the progress reports.
const std::string NewList = "Zone,2,Europe,Somewhere,ZC,7-000-000-0000,9600,CM\r\n"
                            "Host,5020,Moscow_Net,Moscow,Op,7-095-111-0000,9600,CM\r\n"
                            ",1,New_One,Town,Op,7-095-111-0001,9600,\r\n"
                            "Host,5030,Other_Net,Town,Op,7-095-333-0000,9600,CM\r\n"
                            ",2,New_Two,Town,Op,7-095-333-0002,9600,\r\n";

class CompileSessionTest : public NodelistTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Compile({WriteFile("old.txt", OldList)}));
        OldIndex = ReadBytes(Index());
        // Loads the old index before the test begins, so later look-ups also prove that the loaded
        // data is replaced.
        ASSERT_NE(FindNode(Addr("2:5020/1")), nullptr);
    }

    TCompileJob NewJob() {
        TCompileJob job;
        // The entry is a pattern, where %%% stands for digits; the session has to resolve it to
        // NODELIST.123, written below.
        job.Entries = {Temp / "new/NODELIST.%%%"};
        job.DefaultZone = 2;
        job.OutFile = Index();
        WriteFile("new/NODELIST.123", NewList);
        return job;
    }

    std::vector<uint8_t> OldIndex;
};

} // namespace

TEST_F(CompileSessionTest, ASessionCompilesOnItsThreadAndTellsItsWindow) {
    auto sink = std::make_shared<TRecordingSink>();
    const HWND window = RegisterWindow(sink);
    // This pointer is held across the whole compilation and read afterwards.
    const TFidoNode* before = FindNode(Addr("2:5020/1"));
    {
        TNodelistCompileSession session(NewJob(), window);
        EXPECT_TRUE(NodelistCompiling);
        EXPECT_EQ(FindNode(Addr("2:5020/1")), nullptr) << "look-ups wait for the new index";
        ASSERT_TRUE(WaitUntil([&] { return sink->Count(WM_COMPILE_DONE) > 0; }));
        // The window's message announces the end, and the session is acknowledged before its final
        // state is read.
        session.Acknowledge();
        EXPECT_TRUE(session.Finished());
        EXPECT_TRUE(session.Succeeded());
        EXPECT_EQ(session.StatusText(), "Compiling Finished");
        const TCompileProgress p = session.Progress();
        EXPECT_EQ(p.FileCount, 1);
        EXPECT_EQ(p.CurrentFile, Temp / "new/NODELIST.123");
        EXPECT_EQ(p.Nodes, 5);
        EXPECT_EQ(p.Nets, 3);
        EXPECT_EQ(p.Percent, 100);
    }
    UnregisterWindow(window);
    // The session has left its block by now, so look-ups are open again and load the new index.
    EXPECT_FALSE(NodelistCompiling);
    EXPECT_EQ(before->Name, "Old One") << "nodes handed out stay valid";
    const TFidoNode* after = FindNode(Addr("2:5020/1"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Name, "New One");
    EXPECT_NE(FindNode(Addr("2:5030/2")), nullptr);
}

TEST_F(CompileSessionTest, AFailedWriteLeavesTheOldIndexAndReportsTheError) {
    TNdlCompilation compilation(NewJob());
    // Replaces the final write with one that fails, so the compilation does its work and breaks
    // only at the last step.
    compilation.Commit = [](std::string_view, std::string& error) {
        error = "No space left on device";
        return false;
    };
    const std::atomic<bool> stop{false};
    EXPECT_FALSE(compilation.Run(stop));
    EXPECT_EQ(compilation.Progress().Error, "No space left on device");
    EXPECT_EQ(ReadBytes(Index()), OldIndex);

    TCompileJob unwritable = NewJob();
    // The directory does not exist, so here the real write fails. The session has no window and is
    // polled instead.
    unwritable.OutFile = Temp / "no-such-dir/nodelist.bin";
    TNodelistCompileSession session(unwritable);
    ASSERT_TRUE(WaitUntil([&] { return session.Finished(); }));
    EXPECT_FALSE(session.Succeeded());
    EXPECT_FALSE(session.StatusText().empty());
    EXPECT_NE(session.StatusText(), "Compiling Finished");
    EXPECT_EQ(session.StatusText(), session.Progress().Error);
}

TEST_F(CompileSessionTest, AStoppedCompilationLeavesTheOldIndex) {
    TNdlCompilation compilation(NewJob());
    // The stop is set before Run begins, so the outcome is certain. Run answers false but leaves
    // the error empty: a stop is not reported as a failure.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(compilation.Run(stop));
    EXPECT_EQ(compilation.Progress().Error, "");
    EXPECT_EQ(ReadBytes(Index()), OldIndex);

    {
        TNodelistCompileSession session(NewJob());
        session.RequestStop();
        EXPECT_TRUE(session.StopRequested());
        ASSERT_TRUE(WaitUntil([&] { return session.Finished(); }));
        // The stop may come after the last line: the index is then whole, never half written.
        if (!session.Succeeded()) {
            EXPECT_EQ(session.StatusText(), "Compiling Stopped");
            EXPECT_EQ(ReadBytes(Index()), OldIndex);
        }
    }
    // Node 1 is in both lists, so this holds whichever way the race went.
    EXPECT_NE(FindNode(Addr("2:5020/1")), nullptr);
}
