#pragma once
// How "Cronner" makes polls: the polls list implements this (it fetches the node with
// GetAdvNode and adds the poll with AddPoll; an address the nodelist does not know gets none).

#include <cstdint>

#include "core/ftn/FidoAddress.h"

// Poll kinds.
constexpr uint8_t PollKindOutb = 1;
constexpr uint8_t PollKindCron = 2;
constexpr uint8_t PollKindManual = 3;

class TPollAdder {
public:
    virtual ~TPollAdder() = default;
    // Called without any lock of ours held.
    virtual void AddPoll(const TFidoAddress& addr, uint8_t kind) = 0;
};
