/*
 * Plays the modem for dial-up lines under test. The line's Waiter is replaced by one that takes
 * what the line wrote to its memory port, cuts it into commands at each CR, records them in
 * commands_ and feeds the reply function's answer back. SetUp connects the test's atoms and polls
 * to the line services; after that a test calls AddModem and passes the id to MakeModemLine.
 * Commands are only seen when the line waits, so a test must let it wait before looking at
 * commands_.
 */
#include "tests/engine/ModemFixture.h"

#include "config/records/DialupRecs.h"

namespace {

// Set for the length of one test. The processors keep no atoms of their own but look here at each
// call, so a test may change atoms_ after its line exists.
TTestAtoms* activeAtoms = nullptr;

// Atoms that the test did not set come back as nullopt, or as an empty list for the text pairs.
class TTestEventProcessor : public TLineEventProcessor {
public:
    std::optional<int32_t> IntegerAtom(int32_t atom) override { return Find(activeAtoms->Ints, atom); }
    std::optional<std::string> StringAtom(int32_t atom) override { return Find(activeAtoms->Strings, atom); }
    std::optional<bool> BoolAtom(int32_t atom) override { return Find(activeAtoms->Bools, atom); }
    std::vector<std::pair<std::string, std::string>> TextPairAtoms(int32_t atom) override {
        return Find(activeAtoms->Pairs, atom).value_or(std::vector<std::pair<std::string, std::string>>{});
    }

private:
    template <typename Map>
    static std::optional<typename Map::mapped_type> Find(const Map& map, int32_t atom) {
        auto it = map.find(atom);
        if (it == map.end()) return std::nullopt;
        return it->second;
    }
};

} // namespace

std::string AlwaysOk(const std::string&) {
    return "\r\nOK\r\n";
}

void ModemLineTest::SetUp() {
    // The base set-up goes first, so that nothing it does can replace the services set below.
    LineTest::SetUp();
    activeAtoms = &atoms_;
    LineServices().CreateEventProcessor = [](int32_t) -> std::unique_ptr<TLineEventProcessor> {
        return std::make_unique<TTestEventProcessor>();
    };
    LineServices().Polls = &polls_;
    LineServices().Modem = &ModemControl();
    TCfgLock lock;
    Cfg().Modems = std::make_unique<TModemColl>();
}

void ModemLineTest::TearDown() {
    // The atoms stay reachable until the base has finished, for processors that are still asked
    // while lines end.
    LineTest::TearDown();
    activeAtoms = nullptr;
}

int32_t ModemLineTest::AddModem(const std::vector<std::string>& commands,
                                const std::vector<std::string>& responses) {
    TCfgLock lock;
    auto rec = std::make_unique<TModemRec>();
    rec->SetDefault();
    // SetDefault fills the lists; without emptying them the test's commands would land behind the
    // defaults, and a command is known by its index.
    rec->Commands->FreeAll();
    for (const std::string& c : commands) rec->Commands->Add(c);
    if (!responses.empty()) {
        rec->Responses->FreeAll();
        for (const std::string& r : responses) rec->Responses->Add(r);
    }
    rec->Id = Cfg().Modems->NewId();
    // The id is read before the record is moved into the collection, because rec is null
    // afterwards.
    int32_t id = rec->Id;
    (void)Cfg().Modems->Insert(std::move(rec));
    return id;
}

TMailerThread* ModemLineTest::MakeModemLine(int32_t modemId,
                                            std::function<std::string(const std::string&)> reply) {
    std::string log = Format("l%d.log", static_cast<int>(logs_.size()));
    int32_t lineId = AddLine("L", log);
    {
        TCfgLock lock;
        // The record must name the modem before MakeDialup builds the line from it.
        static_cast<TLineRec*>(Cfg().Lines->GetById(lineId))->Refs.ModemId = modemId;
    }
    TMailerThread* line = MakeDialup(lineId, &Port);
    logs_[line] = log;
    auto wait = line->Waiter;
    // pending lives in the lambda from one wait to the next, so a command written in two parts is
    // still put together: "ATZ\rAT" gives "ATZ" and keeps "AT" for later.
    line->Waiter = [this, line, wait, reply, pending = std::string()](std::span<const TWaitHandle> handles,
                                                                      int32_t timeoutMs) mutable -> uint32_t {
        // The port that the line has now: it may have been closed and opened again.
        bool answered = false;
        if (auto* port = dynamic_cast<TMemoryPort*>(line->Port())) {
            pending += port->TakeOutput();
            for (size_t end; (end = pending.find('\r')) != std::string::npos;) {
                std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                commands_.push_back(command);
                std::string text = reply(command);
                port->Feed(text);
                // An empty reply is a silent modem: it does not count as an answer, and the wait
                // goes on to its time-out.
                answered = answered || !text.empty();
            }
        }
        // The modem's answer ends the wait as the port's input would: the line's wait has the
        // port's input second, after its wake event.
        if (answered) return WAIT_OBJECT_0 + (handles.size() > 1 ? 1 : 0);
        return wait(handles, timeoutMs);
    };
    return line;
}

std::string ModemLineTest::LogText(TMailerThread& line) {
    // Lines still held back by the log are written out first, or the file would lack the newest
    // ones.
    line.FlushLineLog();
    return TestFileText(Logs(logs_[&line]));
}
