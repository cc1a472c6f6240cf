/*
 * Runs session file traffic against a real binkd and gives the traffic a host whose answers a test
 * can set and whose log it can read. SetUp points the process-wide settings at directories under
 * the test's home, opens the bad-wazoo log and starts the tick thread; the destructor undoes this
 * in an order that matters. The outbound and the traffic are built on first use. CallBinkd then
 * drives one session through a wire tap, with the protocol on a thread of its own.
 */
#include "tests/engine/traffic/TrafficFixture.h"

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "config/inbound/BadWazoo.h"
#include "core/text/TimeUtil.h"
#include "core/threads/Thread.h"
#include "core/threads/Ticks.h"
#include "protocols/ProtocolLoop.h"
#include "protocols/binkp/BinkP.h"
#include "tests/support/LoopbackTcp.h"
#include "tests/support/WaitFor.h"
#include "tests/support/ports/FdPort.h"

namespace fs = std::filesystem;

void TTestTrafficHost::Log(int level, std::string_view text) {
    // Log runs on the protocol thread during CallBinkd while the test may be reading Text(), so
    // both take the lock.
    std::lock_guard guard(lock_);
    lines_.push_back(std::to_string(level) + " " + std::string(text));
}

// Takes the pending error text, logs it at level 0 and clears it, so one error is reported once
// and a second call returns false.
bool TTestTrafficHost::LogThreadError() {
    std::string text = GetErrorMsg();
    if (text.empty()) return false;
    Log(0, text);
    SetErrorMsg("");
    return true;
}

std::optional<std::string> TTestTrafficHost::AtomText(int32_t type) {
    auto it = TextAtoms.find(type);
    if (it == TextAtoms.end()) return std::nullopt;
    return it->second;
}

std::optional<int32_t> TTestTrafficHost::AtomInt(int32_t type) {
    auto it = IntAtoms.find(type);
    if (it == IntAtoms.end()) return std::nullopt;
    return it->second;
}

uint32_t TTestTrafficHost::Now() {
    return Clock ? Clock : UnixTimeUtc();
}

std::string TTestTrafficHost::Text() {
    std::lock_guard guard(lock_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
}

TrafficTest::TrafficTest()
    : registry_("KELVO_REGISTRY", Temp / "registry.ini"), savedIni_(MemVorIni()), savedTicks_(TickCounter) {}

TrafficTest::~TrafficTest() {
    // The traffic goes before the outbound that its host points to. Left to member destruction the
    // order would be reversed, as outbound_ is declared last.
    traffic_.reset();
    outbound_.reset();
    (void)CloseBWZLog();
    // Copies the whole snapshot back, so a setting changed in SetUp or by a test needs no undo of
    // its own.
    UpdateMemVorIni([this](TMemVorIni& v) { v = *savedIni_; });
    StopTickThread();
    // Other tests count on the tick counter they left.
    TickCounter = savedTicks_;
}

void TrafficTest::SetUp() {
    Init();
    UpdateMemVorIni([](TMemVorIni& v) {
        v.TempInbound = "tmpin";
        v.Inbound = "in";
        v.SecureInbound = "secin";
        v.Logs = "logs";
        v.MaxBWZAge = 3;
        v.UseOEM = false;
        v.CPS_MinSecs = 10;
        v.CPS_MinBytes = 256;
        v.FreeSpaceLimit = 0;
        v.FileAskFlags = "1011";
    });
    fs::create_directories(Home("tmpin"));
    ASSERT_TRUE(OpenBWZLog());
    host_.Addrs.AddAddr(host_.Main);
    // The host keeps a bare pointer, so outbound_ must stay in place as long as the traffic may
    // ask for it.
    host_.Out = &Out();
    StartTickThread();
}

TOutbound& TrafficTest::Out() {
    if (!outbound_) {
        fs::create_directories(OutRoot());
        TOutboundSettings settings;
        settings.Paths = {OutRoot(), 2};
        outbound_ = std::make_unique<TOutbound>(std::move(settings));
    }
    return *outbound_;
}

TSessionTraffic& TrafficTest::Traffic() {
    if (!traffic_) NewSession();
    return *traffic_;
}

void TrafficTest::NewSession() {
    // Destroys the old traffic first; assignment alone would build the new one on the same host
    // while the old still lived.
    traffic_.reset();
    traffic_ = std::make_unique<TSessionTraffic>(host_);
    traffic_->Remote.Secure = true;
}

namespace {

// What the identity routines answer for our side of the session.
class TOurIdentity : public TProtocolEvents {
public:
    explicit TOurIdentity(TSessionTraffic& traffic) : traffic_(traffic) {}

    // EventText carries data both ways: most cases write the answer into it, while RemoteNul reads
    // it, so "VER abc" leaves "abc" as the remote mailer.
    void LogFile(TBaseProtocol& p, TProtocolEvent event) override {
        switch (event) {
        case TProtocolEvent::OurAddresses:
            p.EventText = "2:5020/2@fidonet";
            break;
        case TProtocolEvent::CalledNodePassword:
            p.EventText = " secret";
            break;
        case TProtocolEvent::FreqState:
            p.EventText = "b";
            break;
        case TProtocolEvent::LinkKeyOfRemote:
        case TProtocolEvent::SessionKey:
        case TProtocolEvent::CheckAddressList:
            p.EventText.clear();
            break;
        case TProtocolEvent::RemoteNul:
            if (p.EventText.starts_with("VER ")) traffic_.RemoteMailer = p.EventText.substr(4);
            break;
        default:
            break;
        }
    }

private:
    TSessionTraffic& traffic_;
};

} // namespace

void TrafficTest::CallBinkd(TBinkdNode& node, uint64_t holdAfter,
                            const std::function<void(TWireTap&)>& middle) {
    auto server = node.Serve();
    TLoopbackListener relay;
    // The connection completes in the listener's backlog, so one thread can connect here and
    // accept afterwards.
    plat::UniqueFd ours = ConnectLoopback(relay.Port());
    plat::UniqueFd fromUs = relay.Accept(20000);
    plat::UniqueFd toBinkd = ConnectWhenListening(node.Port);
    ASSERT_TRUE(ours.valid() && fromUs.valid() && toBinkd.valid());
    auto port = std::make_unique<TFdPort>(std::move(ours));
    port->SetCarrier(true);
    std::unique_ptr<TBinkP> protocol = CreateBinkP(*port);
    protocol->Originator = true;
    protocol->ProtocolTimeout = 20;
    protocol->StationLines = {"Test station", "", "Sysop", "Here", "-Unpublished-", "BINKP"};
    TOurIdentity identity(Traffic());
    Traffic().Identity = &identity;
    Traffic().StartProtocol(*protocol);
    std::atomic<bool> stop{false}, done{false};
    {
        TWireTap tap(std::move(toBinkd), std::move(fromUs), holdAfter);
        std::thread runner([&] {
            RunProtocolPass(*protocol, 50, [&] { return stop.load(); });
            done = true;
        });
        if (middle) middle(tap);
        // After 60 seconds the stop flag, which the protocol loop polls, ends the pass; otherwise
        // join could wait for ever.
        if (!WaitUntil([&] { return done.load(); }, std::chrono::seconds(60))) stop = true;
        runner.join();
        // The protocol was created on the port, so it goes first.
        protocol.reset();
        port.reset();
        (void)tap.WaitEnd(10);
    }
    // The identity is a local of this call, and the traffic outlives it.
    Traffic().Identity = nullptr;
    server->Signal(SIGTERM);
    server->WaitExit();
}
