/*
 * Translates file extensions to status codes and back, and turns codes, status sets and ages into
 * short texts and a sort weight. The scan gets a file's code from its extension and sets the bit
 * of that number in the node's 16-bit status set. OutNodeStatusText and OutNodeWeight then read
 * that set. Nothing here keeps state, so the order of calls doesn't matter.
 */
#include "engine/outbound/OutStatus.h"

#include <array>

#include "core/text/Format.h"
#include "platform/DirectoryCalls.h"

namespace {

// Indexed by status code, so the order must follow the constants in the header. Codes 0 and 12
// have no extension.
constexpr std::array<std::string_view, OutCodeCount> Extensions = {
    "", ".BSY", ".CUT", ".DUT", ".OUT", ".HUT", ".CLO", ".DLO", ".FLO", ".HLO", ".HRQ", ".REQ", "", ".UDL"};

} // namespace

std::string_view OutExtension(int32_t code) {
    if (code < 0 || code >= OutCodeCount) return {};
    return Extensions[static_cast<size_t>(code)];
}

// Tries codes 1 to 11 only, so the empty entries are never compared and a file without an
// extension gives 12.
int32_t OutCodeOfExtension(std::string_view ext) {
    // The pause marker is not among them: the scan lists it with the files it does not know.
    for (int32_t code = OutBusy; code < OutOther; ++code)
        if (plat::SameNameNoCase(ext, Extensions[static_cast<size_t>(code)])) return code;
    return OutOther;
}

std::string OutFileStatusText(int32_t code) {
    switch (code) {
    case OutCrashPkt:
    case OutCrashFlo:
        return "Crash";
    case OutDirectPkt:
    case OutDirectFlo:
        return "Direct";
    case OutNormalPkt:
    case OutNormalFlo:
        return "Normal";
    case OutHoldPkt:
    case OutHoldFlo:
        return "Hold";
    case OutPause:
        return "Pause";
    default:
        return {};
    }
}

std::string OutNodeStatusText(uint16_t statusSet) {
    auto has = [statusSet](int bit) { return (statusSet >> bit) & 1; };
    // Each letter has a fixed column. A set of 66 (bits 1 and 6) gives " BC    ". Requests have no
    // column.
    std::string text(7, ' ');
    if (has(OutNodeError)) text[0] = 'E';
    if (has(OutBusy)) text[1] = 'B';
    if (has(OutCrashPkt) || has(OutCrashFlo)) text[2] = 'C';
    if (has(OutDirectPkt) || has(OutDirectFlo)) text[3] = 'D';
    if (has(OutNormalPkt) || has(OutNormalFlo)) text[4] = 'N';
    if (has(OutHoldPkt) || has(OutHoldFlo)) text[5] = 'H';
    if (has(OutPause)) text[6] = 'P';
    return text;
}

std::string OutActionText(uint8_t action) {
    switch (action) {
    case OutActKill:
        return "O/Kill";
    case OutActTrunc:
        return "O/Trunc";
    case OutActBoxKill:
        return "F/Kill";
    case OutActBoxMove:
        return "F/Move";
    default:
        return {};
    }
}

// Each weight exceeds the sum of all smaller ones: a crash packet's 16384 beats the 16352 of
// everything below it. Sorting by the sum therefore ranks nodes by their most urgent file first.
uint32_t OutNodeWeight(uint16_t statusSet) {
    struct TBitWeight {
        int Bit;
        uint32_t Weight;
    };
    static constexpr std::array<TBitWeight, 12> Weights = {{{OutNodeError, 65536},
                                                            {OutBusy, 32768},
                                                            {OutCrashPkt, 16384},
                                                            {OutCrashFlo, 8192},
                                                            {OutDirectPkt, 4096},
                                                            {OutDirectFlo, 2048},
                                                            {OutRequest, 1024},
                                                            {OutNormalPkt, 512},
                                                            {OutNormalFlo, 256},
                                                            {OutRequestFlo, 128},
                                                            {OutHoldPkt, 64},
                                                            {OutHoldFlo, 32}}};
    uint32_t weight = 0;
    for (const TBitWeight& w : Weights)
        if ((statusSet >> w.Bit) & 1) weight += w.Weight;
    return weight;
}

std::string OutAgeText(uint32_t time, uint32_t now) {
    if (time == 0) return {};
    if (time > now) return "?";
    uint32_t age = now - time;
    // The limit includes exactly two days: 172800 seconds show as "48:00", 172801 as "2 days".
    if (age < 172801) return Format("%2.2d:%2.2d", age / 3600, age / 60 % 60);
    return Format("%d days", age / 86400);
}
