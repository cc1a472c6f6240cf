#pragma once
// The names of the protocol ids and the texts of a protocol's result.

#include <cstdint>
#include <string_view>

enum class TProtocolId : uint8_t {
    Ascii = 0,
    BinkP = 1,
    BPlus = 2,
    FTS0001 = 3,
    Hydra = 4,
    Janus = 5,
    Kermit = 6,
    Niagara = 7,
    Xmodem = 8,
    XmodemCRC = 9,
    Xmodem1K = 10,
    Xmodem1KG = 11,
    Ymodem = 12,
    YmodemG = 13,
    ZedZip = 14,
    ZedZap = 15,
    DirZap = 16,
    Error = 17,
};

// Ids beyond the table give the name of Error.
std::string_view ProtocolIdName(TProtocolId id);

enum class TProtocolResult : uint8_t {
    Ok = 0,
    FatalTimeout = 1,
    CarrierLost = 2,
    AbortedByRemote = 3,
    Aborted = 4,
    IncompatibleOptions = 5,
    FatalError = 6,
    // The remote refused the session for now (BinkP M_BSY): a try for later, not a failure.
    RemoteBusy = 7,
};

std::string_view ProtocolResultText(TProtocolResult result);
