#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/records/DialupRecs.h"
#include "core/text/TimeUtil.h"
#include "engine/fax/FaxFiles.h"
#include "engine/fax/Faxmodem.h"
#include "engine/line/LineServices.h"
#include "tests/engine/LineFixture.h"
#include "tests/engine/fax/FaxTools.h"
#include "tests/engine/fax/TiffDirs.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Holds.h"
#include "tests/support/WaitFor.h"
#include "tests/support/modem/FaxCallPlayer.h"

namespace fs = std::filesystem;
using enum TMailerState;

namespace {

// The modem commands as the modem part sends them: "!" stands for CR.
class TPortModem : public TLineModem {
public:
    void SendModemCommand(TMailerThread& line, const std::string& text) override {
        for (char c : text) line.Port()->PutChar(static_cast<uint8_t>(c == '!' ? '\r' : c));
    }
};

// The fax modem behind a memory port: the player's reports in answer to what the line writes,
// framed and echoed as a Hayes modem frames them.
class TFaxModemFeed {
public:
    TFaxModemFeed(TMemoryPort& port, const TFaxCallScript& script) : port_(port), player_(script) {}

    void Answer() {
        for (const std::string& line : player_.AnswerLines()) Info(line);
        Info("OK");
    }
    // One page that never ends: data without DLE ETX in place of the next page.
    std::string EndlessPage;
    // The endless page comes again at every reaction, as a sender that keeps streaming.
    bool Streams = false;

    void React() {
        written_ += port_.TakeOutput();
        if (streaming_) {
            port_.Feed(EndlessPage);
            return;
        }
        if (waitingDc2_) {
            if (written_.find('\x12') == std::string::npos) return;
            written_.clear();
            waitingDc2_ = false;
            if (!EndlessPage.empty() && ++pagesSent_ == 2) {
                port_.Feed(EndlessPage);
                streaming_ = Streams;
                return;
            }
            port_.Feed(player_.TakePageData());
            for (const std::string& line : player_.PageEndLines()) Info(line);
            Info("OK");
            return;
        }
        size_t at = written_.find("AT+FDR\r");
        if (at == std::string::npos) return;
        written_.clear();
        port_.Feed("AT+FDR\r");
        const bool page = player_.PageLeft();
        for (const std::string& line : player_.ReceiveLines()) Info(line);
        if (page)
            waitingDc2_ = true;
        else
            Info("OK");
    }

private:
    void Info(const std::string& text) { port_.Feed("\r\n" + text + "\r\n"); }

    TMemoryPort& port_;
    TFaxCallPlayer player_;
    std::string written_;
    bool waitingDc2_ = false;
    bool streaming_ = false;
    int pagesSent_ = 0;
};

class FaxCallTest : public LineTest {
protected:
    void SetUp() override {
        LineTest::SetUp();
        LineServices().Modem = &modem_;
    }
    void TearDown() override {
        LineServices().Modem = nullptr;
        LineTest::TearDown();
    }

    // A line with its modem and the fax directory of the test.
    TMailerThread* FaxLine(uint8_t options, const std::string& program, TMemoryPort** port) {
        int32_t lineId = AddLine("Fax", "fax.log");
        TCfgLock lock;
        if (!Cfg().Modems) Cfg().Modems = std::make_unique<TModemColl>();
        auto modem = std::make_unique<TModemRec>();
        modem->SetDefault();
        modem->FName = "Sim fax modem";
        modem->Options = options;
        modem->ExtFaxCmd = program;
        modem->Id = Cfg().Modems->NewId();
        auto* line = static_cast<TLineRec*>(Cfg().Lines->GetById(lineId));
        line->Refs.ModemId = modem->Id;
        line->FaxInbound = FaxDir();
        (void)Cfg().Modems->Insert(std::move(modem));
        return MakeDialup(lineId, port);
    }
    std::string FaxDir() const { return dir_ / "infax"; }
    std::string LineLogText() { return TestFileText(Logs("fax.log")); }
    std::vector<std::string> FaxFiles() const {
        std::vector<std::string> names;
        if (fs::exists(FaxDir()))
            for (const auto& e : fs::directory_iterator(FaxDir()))
                names.push_back(e.path().filename().string());
        return names;
    }
    // Steps the call from its first state until the line goes back to msInit.
    // afterBegin runs once the call's data exists.
    bool RunCall(TMailerThread& line, TFaxModemFeed& feed, const std::function<void()>& afterBegin = {}) {
        TLineStepper(line).SetNextState(msFaxBegin);
        feed.Answer();
        Step(line);
        if (afterBegin) afterBegin();
        for (int i = 0; i < 400; ++i) {
            if (line.NextState() == msInit && line.CurrentState() != msNone) return true;
            Step(line);
            feed.React();
        }
        return false;
    }
    std::string PageFile(const std::string& name, int height, bool modemOrder) {
        std::string g3 = PbmToG3(dir_.Path(), MakePbm(1728, height), modemOrder);
        WriteWholeFile(dir_ / name, g3);
        return dir_ / name;
    }

    TPortModem modem_;
};

} // namespace

// A call of two pages in each class, the second in the other bit order: one file named for the
// day in the fax directory, both directories decoded whole by libtiff, the fax program run on it.
TEST_F(FaxCallTest, TwoPageCallsOfBothClassesMakeOneFile) {
    for (const char* tool : {"pbmtog3", "tiffinfo", "tiff2pdf"}) {
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " (packages netpbm, libtiff-tools) is not installed";
    }
    for (bool class20 : {false, true}) {
        SCOPED_TRACE(class20 ? "Class 2.0" : "Class 2");
        TFaxCallScript script;
        script.Class20 = class20;
        script.StationId = class20 ? "SENDER 20" : "SENDER 2";
        script.Dcs = "1,5,0,2,0,0,0,0";
        script.PageFiles = {PageFile("a.g3", 33, true), PageFile("b.g3", 58, false)};
        const std::string copy = dir_ / (class20 ? "copy20.tif" : "copy2.tif");
        TMemoryPort* port = nullptr;
        TMailerThread* line = FaxLine(ModemFaxDte19200, "cp %PATHNAME% " + copy, &port);
        TFaxModemFeed feed(*port, script);
        ASSERT_TRUE(RunCall(*line, feed));
        line->FlushLineLog();

        std::vector<std::string> files = FaxFiles();
        ASSERT_EQ(files.size(), 1u);
        const TSystemTime today = UnixToSysTime(UnixTimeLocal());
        EXPECT_EQ(files[0], FaxFileName(today.Day, today.Month, 1));
        const std::string tif = FaxDir() + "/" + files[0];
        std::vector<TTiffDir> dirs = ReadTiffDirs(ReadWholeFile(tif));
        ASSERT_EQ(dirs.size(), 2u);
        EXPECT_EQ(dirs[0].Entries.at(257).Value, 33u);
        EXPECT_EQ(dirs[1].Entries.at(257).Value, 58u);
        for (const TTiffDir& dir : dirs) {
            EXPECT_EQ(dir.Entries.at(326).Value, 0u);
            EXPECT_EQ(dir.Text(ReadWholeFile(tif), 269), script.StationId);
            EXPECT_EQ(dir.Text(ReadWholeFile(tif), 271), "Sim fax modem");
        }
        const std::string info = dir_ / "info.txt";
        EXPECT_EQ(RunShell("tiffinfo -D '" + tif + "' > '" + info + "' 2>&1"), 0);
        EXPECT_FALSE(Holds(ReadWholeFile(info), "Warning")) << ReadWholeFile(info);
        EXPECT_TRUE(Holds(ReadWholeFile(info), "=== TIFF directory 1 ==="));
        EXPECT_EQ(RunShell("tiff2pdf -o '" + dir_ / "fax.pdf" + "' '" + tif + "' 2>/dev/null"), 0);
        EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(copy) == ReadWholeFile(tif); }));

        std::string log = LineLogText();
        for (const char* part :
             {"Initiating Fax reception", "DTE rate is 19200 BPS", "     Station ID : SENDER",
              "  V. resolution : Fine, 196 LPI", "       Bit rate : 12000 BPS",
              "     Page width : 1728 pixels in 215 mm", "    Page length : unlimited",
              "    Compression : 1-D modified Huffman", "     Correction : Off", "Binary transfer : Off",
              "      Scan time : 0 ms", "Page Good  [1/-1/-1/-1]", "More pages follow; same document",
              "No more pages or documents", "Fax session finished - Normal and proper end of connection",
              "Writing Fax document to '"})
            EXPECT_TRUE(Holds(log, part)) << part << "\n" << log;
        EXPECT_FALSE(Holds(log, "Empty page")) << log;
        EXPECT_TRUE(line->RestoreSpeed == false) << "a memory port is no serial port";
        EndLine(line);
        fs::remove_all(FaxDir());
        fs::remove(Logs("fax.log"));
    }
}

// A sender that never ends its second page: at the cap the call ends as an error and the first
// page is kept.
TEST_F(FaxCallTest, APageWithoutEndStopsTheCallAtTheCapAndKeepsTheEarlierPages) {
    if (!HaveTool("pbmtog3")) GTEST_SKIP() << "pbmtog3 (package netpbm) is not installed";
    TFaxCallScript script;
    script.PageFiles = {PageFile("a.g3", 20, true), PageFile("b.g3", 20, true)};
    TMemoryPort* port = nullptr;
    TMailerThread* line = FaxLine(0, "", &port);
    TFaxModemFeed feed(*port, script);
    feed.EndlessPage = std::string(300000, '\x55');
    ASSERT_TRUE(RunCall(*line, feed, [line] { line->Session().Fax->PageCap = 100000; }));
    line->FlushLineLog();
    std::string log = LineLogText();
    EXPECT_TRUE(Holds(log, "Fax page 2 is longer than 100000 bytes - aborting")) << log;
    std::vector<std::string> files = FaxFiles();
    ASSERT_EQ(files.size(), 1u);
    std::vector<TTiffDir> dirs = ReadTiffDirs(ReadWholeFile(FaxDir() + "/" + files[0]));
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].Entries.at(257).Value, 20u);
    EndLine(line);
}

// A sender that streams escape pairs storing nothing, one second of them per step, in place of
// its second page: the page timer still runs out, the call ends as an error within the page time
// and the first page is kept.
TEST_F(FaxCallTest, AStreamOfEmptyEscapesEndsThePageWithinItsTime) {
    if (!HaveTool("pbmtog3")) GTEST_SKIP() << "pbmtog3 (package netpbm) is not installed";
    TFaxCallScript script;
    script.PageFiles = {PageFile("a.g3", 20, true), PageFile("b.g3", 20, true)};
    TMemoryPort* port = nullptr;
    TMailerThread* line = FaxLine(0, "", &port);
    TFaxModemFeed feed(*port, script);
    // DLE followed by a byte that is neither DLE nor ETX: dropped with its DLE.
    for (int i = 0; i < 240; ++i) feed.EndlessPage += "\x10\x41";
    feed.Streams = true;
    TLineStepper(*line).SetNextState(msFaxBegin);
    feed.Answer();
    Step(*line);
    std::optional<uint32_t> streamStart;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
        ended = line->NextState() == msInit && line->CurrentState() != msNone;
        Step(*line);
        feed.React();
        if (line->CurrentState() == msFaxReadG3 && line->Session().Fax->PageCount == 2) {
            if (!streamStart) streamStart = TickCounter.load();
            TickCounter += 20;
        }
    }
    ASSERT_TRUE(ended) << "the streamed page never ended";
    ASSERT_TRUE(streamStart);
    EXPECT_LE(TickCounter - *streamStart, 22u * 20u) << "more than the page time";
    line->FlushLineLog();
    const std::string log = LineLogText();
    EXPECT_TRUE(Holds(log, "Fax timeout")) << log;
    EXPECT_EQ(FaxFiles().size(), 1u) << log;
    EndLine(line);
}

// The modem that stops answering: "Fax timeout" after 20 seconds, no file without a page.
TEST_F(FaxCallTest, ATimeoutEndsTheCallWithoutAFile) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = FaxLine(0, "", &port);
    TLineStepper(*line).SetNextState(msFaxBegin);
    port->Feed("\r\n+FCON\r\n");
    ASSERT_TRUE(StepUntil(*line, msInit, 40));
    line->FlushLineLog();
    std::string log = LineLogText();
    EXPECT_TRUE(Holds(log, "Fax timeout")) << log;
    EXPECT_TRUE(Holds(log, "Modem reported error on Fax command")) << log;
    EXPECT_GE(VirtualMs(), 20000u);
    EXPECT_TRUE(FaxFiles().empty());
    EndLine(line);
}

// A modem that hands its faxes to a program: the fax call's line starts the modem's fax
// program on the call, as the external program of the line.
TEST_F(FaxCallTest, AModemsFaxProgramGetsTheFaxCall) {
    TMemoryPort* port = nullptr;
    const std::string marker = dir_ / "fax-program-ran";
    TMailerThread* line = FaxLine(ModemExtFax, "/bin/sh -c \"echo %B > " + marker + "\"", &port);
    TLineStepper(*line).SetNextState(msFaxBegin);
    auto virtualWait = std::move(line->Waiter);
    line->Waiter = nullptr;
    ASSERT_TRUE(StepUntil(*line, msInit, 20));
    line->Waiter = std::move(virtualWait);
    line->FlushLineLog();
    const std::string log = LineLogText();
    EXPECT_TRUE(Holds(log, "Fax connection")) << log;
    EXPECT_TRUE(Holds(log, "Exit code = 0.")) << log;
    EXPECT_TRUE(fs::exists(marker)) << log;
    EndLine(line);
}

// The first state: a TCP/IP line refuses, a modem that hands faxes to a program goes there.
TEST_F(FaxCallTest, TheFirstStateSendsOtherCallsElsewhere) {
    TMemoryPort* port = nullptr;
    TMailerThread* line = FaxLine(ModemExtFax, "", &port);
    TLineStepper(*line).SetNextState(msFaxBegin);
    Step(*line);
    EXPECT_EQ(line->NextState(), msExtApp_0);
    EXPECT_FALSE(line->Session().Fax);
    EndLine(line);

    TMailerThread* ip = MakeIp();
    TLineStepper(*ip).SetNextState(msFaxBegin);
    Step(*ip);
    EXPECT_EQ(ip->NextState(), msInit);
    ip->FlushLineLog();
    EXPECT_TRUE(Holds(TestFileText(Logs("IP_1.LOG")), "Fax connections are supported over dial-up only!"));
    EndLine(ip);
}
