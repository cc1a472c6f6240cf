/*
 * Checks which files BuildOutgoingSet queues for one node, in what order, and what it holds back
 * or drops. FillOutbound lays out a fixed outbound on disk; a test then sets the host's direction,
 * hold permission or masks and builds the set. The outcome is read from SendQueue, DoneList and
 * FilesLeft of the traffic object and from the host's log. A build also changes the flow list on
 * disk, so the table of cases fills the outbound anew for each case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/outbound/FlowLists.h"
#include "engine/outbound/OutStatus.h"
#include "tests/engine/traffic/TrafficFixture.h"

namespace {

namespace fs = std::filesystem;

class OutgoingSetTest : public TrafficTest {
protected:
    // The outbound of 2:5020/1: every packet flavour, a flow list of each flavour, a TIC with
    // its file, a request, a request answer list and a flow line naming a file that is gone.
    void FillOutbound() {
        // The base name is the address in hexadecimal: 139c is net 5020 and 0001 is node 1. Each
        // packet is 3 bytes long, which the mail total in the mask test depends on.
        for (const char* ext : {"cut", "dut", "out", "hut"})
            WriteTestFile(OutRoot() + "/139c0001." + ext, "pkt");
        for (const char* name :
             {"crash.zip", "direct.zip", "normal.txt", "hold.zip", "a.tic", "a.zip", "ans.zip"})
            WriteTestFile(Home(std::string("files/") + name), name);
        WriteTestFile(OutRoot() + "/139c0001.clo", Home("files/crash.zip") + "\r\n");
        WriteTestFile(OutRoot() + "/139c0001.dlo", Home("files/direct.zip") + "\r\n");
        // The TIC stands before its file, and the expected queues keep that order. gone.zip is
        // listed here but not written above.
        WriteTestFile(OutRoot() + "/139c0001.flo", Home("files/normal.txt") + "\r\n" + Home("files/a.tic") +
                                                       "\r\n" + Home("files/a.zip") + "\r\n" +
                                                       Home("files/gone.zip") + "\r\n");
        WriteTestFile(OutRoot() + "/139c0001.hlo", Home("files/hold.zip") + "\r\n");
        WriteTestFile(OutRoot() + "/139c0001.hrq", Home("files/ans.zip") + "\r\n");
        WriteTestFile(OutRoot() + "/139c0001.req", "FILES\r\n");
    }

    // Joins the bare file names in queue order, so one string comparison checks both the choice of
    // files and their order. An empty collection gives an empty string.
    std::string Names(const TOutFileColl& files) {
        std::string names;
        for (int64_t i = 0; i < files.Count(); ++i) {
            std::string name = fs::path(files.File(i)->Name).filename().string();
            names += (names.empty() ? "" : " ") + name;
        }
        return names;
    }
};

TEST_F(OutgoingSetTest, BuildsTheSetInStatusOrderUnderTheHoldRulesAndTrafficFlags) {
    struct Case {
        const char* what;
        bool outgoing;
        bool transmitHold;
        uint16_t flags;
        const char* sent;
        // Null skips the checks of DoneList and of the flow list: in those cases the flow lists
        // are held back.
        const char* done;
        // True where files remain for the node because its flags held them back. Hold traffic left
        // out of a calling session does not count: that case expects false.
        bool filesLeft;
    };
    const Case cases[] = {
        {"answering: everything, requests last", false, false, 0,
         "139c0001.cut 139c0001.dut 139c0001.out 139c0001.hut crash.zip direct.zip normal.txt a.tic a.zip "
         "hold.zip ans.zip 139c0001.req",
         "gone.zip", false},
        {"calling without TransmitHold: no hold traffic", true, false, 0,
         "139c0001.cut 139c0001.dut 139c0001.out crash.zip direct.zip normal.txt a.tic a.zip 139c0001.req",
         "gone.zip", false},
        {"calling with TransmitHold", true, true, 0,
         "139c0001.cut 139c0001.dut 139c0001.out 139c0001.hut crash.zip direct.zip normal.txt a.tic a.zip "
         "hold.zip ans.zip 139c0001.req",
         "gone.zip", false},
        {"HFR: requests first", false, false, RemoteHoldFreqs,
         "139c0001.req 139c0001.cut 139c0001.dut 139c0001.out 139c0001.hut crash.zip direct.zip normal.txt "
         "a.tic a.zip hold.zip ans.zip",
         "gone.zip", false},
        {"hold all but mail", false, false, RemoteHoldExceptMail,
         "139c0001.cut 139c0001.dut 139c0001.out 139c0001.hut", nullptr, true},
        {"no pickup", false, false, RemoteNoPickup, "", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The build of the previous case took the gone.zip line out of use, so without a refill
        // DoneList would have nothing to show.
        FillOutbound();
        host_.IsOutgoing = c.outgoing;
        host_.Hold = c.transmitHold;
        NewSession();
        // The flags belong to the session's traffic object, so they must be set after NewSession
        // and before the build.
        Traffic().Remote.Flags = c.flags;
        Traffic().BuildOutgoingSet(nullptr);
        EXPECT_EQ(Names(Traffic().SendQueue), c.sent);
        if (c.done) {
            EXPECT_EQ(Names(Traffic().DoneList), c.done);
            // The vanished file's line is no live line any more.
            std::vector<std::string> lines;
            bool missing = false;
            ASSERT_TRUE(ReadFlowList(OutRoot() + "/139c0001.flo", lines, missing));
            for (std::string& line : lines) {
                // The search looks at what parsing leaves of the line, not at its raw text, since
                // a line that is done with need not have been removed from the list.
                ParseFlowLine(line);
                EXPECT_EQ(line.find("gone.zip"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(Traffic().FilesLeft, c.filesLeft);
        if (std::string(c.sent).empty()) {
            EXPECT_TRUE(host_.Logged("4 Nothing for them")) << host_.Text();
        }
    }
    EXPECT_TRUE(host_.Logged(" - unlinked")) << host_.Text();
}

TEST_F(OutgoingSetTest, AnsweringSessionsApplyTransmitMasksToAllButCrashAndRequests) {
    FillOutbound();
    host_.IsOutgoing = false;
    // A file passes if it matches either mask. normal.txt and a.tic match neither, while a.zip
    // does.
    host_.TextAtoms[AtomTransmitFilesRequired] = "*.zip *.req";
    Traffic().BuildOutgoingSet(nullptr);
    const std::string sent = Names(Traffic().SendQueue);
    EXPECT_EQ(sent.find("normal.txt"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("a.tic"), std::string::npos) << sent;
    EXPECT_NE(sent.find("crash.zip"), std::string::npos) << sent;
    EXPECT_NE(sent.find("a.zip"), std::string::npos) << sent;
    EXPECT_TRUE(host_.Logged("not sent, reason is \"*.zip *.req\" required")) << host_.Text();
    EXPECT_TRUE(host_.Logged("Transmit files restrictions are ignored for Crash attachments"))
        << host_.Text();
    // Only the crash packet is left of the four: the other three match no mask and are not crash
    // mail, so the mail is 3 bytes and not 12.
    EXPECT_TRUE(host_.Logged("4 We have 3b of mail and ")) << host_.Text();

    // A calling session sends them all and says so.
    host_.IsOutgoing = true;
    // Hold traffic is allowed as well, so that the calling session is not kept from any part of
    // the outbound by the hold rule.
    host_.Hold = true;
    NewSession();
    Traffic().BuildOutgoingSet(nullptr);
    EXPECT_NE(Names(Traffic().SendQueue).find("normal.txt"), std::string::npos);
    EXPECT_TRUE(host_.Logged("Transmit files restrictions are ignored on outgoing sessions")) << host_.Text();
}

} // namespace
