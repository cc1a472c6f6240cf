#pragma once
// The inbound directory that a finished partial receive goes to.

#include <cstdint>
#include <string>

class TBWZRec;

// How the move treats a file of the same name there.
constexpr int32_t InboundKeepExisting = 1;
constexpr int32_t InboundReplaceExisting = 2;

struct TInboundChoice {
    std::string Dir;
    int32_t Mode = InboundKeepExisting;
};

// The directory for the entry's sender, name and security.
TInboundChoice InboundForEntry(const TBWZRec& entry);
