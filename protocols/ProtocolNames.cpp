/*
 * Maps protocol ids and results to fixed texts by using the enum value as an array index, with a
 * fallback for values past the end.
 */
#include "protocols/ProtocolNames.h"

#include <array>

namespace {

// In the order of TProtocolId. Error must stay last, because ProtocolIdName falls back to the last
// entry.
constexpr std::array<std::string_view, 18> Names = {
    "Ascii",
    "BinkP",
    "B+",
    "FTS-0001",
    "Hydra",
    "Janus",
    "Kermit",
    "Niagara",
    "Xmodem",
    "XmodemCRC",
    "Xmodem1K",
    "Xmodem1KG",
    "Ymodem",
    "YmodemG",
    "ZedZip (Zmodem/1K)",
    "ZedZap (Zmodem/8K)",
    "DirZap (Zmodem/8K/Direct)",
    "*** error ***",
};

constexpr std::array<std::string_view, 8> ResultTexts = {
    "OkiDoki",
    "Fatal time out",
    "Aborting due to carrier loss",
    "Transfer aborted by remote",
    "Transfer aborted",
    "Incompatible protocol options on this link",
    "Disconnect reason is fatal error",
    "Remote is busy",
};

} // namespace

std::string_view ProtocolIdName(TProtocolId id) {
    auto i = static_cast<size_t>(id);
    return i < Names.size() ? Names[i] : Names.back();
}

std::string_view ProtocolResultText(TProtocolResult result) {
    auto i = static_cast<size_t>(result);
    // The fallback is the FatalError text and not the last entry, which belongs to RemoteBusy.
    return ResultTexts[i < ResultTexts.size() ? i : static_cast<size_t>(TProtocolResult::FatalError)];
}
