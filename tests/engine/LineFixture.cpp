/*
 * Sets up process-wide state for each line test (tick counter, settings, configuration, services)
 * and puts back or clears much of it afterwards. Lines are made from a port plus either a
 * configured id or a TCP/IP hand-over, and get a waiter that advances the fixture's clock instead
 * of sleeping. The test itself then drives the line step by step. Lines are freed before the
 * dispatcher, configuration and clock they run on.
 */
#include "tests/engine/LineFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "config/inbound/BadWazoo.h"
#include "config/records/DialupRecs.h"
#include "config/store/CfgStore.h"
#include "core/threads/FatalRestart.h"
#include "engine/handshake/HandshakeServices.h"
#include "engine/line/LineServices.h"
#include "engine/outbound/Outbound.h"

void LineTest::SetUp() {
    savedTicks_ = TickCounter;
    TickCounter = 1000;
    // A fatal error in a test ends the test program; it never starts a copy of it.
    SetNewCopyStarter([](const std::string&) { return true; });
    ResetLineLogOpenFailures();
    ResetLineServices();
    SetMainWindowGone(false);
    std::filesystem::create_directories(dir_ / "flags");
    std::filesystem::create_directories(dir_ / "logs");
    TrapsLogPath = Logs("traps.log");
    UpdateMemVorIni([this](TMemVorIni& ini) {
        ini.FlagsDir = Flags();
        ini.Logs = Logs();
    });
    // The station's files are the test's: the home is its directory.
    TCfgDirs dirs;
    dirs.Home = dir_.Path().string();
    dirs.Config = dir_ / "cfg";
    ASSERT_TRUE(InitConfigDirs(dirs));
    auto cfg = std::make_unique<TCfgContainer>();
    cfg->Lines = std::make_unique<TLineColl>();
    cfg->Ports = std::make_unique<TPortColl>();
    cfg->IPData = std::make_unique<TIPRec>();
    SetCfg(std::move(cfg));
    dispatcher_ = std::make_unique<TRecordingDispatcher>();
}

void LineTest::TearDown() {
    // Unlisting shortens the list, so the loop ends. The returned owner is a temporary, so each
    // line left by the test is freed at the end of its statement, while the configuration and
    // dispatcher still exist.
    while (MailerThreadCount() > 0) {
        TMailerThread* line = MailerThreads().Items().front().get();
        (void)UnlistMailerThread(line)->WaitFor();
    }
    if (stationFiles_) {
        DoneOutbound();
        (void)CloseBWZLog();
        // The saved settings date from after SetUp, so they still name this test's flags and logs
        // directories.
        UpdateMemVorIni([this](TMemVorIni& ini) { ini = *iniBeforeStation_; });
        stationFiles_ = false;
    }
    dispatcher_.reset();
    SetCfg(nullptr);
    ResetLineServices();
    SetHandshakeServices(nullptr);
    SetNewCopyStarter(nullptr);
    TickCounter = savedTicks_;
}

void LineTest::UseStationFiles() {
    for (const char* d : {"in", "secin", "tmpin", "outb"}) std::filesystem::create_directories(dir_ / d);
    iniBeforeStation_ = MemVorIni();
    UpdateMemVorIni([this](TMemVorIni& ini) {
        ini.Inbound = dir_ / "in";
        ini.SecureInbound = dir_ / "secin";
        ini.TempInbound = dir_ / "tmpin";
        ini.Outbound = dir_ / "outb";
        ini.DefaultZone = 2;
        ini.UseOEM = false;
        ini.FreeSpaceLimit = 0;
    });
    ASSERT_TRUE(OpenBWZLog());
    InitOutbound();
    stationFiles_ = true;
}

int32_t LineTest::AddLine(const std::string& name, const std::string& logName) {
    TCfgLock lock;
    auto rec = std::make_unique<TLineRec>();
    rec->SetDefault();
    rec->FName = name;
    rec->LogFName = logName;
    rec->Id = Cfg().Lines->NewId();
    // The id is copied out first because the move below leaves rec empty.
    int32_t id = rec->Id;
    (void)Cfg().Lines->Insert(std::move(rec));
    return id;
}

namespace {

// A fatal error restarts the program with the word DELAY; in a test program that copy would
// run every test again, so it ends at once.
const bool restartedCopyEnds = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string args((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Arguments in cmdline are separated by NUL bytes. The explicit length 6 keeps the leading NUL
    // in the search text, so only an argument after the program name that begins with DELAY
    // matches. This runs during static initialisation, before main can start a test.
    if (args.find(std::string("\0DELAY", 6)) != std::string::npos) std::_Exit(0);
    return true;
}();

// The waiter keeps a reference to virtualMs, so the counter must outlive the line.
void UseVirtualTime(TMailerThread& line, uint32_t& virtualMs) {
    line.Waiter = [&virtualMs](std::span<const TWaitHandle> handles, int32_t timeoutMs) -> uint32_t {
        // The wake event comes first: a queued command is taken as the thread would take it.
        if (WaitEvtCount(1, handles.data(), 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        // An endless wait returns at once and moves no clock; otherwise a line with nothing to do
        // would hang the test.
        if (timeoutMs < 0) return WAIT_TIMEOUT;
        auto ms = static_cast<uint32_t>(timeoutMs);
        virtualMs += ms;
        // The added 1 makes even a zero wait move the counter: 0 ms gives 1 tick, 120 ms gives 2 +
        // 1 = 3.
        TickCounter += ms / 50 + 1;
        return WAIT_TIMEOUT;
    };
}

} // namespace

std::unique_ptr<TMemoryPort> IdleModemPort() {
    auto port = std::make_unique<TMemoryPort>();
    port->LiveDcd = false;
    return port;
}

TMailerThread* LineTest::MakeDialup(int32_t lineId, TMemoryPort** port) {
    auto memory = IdleModemPort();
    // Taken before the move; the pointer is valid only while the line keeps this port.
    if (port) *port = memory.get();
    TMailerThread* line = MakeMailerThread(std::move(memory), lineId, nullptr);
    UseVirtualTime(*line, virtualMs_);
    return line;
}

TMailerThread* LineTest::MakeDialupOn(int32_t lineId, std::unique_ptr<TPort> port) {
    TMailerThread* line = MakeMailerThread(std::move(port), lineId, nullptr);
    UseVirtualTime(*line, virtualMs_);
    return line;
}

TMailerThread* LineTest::MakeIp(uint8_t protCore) {
    auto port = std::make_unique<TMemoryPort>();
    port->SetRemoteAddr("127.0.0.1");
    return MakeIpOn(std::move(port), protCore);
}

TMailerThread* LineTest::MakeIpOn(std::unique_ptr<TPort> port, uint8_t protCore) {
    auto handOver = std::make_unique<TNewIpLineData>();
    handOver->TcpPort = 24554;
    handOver->ProtCore = protCore;
    // Id 0 with a hand-over makes a TCP/IP line; the dial-up makers pass a configured id and no
    // hand-over.
    TMailerThread* line = MakeMailerThread(std::move(port), 0, std::move(handOver));
    UseVirtualTime(*line, virtualMs_);
    return line;
}

// The state is tested before each step, so a line already there takes none, and the reached state
// has not run yet.
bool LineTest::StepUntil(TMailerThread& line, TMailerState state, int bound) {
    for (int i = 0; i < bound && !line.Terminated; ++i) {
        if (line.NextState() == state) return true;
        Step(line);
    }
    // Catches a state reached by the last permitted step or by the step that terminated the line,
    // such as msDone.
    return line.NextState() == state;
}

void LineTest::EndLine(TMailerThread* line) {
    // The loop's end must run while the line still exists; the caller's pointer is dead after the
    // next call.
    TLineStepper(*line).Done();
    FreeEndedLine(line);
}
