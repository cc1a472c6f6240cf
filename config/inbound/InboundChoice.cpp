/*
 * Feeds the entry's fields to GetInboundDir, leaving the log at its default.
 */
#include "config/inbound/InboundChoice.h"

#include "config/inbound/BadWazoo.h"

TInboundChoice InboundForEntry(const TBWZRec& entry) {
    return GetInboundDir(entry.Addr, entry.Name, entry.Secure());
}
