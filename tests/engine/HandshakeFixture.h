#pragma once
// A line at the handshake stage on an in-memory port and virtual time: the port's input goes
// into the response buffer as the modem part reads it, modem commands and the stage's services
// are recorded, and the polls list answers with the polled node of a test.

// The engine's tests reach its private headers.
#ifndef KELVO_ENGINE_INTERNAL
#define KELVO_ENGINE_INTERNAL 1
#endif

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/records/EventRecs.h"
#include "engine/events/PollAdder.h"
#include "engine/handshake/HandshakeServices.h"
#include "tests/engine/LineFixture.h"

// Reads the port into the response buffer and writes modem commands to the port ("!" sends
// CR), as modem control does; with an expect text set it plays the login expect scanner, which
// moves the line on once the text arrived.
class TTestModem : public TLineModem {
public:
    void SendModemCommand(TMailerThread& line, const std::string& text) override {
        Commands.push_back(text);
        std::string bytes = text;
        std::replace(bytes.begin(), bytes.end(), '!', '\r');
        if (line.Port()) PutString(*line.Port(), bytes);
    }
    bool ReadIncoming(TMailerThread& line) override {
        TPort* port = line.Port();
        bool any = false;
        uint8_t b = 0;
        while (port && port->GetChar(b)) {
            line.Session().Response.Append(std::string(1, static_cast<char>(b)));
            any = true;
        }
        const size_t at = Expect.empty() ? std::string::npos : line.Session().Response.Text().find(Expect);
        if (at != std::string::npos) {
            line.Session().Response.Erase(at + Expect.size());
            Expect.clear();
            line.SetNextState(TMailerState::msHSh_Login_2_matched);
        }
        return any;
    }
    std::vector<std::string> Commands;
    std::string Expect;
};

class THandshakeTestPolls : public TLinePolls {
public:
    std::string PollAddress(const TFidoPoll&) override { return Address; }
    std::string Address = "2:5020/1";
};

struct TAddedPoll {
    TFidoAddress Addr;
    uint8_t Kind;
};

class TTestHandshakeServices : public THandshakeServices, public TPollAdder {
public:
    void LoadStationData(TMailerThread& line) override {
        ++StationLoads;
        line.Session().BannerText = Banner;
    }
    void StartLoginScanner(TMailerThread&, const std::string& expression) override {
        Expects.push_back(expression);
        if (PlayScanner) PlayScanner->Expect = expression;
    }
    void DropLoginScanner(TMailerThread&) override { ++Drops; }
    bool NodeKnown(const TFidoAddress& addr) override { return addr.Net == 5020; }
    TPollAdder* PollAdder() override { return this; }
    void AddPoll(const TFidoAddress& addr, uint8_t kind) override { Added.push_back({addr, kind}); }
    std::vector<TPollRow> PollRows() override { return Rows; }
    int32_t MailerForms() override { return 1; }

    // The modem that plays the expect scanner, when a test wants one.
    TTestModem* PlayScanner = nullptr;
    std::string Banner = "Test station\r\n";
    int StationLoads = 0;
    std::vector<std::string> Expects;
    int Drops = 0;
    std::vector<TAddedPoll> Added;
    std::vector<TPollRow> Rows;
};

// The line's active event atoms of a test.
class TTestEvents : public TLineEventProcessor {
public:
    explicit TTestEvents(std::vector<std::unique_ptr<TEventAtom>>* atoms) : atoms_(atoms) {}
    std::unique_ptr<TColl> AtomList(int32_t type) override {
        auto list = std::make_unique<TColl>();
        for (const auto& atom : *atoms_)
            if (atom->Typ == type) list->Add(atom->Copy());
        return list->Count() > 0 ? std::move(list) : nullptr;
    }

private:
    std::vector<std::unique_ptr<TEventAtom>>* atoms_;
};

// What the session setup allowed.
struct TAllowed {
    bool Emsi = true;
    bool YooHoo = true;
    bool Fts1 = true;
    bool Binkp = false;
};

class HandshakeTest : public LineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A dial-up line in the state, its port in Port; the session allows what allowed says.
    TMailerThread* LineAt(TMailerState state, TAllowed allowed);
    // The answering side once its banner went out.
    TMailerThread* Answerer(TAllowed allowed = TAllowed());
    // The calling side of a poll of 2:5020/1.
    TMailerThread* Caller(TAllowed allowed = TAllowed());
    // Marks the line as the caller of a poll of the polls list's address.
    void ServePoll(TMailerThread& line);
    // An event atom with a login script for the nodes.
    static std::unique_ptr<TEventAtom> LoginScript(const std::string& nodes,
                                                   const std::vector<TLoginStep>& steps);
    void Steps(TMailerThread& line, int count) {
        for (int i = 0; i < count && !line.Terminated; ++i) Step(line);
    }
    void SetConsolePassword(const std::string& password);
    std::string LogOf(TMailerThread& line);

    TTestModem modem_;
    THandshakeTestPolls polls_;
    TTestHandshakeServices services_;
    std::vector<std::unique_ptr<TEventAtom>> atoms_;
    TMemoryPort* port_ = nullptr;
    std::vector<TMailerThread*> lines_;
};
