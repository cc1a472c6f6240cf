#pragma once
// The inbound directory that a finished partial receive goes to.

#include "config/inbound/InboundDir.h"

class TBWZRec;

using TInboundChoice = TInboundTarget;

// The directory for the entry's sender, name and security, by the inbound rules.
TInboundChoice InboundForEntry(const TBWZRec& entry);
