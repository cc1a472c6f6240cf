/*
 * Answers what the active events say to one line or to the daemon. A lookup goes through
 * FindAtoms, which first lets the subclass's Refill reload the event ids if EventStamp moved, then
 * walks those ids in order under the events lock and copies the matching atoms. The other lookups
 * turn these copies into a string, number, Boolean or list, so callers hold no reference into the
 * shared list.
 */
#include "engine/events/EventProcessor.h"

#include "config/records/CfgContainer.h"
#include "config/records/EventRecs.h"
#include "core/text/GlobalFail.h"
#include "engine/events/ActiveEvents.h"

namespace {

std::vector<int32_t> DaemonEventIds() {
    TCfgLock cfg;
    const TIpEvtIds* ids = Cfg().IpEvtIds.get();
    return ids ? ids->Ids : std::vector<int32_t>{};
}

std::string AtomText(const TEventAtom& atom) {
    if (auto* s = dynamic_cast<const TEvParString*>(&atom)) return s->S;
    if (auto* d = dynamic_cast<const TEvParDStr*>(&atom)) return d->S1;
    if (auto* g = dynamic_cast<const TEvParGrid*>(&atom)) return g->S;
    return {};
}

std::unique_ptr<TEventAtom> AtomCopy(const TEventAtom& atom) {
    std::unique_ptr<TAdvCpObject> copy = atom.Copy();
    return std::unique_ptr<TEventAtom>(static_cast<TEventAtom*>(copy.release()));
}

} // namespace

// The complement never equals the stamp it was taken from, so the first lookup finds a change and
// loads the ids; stamp 5 gives 0xFFFFFFFA.
TAbstractEventProcessor::TAbstractEventProcessor() : stamp_(~EventStamp.load()) {}

bool TAbstractEventProcessor::StampChanged() {
    const uint32_t now = EventStamp.load();
    if (now == stamp_) return false;
    // Noted before the ids are read: a change made during the read leaves a newer stamp, and the
    // loop in Refill goes round again.
    stamp_ = now;
    return true;
}

void TAbstractEventProcessor::SetEventIds(std::vector<int32_t> ids) {
    auto lock = ActiveEvents().Locked();
    ids_ = std::move(ids);
}

std::vector<int32_t> TAbstractEventProcessor::EventIds() {
    Refill();
    auto lock = ActiveEvents().Locked();
    return ids_;
}

std::vector<std::unique_ptr<TEventAtom>> TAbstractEventProcessor::FindAtoms(int32_t type, bool firstOnly) {
    Refill();
    std::vector<std::unique_ptr<TEventAtom>> found;
    TActiveEventList& events = ActiveEvents();
    auto lock = events.Locked();
    for (int32_t id : ids_) {
        const TOlEventContainer* event = events.Find(id);
        // An id may be missing from the active list or name an event that is not active now; both
        // are passed over.
        if (!event || !event->Active()) continue;
        for (int64_t i = 0; i < event->Atoms->Count(); ++i) {
            const auto* atom = event->Atoms->At<TEventAtom>(i);
            if (atom->Typ != type) continue;
            found.push_back(AtomCopy(*atom));
            if (firstOnly) return found;
        }
    }
    return found;
}

std::unique_ptr<TColl> TAbstractEventProcessor::AtomList(int32_t type) {
    std::vector<std::unique_ptr<TEventAtom>> found = FindAtoms(type, false);
    if (found.empty()) return nullptr;
    auto list = std::make_unique<TColl>();
    for (auto& atom : found) list->Add(std::move(atom));
    return list;
}

bool TAbstractEventProcessor::AtomString(int32_t type, std::string& text) {
    std::vector<std::unique_ptr<TEventAtom>> found = FindAtoms(type, true);
    text = found.empty() ? std::string() : AtomText(*found.front());
    return !found.empty();
}

bool TAbstractEventProcessor::HasAtom(int32_t type) {
    return !FindAtoms(type, true).empty();
}

bool TAbstractEventProcessor::AtomBool(int32_t type, bool def) {
    std::vector<std::unique_ptr<TEventAtom>> found = FindAtoms(type, true);
    if (found.empty()) return def;
    // A number atom holds its Boolean as 0 or 1; any other atom is true by being there.
    if (auto* n = dynamic_cast<const TEvParUV*>(found.front().get())) return n->V != 0;
    return true;
}

void TAbstractEventProcessor::AtomStringDef(int32_t type, const std::string& def, std::string& text) {
    if (!AtomString(type, text)) text = def;
}

int32_t TAbstractEventProcessor::AtomInt(int32_t type, int32_t def) {
    std::vector<std::unique_ptr<TEventAtom>> found = FindAtoms(type, true);
    if (found.empty()) return def;
    if (auto* n = dynamic_cast<const TEvParUV*>(found.front().get())) return n->V;
    // Unlike AtomBool, an atom that is no number counts here as absent.
    return def;
}

void TMailerThreadEventProcessor::Refill() {
    while (StampChanged()) {
        if (lineId_ == 0) {
            SetEventIds(DaemonEventIds());
            continue;
        }
        // The ids are copied out so that the configuration lock is gone before SetEventIds takes
        // the events lock; the two are not held together here.
        std::vector<int32_t> ids;
        {
            TCfgLock cfg;
            const auto* line = static_cast<const TLineRec*>(Cfg().Lines->GetById(lineId_));
            if (!line || line->Id != lineId_) GlobalFail("TMailerThreadEventProcessor.Refill");
            ids = line->EvtIds;
        }
        SetEventIds(std::move(ids));
    }
}

void TDaemonEventProcessor::Refill() {
    // Several threads may look up at once, and stamp_ is guarded by nothing else. A second thread
    // waits here until the ids are loaded.
    std::lock_guard guard(lock_);
    while (StampChanged()) SetEventIds(DaemonEventIds());
}
