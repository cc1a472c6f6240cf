#pragma once
// What the active events tell one line or the daemon: the atoms of a type that the events
// linked to it carry while they are active. Every lookup first refills the processor's list of
// event ids when the configuration changed them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/coll/Collections.h"

class TEventAtom;

class TAbstractEventProcessor : public TObject {
public:
    TAbstractEventProcessor();

    // Copies of every matching atom, nil when none.
    std::unique_ptr<TColl> AtomList(int32_t type);
    // The first matching atom's string, else empty (false).
    bool AtomString(int32_t type, std::string& text);
    bool HasAtom(int32_t type);
    bool AtomBool(int32_t type, bool def);
    // Its string, else def.
    void AtomStringDef(int32_t type, const std::string& def, std::string& text);
    int32_t AtomInt(int32_t type, int32_t def);

    // The ids the processor looks at, in order (tests).
    std::vector<int32_t> EventIds();

protected:
    // Takes the ids anew while the event stamp differs from the one seen last.
    virtual void Refill() = 0;
    // Replaces the ids under the events lock.
    void SetEventIds(std::vector<int32_t> ids);
    bool StampChanged();

private:
    // Copies of the matches (only the first with firstOnly), under the events lock.
    std::vector<std::unique_ptr<TEventAtom>> FindAtoms(int32_t type, bool firstOnly);

    uint32_t stamp_;
    std::vector<int32_t> ids_;
};

// A line's processor: the events linked to the line of the configuration, or for id 0 (a
// TCP/IP line) the daemon's events. Used only on the line's own thread.
class TMailerThreadEventProcessor : public TAbstractEventProcessor {
public:
    explicit TMailerThreadEventProcessor(int32_t lineId) : lineId_(lineId) {}
    int32_t LineId() const { return lineId_; }

protected:
    void Refill() override;

private:
    const int32_t lineId_;
};

// The daemon's processor, shared by its threads.
class TDaemonEventProcessor : public TAbstractEventProcessor {
protected:
    void Refill() override;

private:
    std::mutex lock_;
};
