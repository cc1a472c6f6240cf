#pragma once
// The figures of one side of a transfer in the session view: the size text, the CPS and the time
// left for the file and for the session.

#include <cstdint>
#include <string>

struct TTransferState {
    // Bytes done in the file, from its start.
    int64_t Position = 0;
    int64_t Size = 0;
    // Where this transfer of the file began (a resumed file).
    int64_t StartOffset = 0;
    // Unix seconds.
    int64_t StartTime = 0;
    int64_t Now = 0;
    // Of the session, without the current file; total 0: not known.
    int64_t SessionTotal = 0;
    int64_t SessionDone = 0;
    // [Main] CPS_MinSecs and CPS_MinBytes.
    int64_t MinSecs = 0;
    int64_t MinBytes = 0;
};

struct TTransferFigures {
    std::string SizeText;
    // CPS and time are shown only with a CPS above 0 over an elapsed time above 0.
    bool ShowCps = false;
    int64_t Cps = 0;
    std::string CpsText;
    std::string TimeText;
};

// sessionKnownOnly: the receive side says "NA" for a session total it does not know.
[[nodiscard]] TTransferFigures TransferFigures(const TTransferState& state, bool sessionKnownOnly);
// "hh:mm:ss" of a number of seconds.
[[nodiscard]] std::string HmsText(int64_t seconds);
