#pragma once
// The outbound status codes: which file of a node a name stands for (its extension), the flavour
// it shows, the weight a node gets from the files it has, and the texts of the outbound view.

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t OutNone = 0;
constexpr int32_t OutBusy = 1;
constexpr int32_t OutCrashPkt = 2;
constexpr int32_t OutDirectPkt = 3;
constexpr int32_t OutNormalPkt = 4;
constexpr int32_t OutHoldPkt = 5;
constexpr int32_t OutCrashFlo = 6;
constexpr int32_t OutDirectFlo = 7;
constexpr int32_t OutNormalFlo = 8;
constexpr int32_t OutHoldFlo = 9;
constexpr int32_t OutRequestFlo = 10;
constexpr int32_t OutRequest = 11;
constexpr int32_t OutOther = 12;
constexpr int32_t OutPause = 13;
constexpr int32_t OutCodeCount = 14;

// Status bit 0 of a node: a file that a flow list names could not be examined.
constexpr int32_t OutNodeError = 0;

// ".BSY" ... ".UDL"; empty for 0 and 12 and out of range.
std::string_view OutExtension(int32_t code);
// The code whose extension is ext (with its dot, any case), among codes 1-12; 12 when none is.
int32_t OutCodeOfExtension(std::string_view ext);

constexpr bool IsPacketCode(int32_t code) {
    return code >= OutCrashPkt && code <= OutHoldPkt;
}
constexpr bool IsFlowCode(int32_t code) {
    return code >= OutCrashFlo && code <= OutRequestFlo;
}
constexpr bool IsSingleFileCode(int32_t code) {
    return IsPacketCode(code) || code == OutRequest;
}

// "Crash", "Direct", "Normal", "Hold" for packets and flow lists of those flavours, "Pause" for
// 13, else empty.
std::string OutFileStatusText(int32_t code);
// Seven characters "EBCDNHP", blank where the status set lacks the file.
std::string OutNodeStatusText(uint16_t statusSet);

// After-send actions of an outbound file.
constexpr uint8_t OutActNone = 0;
constexpr uint8_t OutActKill = 1;
constexpr uint8_t OutActTrunc = 2;
constexpr uint8_t OutActBoxKill = 3;
constexpr uint8_t OutActBoxMove = 4;
// "O/Kill", "O/Trunc", "F/Kill", "F/Move"; empty for none and out of range.
std::string OutActionText(uint8_t action);

// A node's sort weight from its status set: errors first, then busy, crash, direct, requests,
// normal and hold, packets before flow lists.
uint32_t OutNodeWeight(uint16_t statusSet);

// The age of a file of the given time at now: empty for 0, "?" in the future, "hh:mm" below two
// days, else "N days".
std::string OutAgeText(uint32_t time, uint32_t now);
