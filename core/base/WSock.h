#pragma once
// The sockets are the system's BSD sockets, always present: there is no socket library to load,
// and the calls of the newer socket interface are always the ones in use.

constexpr bool Winsock2Loaded = true;
