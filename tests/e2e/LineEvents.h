#pragma once
// Events of the station's first line, as the scenarios that change what the line does by an
// event's atoms write them into the configuration.

#include <cstdint>
#include <memory>
#include <string>

#include "config/records/CfgContainer.h"
#include "config/records/EventRecs.h"

// Event atom types: the number of rings to answer at, a door, the seconds between two polls.
inline constexpr int32_t RingsAtom = 20;
inline constexpr int32_t DoorAtom = 43;
inline constexpr int32_t PollIntervalAtom = 65;

// An event with a new id of the configuration's events, not yet stored.
std::unique_ptr<TEventContainer> NewEvent(const TCfgContainer& cfg, const std::string& name,
                                          const std::string& cron);
// An atom of one number.
std::unique_ptr<TEventAtom> NumberAtom(int32_t type, int32_t value);
// Stores the event and links it to the first line.
void AddToFirstLine(TCfgContainer& cfg, std::unique_ptr<TEventContainer> event);
