#pragma once
// Every TCP/IP session holds a socket, its events, its files and flags; a daemon with some
// hundred sessions at once needs more descriptors than the soft limit a stock system starts a
// program with (1024). Descriptors are waited on by poll only, so any number will do.

#include "platform/UniqueFd.h"

namespace plat {

// Raises the soft limit of open descriptors to the hard one; true when the soft limit is the hard
// one afterwards.
bool RaiseDescriptorLimit();
// How many more descriptors the process may open under its soft limit.
int FreeDescriptors();
// The soft limit of open descriptors (LONG_MAX when there is none).
long DescriptorLimit();
// A descriptor held in reserve: closing it lets one more open succeed when none is left.
UniqueFd OpenSpareDescriptor();

} // namespace plat
