#include "tests/e2e/LineEvents.h"

#include "config/records/DialupRecs.h"

std::unique_ptr<TEventContainer> NewEvent(const TCfgContainer& cfg, const std::string& name,
                                          const std::string& cron) {
    auto event = std::make_unique<TEventContainer>();
    event->Id = cfg.Events->NewId();
    event->FName = name;
    event->Cron = cron;
    return event;
}

std::unique_ptr<TEventAtom> NumberAtom(int32_t type, int32_t value) {
    auto atom = std::make_unique<TEvParUV>();
    atom->Typ = type;
    atom->V = value;
    return atom;
}

void AddToFirstLine(TCfgContainer& cfg, std::unique_ptr<TEventContainer> event) {
    // The id is taken first because the move below gives the event away.
    cfg.Lines->At<TLineRec>(0)->EvtIds.push_back(event->Id);
    (void)cfg.Events->Insert(std::move(event));
}
