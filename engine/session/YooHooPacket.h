#pragma once
// The YooHoo (WaZOO) hello packet: 128 bytes of little-endian words and fixed-width texts, sent
// as one 0x1F byte, the packet and its CRC-16 high byte first.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/ftn/FidoAddress.h"

constexpr size_t YooHooPacketSize = 128;
// The packet and its CRC.
constexpr size_t YooHooFrameSize = YooHooPacketSize + 2;
constexpr uint8_t YooHooStart = 0x1F;
constexpr uint16_t YooHooSignal = 111;
constexpr uint16_t YooHooHelloVersion = 1;
constexpr uint16_t YooHooOurProductCode = 2047;

// Capability bits.
constexpr uint16_t YooHooCapZedZip = 0x0004;
constexpr uint16_t YooHooCapZedZap = 0x0008;
constexpr uint16_t YooHooCapHydra = 0x0020;
constexpr uint16_t YooHooCapDoesIanus = 0x8000;

using TYooHooBytes = std::array<uint8_t, YooHooPacketSize>;

// What a hello carries.
struct TYooHooHello {
    uint16_t Signal = 0;
    uint16_t HelloVersion = 0;
    uint16_t ProductCode = 0;
    uint16_t MajorVersion = 0;
    uint16_t MinorVersion = 0;
    std::string SystemName;
    std::string SysopName;
    TFidoAddress Address;
    std::string Password;
    uint16_t Capabilities = 0;
};

// Our packet and the remote's, kept for the session.
class TYooHooPacket {
public:
    // Our hello: the station name (at most 60 characters; a peer may fail on an empty one), the
    // sysop (at most 20), the first address of ours (when it does not parse only the first five
    // words are set), the password (at most 8) and the capabilities.
    static TYooHooBytes Build(const std::string& systemName, const std::string& sysop,
                              const std::string& ourAddresses, const std::string& password,
                              uint16_t capabilities);
    static TYooHooHello Parse(std::span<const uint8_t, YooHooPacketSize> packet);
    // 0x1F, the packet and its CRC-16, high byte first.
    static std::string Frame(const TYooHooBytes& packet);

    std::optional<TYooHooBytes> Ours;
    std::optional<TYooHooBytes> Remote;
};

// The CRC check of a received packet and its two CRC bytes.
[[nodiscard]] bool YooHooFrameCrcGood(std::span<const uint8_t, YooHooFrameSize> frame);
