// What the events and polls dialogs change takes effect on the running station without a
// restart. An event linked to the TCP/IP daemon gets the atom "Accept Nodes Only Pwd-Prot" in
// the dialog, and binkd calling without a password is refused right after OK; unlinked again,
// the next call is accepted. A periodical poll set in the polls dialog makes a session with
// binkd that polls.log shows.

#include <QComboBox>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "config/inbound/BadWazoo.h"
#include "config/records/CfgContainer.h"
#include "config/store/CfgStore.h"
#include "core/base/Events.h"
#include "core/threads/Ticks.h"
#include "dialogs/events/EventsCfg.h"
#include "dialogs/events/PollSetup.h"
#include "engine/Mailer.h"
#include "engine/events/ActiveEvents.h"
#include "engine/log/EngineLogs.h"
#include "engine/outbound/Outbound.h"
#include "lines/IpMessages.h"
#include "tests/dialogs/dialup/DialupTestEnv.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/tools/BinkdNode.h"
#include "widgets/AdvGrid.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t AcceptOnlyPwdProt = 22;

// The dispatcher of a program without a window: the sockets' hand-overs are taken at once, the
// lines that ended are kept for the test's thread to free.
class TDaemonSink : public TWindowSink {
public:
    void Post(TWinMsg msg) override {
        if (HandleIpMessage(msg)) return;
        if (msg.Msg != WM_LINE_ENDED) return;
        std::lock_guard guard(lock_);
        ended_.push_back(const_cast<TMailerThread*>(msg.Line));
    }
    void Send(TWinMsg msg, const THandle*) override { Post(std::move(msg)); }
    void FreeEnded() {
        std::vector<TMailerThread*> ended;
        {
            std::lock_guard guard(lock_);
            ended.swap(ended_);
        }
        for (TMailerThread* line : ended) (void)FreeEndedLine(line);
    }

private:
    std::mutex lock_;
    std::vector<TMailerThread*> ended_;
};

class EventsTakeEffect : public DialupTest {
protected:
    void SetUp() override {
        if (!BinkdInstalled()) GTEST_SKIP() << "binkd (package binkd) is not installed";
        for (const char* d : {"in", "secin", "tmpin", "outb"}) fs::create_directories(Temp / d);
        UpdateMemVorIni([this](TMemVorIni& ini) {
            ini.Inbound = Temp / "in";
            ini.SecureInbound = Temp / "secin";
            ini.TempInbound = Temp / "tmpin";
            ini.Outbound = Temp / "outb";
            ini.DefaultZone = 2;
            ini.UseOEM = false;
            ini.FreeSpaceLimit = 0;
        });
        {
            TCfgLock lock;
            TIPRec& ip = *Cfg().IPData;
            ip.Data->FreeAll();
            for (const char* s :
                 {"Kelvo Test", "2:5020/2", "Sysop Kelvo", "Loopback", "-Unpublished-", "BINKP"})
                ip.Data->Add(s);
            ip.MaxIn = 2;
            ip.MaxOut = 2;
            ip.Ports->SetFromArray({"", "", std::to_string(binkpPort_)});
            // The guard: permanent, linked to the daemon, without an atom yet.
            auto event = std::make_unique<TEventContainer>();
            event->FName = "Guard";
            event->Permanent = true;
            event->Id = guardId_ = Cfg().Events->NewId();
            Cfg().Events->Add(std::move(event));
            Cfg().IpEvtIds->Ids = {guardId_};
        }
    }
    // The services of the program's start and the daemon.
    void StartStation() {
        dispatcher_ = std::make_shared<TDaemonSink>();
        sinkHandle_ = MainWinHandle.exchange(RegisterWindow(dispatcher_));
        // What the program's start makes: the event by which a dialog wakes "Events".
        if (!EventsWakeEvent) {
            EventsWakeEvent = CreateEvtA();
            ownWakeEvent_ = true;
        }
        StartEngineLogs(GetLogsDir());
        StartTickThread();
        InitOutbound();
        (void)OpenBWZLog();
        StartMailerServices();
        InstallSessionParts();
        running_ = true;
        ASSERT_TRUE(RunDaemon());
    }
    void TearDown() override {
        if (!running_) return;
        StopDaemon([this] { dispatcher_->FreeEnded(); });
        dispatcher_->FreeEnded();
        DropAllPolls();
        DoneMailers();
        DoneOutbound();
        (void)CloseBWZLog();
        StopTickThread();
        StopEngineLogs();
        if (ownWakeEvent_) CloseAndZero(EventsWakeEvent);
        UnregisterWindow(MainWinHandle.exchange(sinkHandle_));
    }

    void IpOverride(const TFidoAddress& addr, const std::string& text) {
        TCfgLock lock;
        auto ovr = std::make_unique<TNodeOvr>();
        ovr->Addr = addr;
        ovr->Ovr = text;
        Cfg().IPNodeOvrs->Add(std::move(ovr));
    }
    std::string PollsLog() const { return TestFileText(Temp / "Logs/polls.log"); }

    // Waits until the "Events" thread has taken the configuration anew and told the processors.
    static bool EventsTaken(uint32_t stampBefore) {
        return WaitUntil([&] { return EventStamp.load() != stampBefore; }, std::chrono::seconds(30));
    }
    // One call of binkd without a password, offering the file; true when it came into the
    // insecure inbound.
    bool CallDelivers(const std::string& content) {
        const std::string file = Temp / ("offer" + std::to_string(++offers_) + ".txt");
        std::ofstream(file, std::ios::binary) << content;
        binkd_.Flow({file});
        auto call = binkd_.Call();
        EXPECT_TRUE(call->WaitExit(std::chrono::seconds(60)).has_value()) << binkd_.Log();
        const bool delivered = WaitUntil(
            [&] {
                for (const auto& [name, bytes] : DirectoryFiles(Temp / "in"))
                    if (bytes == content) return true;
                return false;
            },
            std::chrono::seconds(5));
        dispatcher_->FreeEnded();
        return delivered;
    }
    std::string LineLogs() const {
        std::string text;
        for (const auto& [name, bytes] : DirectoryFiles(Temp / "Logs")) text += bytes;
        return text;
    }

    uint16_t binkpPort_ = FreeTcpPort();
    int32_t guardId_ = 0;
    TBinkdNode binkd_{Temp / "binkd", "-", binkpPort_};
    std::shared_ptr<TDaemonSink> dispatcher_;
    HWND sinkHandle_ = 0;
    bool running_ = false;
    bool ownWakeEvent_ = false;
    int offers_ = 0;
};

TEST_F(EventsTakeEffect, AnAtomAddedInTheDialogRefusesTheNextCallAndUnlinkingAcceptsAgain) {
    StartStation();
    ASSERT_TRUE(CallDelivers(std::string(12000, 'a') + "end\n")) << LineLogs() << binkd_.Log();

    OnModal("EventsForm", [](QWidget* list) {
        OnModal("EvtEditForm", [](QWidget* editor) {
            OnModal("AtomEditorForm", [](QWidget* atom) {
                auto* types = Part<QComboBox>(atom, "cbTyp");
                types->setCurrentIndex(types->findText("Accept Nodes Only Pwd-Prot"));
                Click(atom, "bOK");
            });
            Click(editor, "bAddAtom");
            Click(editor, "bOK");
        });
        Click(list, "bEdit");
        Click(list, "bOK");
    });
    ASSERT_TRUE(ConfigureEvents());
    // "Events" has the guard with its atom in its active list: the daemon asks that list.
    ASSERT_TRUE(WaitUntil(
        [this] {
            auto lock = ActiveEvents().Locked();
            const TOlEventContainer* guard = ActiveEvents().Find(guardId_);
            return guard && guard->Atoms->Count() == 1;
        },
        std::chrono::seconds(30)));
    {
        TCfgLock lock;
        ASSERT_EQ(Cfg().Events->At<TEventContainer>(0)->Atom(0)->Typ, AcceptOnlyPwdProt);
    }
    const std::string refused = std::string(13000, 'b') + "end\n";
    EXPECT_FALSE(CallDelivers(refused));
    EXPECT_NE(LineLogs().find(
                  "Incoming non-password sessions are forbidden by atom \"Accept Nodes Only Pwd-Prot\""),
              std::string::npos)
        << LineLogs();

    // Unlinked, as the daemon's dialog does it: the same call comes through.
    const uint32_t beforeUnlink = EventStamp.load();
    {
        TCfgLock lock;
        Cfg().IpEvtIds->Ids.clear();
    }
    SetEventsChanged();
    ASSERT_TRUE(EventsTaken(beforeUnlink));
    EXPECT_TRUE(CallDelivers(std::string(14000, 'c') + "end\n")) << LineLogs() << binkd_.Log();
}

// The periodical poll set in the dialog is made by "Cronner" (whose first round takes the minute
// it starts in) and called by the daemon through the node's override: a session in polls.log.
TEST_F(EventsTakeEffect, APeriodicalPollOfTheDialogMakesASessionWithBinkd) {
    const TFidoAddress node{2, 5020, 1, 0};
    IpOverride(node, Format("127.0.0.1:%d,CM,IBN", binkd_.Port));
    auto server = binkd_.Serve();
    ASSERT_TRUE(ConnectWhenListening(binkd_.Port).valid()) << binkd_.Log();
    OnNextModal([](QWidget* form) {
        auto* grid = Part<TAdvGrid>(form, "gdPeriodical");
        grid->SetCellText(1, 1, "* * * * *");
        grid->SetCellText(2, 1, "2:5020/1");
        Click(form, "bOK");
    });
    ASSERT_TRUE(ConfigurePolls());
    StartStation();
    EXPECT_TRUE(WaitUntil([&] { return PollsLog().find("-Poll/OK  2:5020/1") != std::string::npos; },
                          std::chrono::seconds(60)))
        << PollsLog() << LineLogs() << binkd_.Log();
    EXPECT_NE(PollsLog().find("+Poll/Cron  2:5020/1"), std::string::npos) << PollsLog();
    EXPECT_NE(PollsLog().find("2:5020/1 - session complete"), std::string::npos) << PollsLog();
}

} // namespace
