/*
 * Puts a TCP/IP daemon station around each test and takes it apart afterwards. SetUp fills the
 * station data and call limits, opens the logs and registers a window as MainWinHandle; the test
 * then adds ports, overrides and passwords, each under the configuration lock. Messages to the
 * window are either consumed at once as IP messages or, for an ended line, queued under the
 * window's own lock until the test calls FreeEndedLines.
 */
#include "tests/engine/polls/DaemonFixture.h"

#include <utility>

#include "config/nodelist/AdvNodeLookup.h"
#include "config/records/NodeRecs.h"
#include "core/base/MessageIds.h"
#include "engine/log/LogContainer.h"
#include "engine/polls/Daemon.h"
#include "engine/polls/FidoPolls.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"

void DaemonStationTest::SetUp() {
    LineTest::SetUp();
    UseStationFiles();
    {
        TCfgLock lock;
        TStationDataColl& data = *Cfg().IPData->Data;
        data.FreeAll();
        for (const char* s : {"Kelvo Test", "2:5020/2", "Sysop Kelvo", "Loopback", "-Unpublished-", "BINKP"})
            data.Add(s);
        Cfg().IPData->MaxIn = 2;
        Cfg().IPData->MaxOut = 2;
    }
    ClearNodeCache();
    StartTickThread();
    OpenPollsLog(Logs("polls.log"));
    CreateFidoPolls();
    OpenDaemonLog(Logs());
    window_ = std::make_shared<TDaemonTestWindow>();
    windowHandle_ = RegisterWindow(window_);
    MainWinHandle = windowHandle_;
}

void TDaemonTestWindow::Post(TWinMsg msg) {
    // A consumed hand-over goes no further, and messages other than WM_LINE_ENDED are dropped.
    if (HandleIpMessage(msg)) return;
    if (msg.Msg != WM_LINE_ENDED) return;
    std::lock_guard guard(lock_);
    ended_.push_back(msg.Line);
}

std::vector<TMailerThread*> TDaemonTestWindow::TakeEnded() {
    std::lock_guard guard(lock_);
    // The exchange empties the list under the lock, so each queued entry is handed out once.
    return std::exchange(ended_, {});
}

int DaemonStationTest::FreeEndedLines() {
    int freed = 0;
    // A line that StopDaemon has already freed gives false here and is not counted.
    for (TMailerThread* line : window_->TakeEnded()) freed += FreeEndedLine(line) ? 1 : 0;
    return freed;
}

void DaemonStationTest::TearDown() {
    // The daemon stops first, while the window, the polls and both logs it works with still exist.
    StopDaemon({});
    DropAllPolls();
    CloseDaemonLog();
    DoneFidoPolls();
    // A failed exchange overwrites its expected value, so a copy is passed and windowHandle_ stays
    // good for UnregisterWindow. MainWinHandle is cleared only if it still holds this window.
    HWND expected = windowHandle_;
    MainWinHandle.compare_exchange_strong(expected, 0);
    UnregisterWindow(windowHandle_);
    window_.reset();
    ClosePollsLog();
    StopTickThread();
    ClearNodeCache();
    LineTest::TearDown();
}

void DaemonStationTest::ListenOn(const std::string& raw, const std::string& telnet,
                                 const std::string& binkp) {
    TCfgLock lock;
    Cfg().IPData->Ports->SetFromArray({raw, telnet, binkp});
}

void DaemonStationTest::IpOverride(const TFidoAddress& addr, const std::string& text) {
    TCfgLock lock;
    if (!Cfg().IPNodeOvrs) Cfg().IPNodeOvrs = std::make_unique<TIPNodeOvrColl>();
    auto ovr = std::make_unique<TNodeOvr>();
    ovr->Addr = addr;
    ovr->Ovr = text;
    Cfg().IPNodeOvrs->Add(std::move(ovr));
}

void DaemonStationTest::AddPassword(const TFidoAddress& addr, const std::string& password) {
    TCfgLock lock;
    if (!Cfg().Passwords) Cfg().Passwords = std::make_unique<TPasswordColl>();
    auto rec = std::make_unique<TPasswordRec>();
    rec->List->AddAddr(addr);
    rec->Password = password;
    Cfg().Passwords->Add(std::move(rec));
}

std::string DaemonStationTest::PollsLogText() const {
    return TestFileText(Logs("polls.log"));
}

std::string DaemonStationTest::DaemonLogText() const {
    return TestFileText(Logs("ipdaemon.log"));
}

bool DaemonStationTest::Arrives(const std::string& dir, const std::string& content) {
    return WaitUntil(
        [&] {
            // Whole contents are compared, not names, so a file that is still growing does not
            // match and is looked at again.
            for (const auto& [name, bytes] : DirectoryFiles(dir))
                if (bytes == content) return true;
            return false;
        },
        std::chrono::seconds(60));
}
