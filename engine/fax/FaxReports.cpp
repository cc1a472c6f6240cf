/*
 * Turns the numeric codes of a fax call into log texts. Codes that run on from 0 index an array
 * through FromTable, while the hang-up codes, which have gaps, are looked up in a map. A code
 * without a text is shown as its tag and number, so an unexpected value from a modem still reaches
 * the log. DcsReportLines puts these pieces together into one labelled line for each session
 * parameter.
 */
#include "engine/fax/FaxReports.h"

#include <array>
#include <map>

#include "core/text/Format.h"

namespace {

// The map is built on the first call and shared by later ones, so the pointers and the reference
// handed out stay valid between calls.
const std::map<int32_t, const char*>& HangupTexts() {
    static const std::map<int32_t, const char*> texts = {
        {0, "Normal and proper end of connection"},
        {1, "Ring Detect without successful handshake"},
        {2, "Call aborted, from +FK or AN"},
        {3, "No Loop Current"},
        {10, "Unspecified Phase A error"},
        {11, "No Answer (T.30 T1 timeout)"},
        {20, "Unspecified Transmit Phase B error"},
        {21, "Remote cannot receive or send"},
        {22, "COMREC error in transmit Phase B"},
        {23, "COMREC invalid command received"},
        {24, "RSPEC error"},
        {25, "DCS sent three times without response"},
        {26, "DIS/DTC received 3 times; DCS not recognized"},
        {27, "Failure to train at 2400 bps or +FMINSP value"},
        {28, "RSPREC invalid response received"},
        {40, "Unspecified Transmit Phase C error"},
        {43, "DTE to DCE data underflow"},
        {50, "Unspecified Transmit Phase D error"},
        {51, "RSPREC error"},
        {52, "No response to MPS repeated 3 times"},
        {53, "Invalid response to MPS"},
        {54, "No response to EOP repeated 3 times"},
        {55, "Invalid response to EOP"},
        {56, "No response to EOM repeated 3 times"},
        {57, "Invalid response to EOM"},
        {58, "Unable to continue after PIN or PIP"},
        {70, "Unspecified Receive Phase B error"},
        {71, "RSPREC error"},
        {72, "COMREC error"},
        {73, "T.30 T2 timeout, expected page not received"},
        {74, "T.30 T1 timeout after EOM received"},
        {90, "Unspecified Receive Phase C error"},
        {91, "Missing EOL after 5 seconds"},
        {92, "Unused code"},
        {93, "DCE to DTE buffer overflow"},
        {94, "Bad CRC or frame (ECM or BFT modes)"},
        {100, "Unspecified Receive Phase D errors"},
        {101, "RSPREC invalid response received"},
        {102, "COMREC invalid response received"},
        {103, "Unable to continue after PIN or PIP"},
    };
    return texts;
}

// The text of code in a table of consecutive codes from 0; else fallback with the code.
template <size_t N>
std::string FromTable(const std::array<const char*, N>& table, int32_t code, const char* fallback) {
    // The sign is tested before the cast, as -1, the mark of a value not given, would otherwise
    // become a huge index. A null entry marks a code without a text inside the table's range.
    if (code >= 0 && static_cast<size_t>(code) < N && table[static_cast<size_t>(code)])
        return table[static_cast<size_t>(code)];
    // The fallback is itself the format string, so it must take exactly one integer: "PTS(%d)"
    // with code 9 gives "PTS(9)".
    return Format(fallback, code);
}

// The null entry makes code 2 come out as "VR(2)", just as a code beyond the table would.
constexpr std::array<const char*, 3> Resolutions{"Normal, 98 LPI", "Fine, 196 LPI", nullptr};
constexpr std::array<const char*, 5> Widths{"1728 pixels in 215 mm", "2048 pixels in 255 mm",
                                            "2432 pixels in 303 mm", "1216 pixels in 151 mm",
                                            "864 pixels in 107 mm"};
constexpr std::array<const char*, 3> Lengths{"A4, 297 mm", "B4, 364 mm", "unlimited"};
constexpr std::array<const char*, 3> Compressions{"1-D modified Huffman", "2-D modified Read",
                                                  "2-D uncompressed mode"};
constexpr std::array<const char*, 3> Corrections{"Off", "ECM 64 bytes/frame", "ECM 128 bytes/frame"};
constexpr std::array<const char*, 2> BinaryTransfers{"Off", "On"};
// The row is the vertical resolution code and the column the scan time code, as the same ST value
// means different times at the two resolutions. ST 2 is 10 ms in row 0 and 5 ms in row 1.
constexpr std::array<std::array<int, 8>, 2> ScanTimes{
    {{0, 5, 10, 10, 20, 20, 40, 40}, {0, 5, 5, 10, 10, 20, 20, 40}}};

std::string ScanTimeText(int32_t vr, int32_t st) {
    // Both indexes are checked here, since the lookup itself does no range check. Without a known
    // resolution there is no row to choose, so ST 2 with VR -1 is shown as "ST(2)".
    if ((vr == 0 || vr == 1) && st >= 0 && st < 8)
        return Format("%d ms", ScanTimes[static_cast<size_t>(vr)][static_cast<size_t>(st)]);
    return Format("ST(%d)", st);
}

} // namespace

std::string FaxHangupText(int32_t code) {
    auto it = HangupTexts().find(code);
    // A code in one of the gaps, such as 12, gives "HNG(12)".
    return it != HangupTexts().end() ? it->second : Format("HNG(%d)", code);
}

std::string FaxPtsText(int32_t code) {
    static constexpr std::array<const char*, 6> texts{
        "Partial page errors",           "Page Good",
        "Page bad, retrain requested",   "Page good, retrain requested",
        "Page bad, interrupt requested", "Page good, interrupt requested"};
    return FromTable(texts, code, "PTS(%d)");
}

std::string FaxEtText(int32_t code) {
    // An entry's position is its code. The null keeps the place of code 3, which prints as
    // "ET(3)"; without it the three interrupt texts would move down to codes 3 to 5.
    static constexpr std::array<const char*, 7> texts{
        "More pages follow; same document",
        "End of document; another document follows",
        "No more pages or documents",
        nullptr,
        "Procedure interrupt: another page follows",
        "Procedure interrupt: end of document, another document follows",
        "Procedure interrupt: end of document"};
    return FromTable(texts, code, "ET(%d)");
}

// Gives five lines at least and eight at most, in a fixed order. The labels are padded to 15
// characters so that the colons line up, which a new label should keep to.
std::vector<std::string> DcsReportLines(const TDcsValues& dcs) {
    auto value = [&dcs](TDcsField field) { return DcsValue(dcs, field); };
    std::vector<std::string> lines;
    lines.push_back("  V. resolution : " + FromTable(Resolutions, value(TDcsField::VR), "VR(%d)"));
    lines.push_back("       Bit rate : " + Format("%d BPS", value(TDcsField::BR) * 2400));
    lines.push_back("     Page width : " + FromTable(Widths, value(TDcsField::WD), "WD(%d)"));
    lines.push_back("    Page length : " + FromTable(Lengths, value(TDcsField::LN), "LN(%d)"));
    // Only a value not given drops the line. A given one without a text is still reported, so DF 3
    // shows as "DF(3)".
    if (value(TDcsField::DF) >= 0)
        lines.push_back("    Compression : " + FromTable(Compressions, value(TDcsField::DF), "DF(%d)"));
    if (value(TDcsField::EC) >= 0)
        lines.push_back("     Correction : " + FromTable(Corrections, value(TDcsField::EC), "EC(%d)"));
    if (value(TDcsField::BF) >= 0)
        lines.push_back("Binary transfer : " + FromTable(BinaryTransfers, value(TDcsField::BF), "BF(%d)"));
    // The resolution code goes along because it selects the row of scan times.
    lines.push_back("      Scan time : " + ScanTimeText(value(TDcsField::VR), value(TDcsField::ST)));
    return lines;
}
