#pragma once
// The session file traffic under test: a configuration, inbound directories, a partial-receive
// list and an outbound of the test's own, a host that records what the traffic logs and asks,
// and BinkP sessions against binkd with the traffic's callbacks in place.

#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/ini/MemVorIni.h"
#include "engine/outbound/Outbound.h"
#include "engine/traffic/SessionTraffic.h"
#include "tests/config/CfgTestEnv.h"
#include "tests/engine/RecordingLogger.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestBytes.h"
#include "tests/support/ports/WireTap.h"
#include "tests/tools/BinkdNode.h"

class TTestTrafficHost : public TTrafficHost {
public:
    void Log(int level, std::string_view text) override;
    bool LogThreadError() override;
    TAbstractLogger& Logger() override { return Processes; }
    std::optional<std::string> AtomText(int32_t type) override;
    std::optional<int32_t> AtomInt(int32_t type) override;
    bool Outgoing() override { return IsOutgoing; }
    TFidoAddress RemoteMain() override { return Main; }
    const TFidoAddrColl* RemoteAddrs() override { return &Addrs; }
    uint8_t SessionType() override { return Type; }
    uint32_t ConnectSpeed() override { return Speed; }
    bool TransmitHold() override { return Hold; }
    void CancelSession() override { ++Cancelled; }
    void MarkDisplayChanged() override {}
    TOutbound* Outbound() override { return Out; }
    uint32_t Now() override;
    void ReapProcesses() override {}
    void DropTemporaryFile(const std::string&) override {}
    void AnswerRequests(const std::vector<std::string>& lines) override { Requests.push_back(lines); }

    // Every line logged, "level text", one per row.
    std::string Text();
    bool Logged(const std::string& part) { return Text().find(part) != std::string::npos; }

    std::map<int32_t, std::string> TextAtoms;
    std::map<int32_t, int32_t> IntAtoms;
    bool IsOutgoing = true;
    TFidoAddress Main{2, 5020, 1, 0};
    TFidoAddrColl Addrs;
    uint8_t Type = SessionTypeBinkP;
    uint32_t Speed = 0;
    bool Hold = false;
    TOutbound* Out = nullptr;
    // Zero: the wall clock.
    uint32_t Clock = 0;
    int Cancelled = 0;
    std::vector<std::vector<std::string>> Requests;
    TRecordingLogger Processes;

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

class TrafficTest : public CfgTest {
protected:
    TrafficTest();
    ~TrafficTest() override;
    void SetUp() override;

    std::string Home(const std::string& rel) const { return Dirs.Home + "/" + rel; }
    std::string Inbound() const { return Home("in"); }
    std::string SecureInbound() const { return Home("secin"); }
    std::string OutRoot() const { return Home("outb"); }
    TOutbound& Out();
    TSessionTraffic& Traffic();
    // Makes a fresh traffic for the next session with the host as it is.
    void NewSession();

    // One BinkP session of ours, calling binkd as 2:5020/2 with the password "secret". When
    // holdAfter is set, binkd's way to us stops after that many bytes and middle runs (it cuts).
    void CallBinkd(TBinkdNode& node, uint64_t holdAfter = 0,
                   const std::function<void(TWireTap&)>& middle = {});

    TTestTrafficHost host_;
    std::unique_ptr<TSessionTraffic> traffic_;
    std::unique_ptr<TOutbound> outbound_;

private:
    ScopedEnv registry_;
    std::shared_ptr<const TMemVorIni> savedIni_;
    uint32_t savedTicks_ = 0;
};
