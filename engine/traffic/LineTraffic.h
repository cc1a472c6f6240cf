#pragma once
// The line thread as the host of its session's file traffic.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/traffic/LineTraffic.h is private to the engine; include engine/Mailer.h"
#endif

#include "engine/events/EventProcessor.h"
#include "engine/line/MlrThr.h"
#include "engine/traffic/SessionTraffic.h"

class TLineTrafficHost : public TTrafficHost {
public:
    explicit TLineTrafficHost(TMailerThread& line) : line_(line), logger_(line) {}

    void Log(int level, std::string_view text) override { line_.Log(level, text); }
    bool LogThreadError() override;
    TAbstractLogger& Logger() override { return logger_; }
    std::optional<std::string> AtomText(int32_t type) override;
    std::optional<int32_t> AtomInt(int32_t type) override;
    bool Outgoing() override { return line_.Session().Poll != nullptr; }
    TFidoAddress RemoteMain() override { return line_.Session().RemoteMainAddr; }
    const TFidoAddrColl* RemoteAddrs() override { return line_.Session().RemoteAddrs.get(); }
    uint8_t SessionType() override { return line_.Session().SessionType; }
    uint32_t ConnectSpeed() override { return line_.Session().ConnectSpeed; }
    bool TransmitHold() override;
    void CancelSession() override;
    void MarkDisplayChanged() override { line_.MarkDisplayChanged(); }
    TOutbound* Outbound() override;
    uint32_t Now() override;
    void ReapProcesses() override;
    void DropTemporaryFile(const std::string&) override {}
    void AnswerRequests(const std::vector<std::string>& lines) override;

private:
    TMailerThread& line_;
    TMailerThreadLogger logger_;
    std::unique_ptr<TMailerThreadEventProcessor> events_;
};

// The protocol's questions about the remote go to the identity's answers; what they decide is
// shared with the traffic at once, as a BinkP session learns the remote's password mid-way.
class TLineIdentityEvents : public TProtocolEvents {
public:
    explicit TLineIdentityEvents(TMailerThread& line) : line_(line) {}
    void LogFile(TBaseProtocol& protocol, TProtocolEvent event) override;

private:
    TMailerThread& line_;
};

// What the session data holds of the traffic: the host and the traffic itself.
struct TLineTraffic {
    explicit TLineTraffic(TMailerThread& line) : Host(line), Traffic(Host), Identity(line) {
        Traffic.Identity = &Identity;
    }
    TLineTrafficHost Host;
    TSessionTraffic Traffic;
    TLineIdentityEvents Identity;
};

// Session end: the deferred post-processors run and the store is looked at again.
void EndLineTraffic(TMailerThread& line);
