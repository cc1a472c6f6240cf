#pragma once
// The line's view of its active event atoms: the line thread's questions answered by the
// line's event processor.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/events/LineAtoms.h is private to the engine; include engine/Mailer.h"
#endif

#include <memory>

#include "engine/events/EventProcessor.h"
#include "engine/line/LineServices.h"

class TLineAtoms : public TLineEventProcessor {
public:
    explicit TLineAtoms(int32_t lineId) : events_(lineId) {}

    std::optional<int32_t> IntegerAtom(int32_t type) override;
    std::optional<std::string> StringAtom(int32_t type) override;
    std::optional<bool> BoolAtom(int32_t type) override;
    std::vector<std::pair<std::string, std::string>> TextPairAtoms(int32_t type) override;
    std::unique_ptr<TColl> AtomList(int32_t type) override;

private:
    TMailerThreadEventProcessor events_;
};

// The processor a line makes for itself from its configuration id (0: a TCP/IP line).
std::unique_ptr<TLineEventProcessor> CreateLineAtoms(int32_t lineId);
