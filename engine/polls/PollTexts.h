#pragma once
// The texts of polls that the logs and the polls view show.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/polls/PollTexts.h is private to the engine; include engine/Mailer.h"
#endif

#include <string>

#include "engine/polls/FidoPoll.h"

class TPollColl;

// The IP hosts, then the phone numbers in their display form, joined by "; "; withFlags adds
// "," and the flags of each way that has flags.
std::string NodeWaysText(const TAdvNode& node, bool withFlags);
// "TCP/IP Daemon" or the owner line's name; only for a poll that a line or the daemon serves.
std::string PollOwnerName(const TPollColl& polls, const TFidoPoll* poll);
// The host text of the poll's selected IP way, empty without one.
std::string PollIpHost(const TFidoPoll& poll);
