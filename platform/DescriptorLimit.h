#pragma once
// Every TCP/IP session holds a socket, its events, its files and flags; a daemon with some
// hundred sessions at once needs more descriptors than the soft limit a stock system starts a
// program with (1024). Descriptors are waited on by poll only, so any number will do.

namespace plat {

// Raises the soft limit of open descriptors to the hard one; true when the soft limit is the hard
// one afterwards.
bool RaiseDescriptorLimit();

} // namespace plat
