#pragma once
// The remote's session flags: what the handshakes learnt of the remote's wishes and the file
// traffic obeys.

#include <cstdint>

constexpr uint16_t RemoteBinkPlus = 0x001;  // cannot delay files
constexpr uint16_t RemoteHoldFreqs = 0x002; // "HFR"
constexpr uint16_t RemoteNoFreqs = 0x004;   // "NRQ"
constexpr uint16_t RemotePickupAll = 0x008;
constexpr uint16_t RemotePickupPrimary = 0x010;
constexpr uint16_t RemoteNoPickup = 0x020;
constexpr uint16_t RemoteHoldAll = 0x040;
constexpr uint16_t RemoteHoldExceptMail = 0x080;
constexpr uint16_t RemoteHoldRequests = 0x100;
