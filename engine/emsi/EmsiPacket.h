#pragma once
// The EMSI_DAT packet: the one this side builds from the session's data and the remote's as
// the parser reads it. Pure text work, without the line, so that every packet shape can be
// tried on its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn/EmsiCodes.h"

// What our packet carries.
struct TEmsiOutData {
    std::string Addresses;
    std::string Password;
    TEmsiCodeSet Codes = 0;
    // After a password failure the packet carries the reserved word and no add-ons.
    bool PasswordFailed = false;
    bool Answering = false;
    // Station name, location, sysop, phone, flags.
    std::string Station, Location, Sysop, Phone, Flags;
    uint32_t ConnectSpeed = 0;
    // Unix seconds of the local clock.
    uint32_t LocalTime = 0;
    // Mail and file bytes held for the remote (TRAF and MOH#, answering only).
    uint64_t MailBytes = 0;
    uint64_t FileBytes = 0;
    std::string DateTime;
    std::string Version;
};

// The characters from blank to "Z", from "^" to "z", "|" and "~" stay; every other byte is a
// backslash and two lower-case hex digits.
std::string EscapeEmsiString(std::string_view text);

// "{" + escaped text + "}" for every field, the add-ons as name and value fields.
std::string BuildEmsiFields(const TEmsiOutData& data);
// "EMSI_DAT" + the length in 4 upper-case hex digits + the fields: the text the CRC covers.
std::string EmsiDatBody(std::string_view fields);
// The CRC-16 of the body in 4 upper-case hex digits.
std::string EmsiDatCrc(std::string_view body);

// The remote's packet as read.
struct TEmsiRemoteData {
    std::string Addresses;
    std::string Password;
    std::string LinkCodesText;
    TEmsiLinkCodeSet LinkCodes = 0;
    std::string CodesText;
    TEmsiCodeSet Codes = 0;
    std::string MailerName, ProductCode, Version, Serial;
    // Station name, location, sysop, phone, speed, flags as far as IDENT gave them.
    std::array<std::string, 6> Ident;
    bool HasIdent = false;
    std::vector<std::string> AddonLines;
    // Unix seconds of the remote's local clock (TRX#); 64 bits, as the field allows.
    std::optional<uint64_t> RemoteTime;
    uint64_t TrafficForUs = 0;
    std::string TrafficLine;
    // "Bink/+" mailer.
    bool BinkPlus = false;
};

// The data that TakeEmsiPacketData left (the fields); false for a packet that does not parse.
[[nodiscard]] bool ParseEmsiFields(std::string_view data, TEmsiRemoteData& out);

// The remote's session flags (Bink/+, hold, pickup and request bits) from the codes it sent.
uint16_t EmsiRemoteSessionFlags(TEmsiCodeSet codes, TEmsiLinkCodeSet linkCodes, bool calling, bool binkPlus);
// 1 Hydra ... 7 YModem by the first code of the common set in the order of preference; 8 none.
uint8_t EmsiChooseProtocol(TEmsiCodeSet offered, TEmsiCodeSet remote);
// The code of a chosen protocol; NCP for none.
TEmsiCode EmsiProtocolCode(uint8_t chosen);

// The packet data for r-emsi.log with the password field (the third) shown as "***" and
// control characters escaped.
std::string EmsiLogText(std::string_view fields);
