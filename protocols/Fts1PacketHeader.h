#pragma once
// Who sent a mail packet, read from the first 58 bytes of its header in the type 2, 2+ (FSC-0048)
// and 2.2 (FSC-0045) layouts.

#include <cstdint>
#include <string>

#include "core/ftn/xFido.h"

enum class TPacketLayout : uint8_t { Type2, Type2Plus, Type22 };

struct TPacketOrigin {
    TPacketLayout Layout = TPacketLayout::Type2;
    TFidoAddress Address{};
    uint32_t ProductCode = 0;
    std::string Password;
};

constexpr size_t PacketHeaderBytes = 58;

// header holds at least PacketHeaderBytes bytes. A zone of 0 becomes defaultZone.
[[nodiscard]] TPacketOrigin ReadPacketOrigin(const uint8_t* header, uint16_t defaultZone);
