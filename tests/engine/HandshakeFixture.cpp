/*
 * Puts lines at the start of the handshake, with the modem, polls, events and services replaced by
 * the fixture's own objects. Set-up installs these and tear-down withdraws them; in between, the
 * helpers build calling or answering lines and feed them login scripts.
 */
#include "tests/engine/HandshakeFixture.h"

#include "config/ini/MemVorIni.h"

namespace {

// The polls of the tests are never looked into: the test polls list answers for them.
alignas(std::max_align_t) unsigned char pollStandIn[64];

// TestEvents gets nothing but a number, so the atoms of the running test reach it through this
// pointer, which is valid from SetUp to TearDown.
std::vector<std::unique_ptr<TEventAtom>>* currentAtoms = nullptr;

std::unique_ptr<TLineEventProcessor> TestEvents(int32_t) {
    return std::make_unique<TTestEvents>(currentAtoms);
}

} // namespace

void HandshakeTest::SetUp() {
    LineTest::SetUp();
    currentAtoms = &atoms_;
    LineServices().Modem = &modem_;
    LineServices().Polls = &polls_;
    LineServices().CreateEventProcessor = &TestEvents;
    SetHandshakeServices(&services_);
    SetConsolePassword(std::string(RemoteConsoleDisabled));
}

void HandshakeTest::TearDown() {
    // The stand-in poll must not reach a polls list of the real kind.
    for (TMailerThread* line : lines_) line->Session().Poll = nullptr;
    LineTest::TearDown();
    SetHandshakeServices(nullptr);
    currentAtoms = nullptr;
}

// port_ is overwritten on each call and so belongs to the newest line; a test must finish with one
// line's port before it makes the next.
TMailerThread* HandshakeTest::LineAt(TMailerState state, TAllowed allowed) {
    const int32_t id = AddLine(Format("Line %d", static_cast<int32_t>(lines_.size()) + 1), "");
    TMailerThread* line = MakeDialup(id, &port_);
    TMailerThreadInitData& s = line->Session();
    s.EmsiAllowed = allowed.Emsi;
    s.YooHooAllowed = allowed.YooHoo;
    s.Fts1Allowed = allowed.Fts1;
    s.BinkpAllowed = allowed.Binkp;
    s.WatchInput = true;
    TLineStepper(*line).SetNextState(state);
    lines_.push_back(line);
    return line;
}

// The single step runs msHSh_r1, which sends the greeting, so the line is ready for input on
// return.
TMailerThread* HandshakeTest::Answerer(TAllowed allowed) {
    TMailerThread* line = LineAt(TMailerState::msHSh_r1, allowed);
    Step(*line);
    return line;
}

TMailerThread* HandshakeTest::Caller(TAllowed allowed) {
    TMailerThread* line = LineAt(TMailerState::msHSh_s1, allowed);
    ServePoll(*line);
    return line;
}

void HandshakeTest::ServePoll(TMailerThread& line) {
    line.Session().Poll = reinterpret_cast<TFidoPoll*>(pollStandIn);
    // Listing the line matters for tear-down, which clears the poll pointer of the listed lines
    // only.
    if (std::find(lines_.begin(), lines_.end(), &line) == lines_.end()) lines_.push_back(&line);
}

std::unique_ptr<TEventAtom> HandshakeTest::LoginScript(const std::string& nodes,
                                                       const std::vector<TLoginStep>& steps) {
    auto grid = std::make_unique<TEvParGrid>();
    grid->Typ = AtomLoginScript;
    grid->S = nodes;
    // The columns run in parallel: row i of all four together is step i.
    grid->Columns.resize(4);
    for (const TLoginStep& step : steps) {
        grid->Columns[0]->Add(step.ModemCommand);
        grid->Columns[1]->Add(step.Expect);
        grid->Columns[2]->Add(step.TimeoutSecs);
        grid->Columns[3]->Add(step.TimeoutCommand);
    }
    return grid;
}

void HandshakeTest::SetConsolePassword(const std::string& password) {
    UpdateMemVorIni([&password](TMemVorIni& ini) { ini.RemotePassword = password; });
}

std::string HandshakeTest::LogOf(TMailerThread& line) {
    bool truncated = false;
    return LineWindowLog(line, truncated);
}
