/*
 * Chooses the directory by passing the entry's details to GetInboundDir.
 */
#include "config/InboundChoice.h"

#include "config/BadWazoo.h"

TInboundChoice InboundForEntry(const TBWZRec& entry) {
    return GetInboundDir(entry.Addr, entry.Name, entry.Secure());
}
