#pragma once
// The states of the BinkP machines and their names, as GetStateText and the unrecognised-packet
// text show them.

#include <cstdint>
#include <string>
#include <string_view>

#include "protocols/binkp/BinkpFrameReader.h"

// What ReadFrame gives besides a command number.
constexpr int32_t BinkpFrameNone = -2;
constexpr int32_t BinkpFrameData = -1;
constexpr int32_t BinkpFrameCarrierLost = -3;
constexpr int32_t BinkpFrameAborted = -4;
constexpr int32_t BinkpFrameTimedOut = -5;

enum class TBinkpSessionState : uint8_t {
    None = 0,
    Init = 1,
    StartWaitFirstMsg = 2,
    WaitFirstMsg = 3,
    StartWaitPwd = 4,
    WaitPwd = 5,
    GetInKey = 6,
    StartWaitOK = 7,
    WaitOK = 8,
    WaitDoneOK = 9,
    SendPwd = 10,
    SendOKPwd = 11,
    SendBadPwd = 12,
    AllAKAsBusy = 13,
    StartTransfer = 14,
    Transfer = 15,
    Unrec = 16,
    GotErr = 17,
    FinishFail = 18,
    StartDrain = 19,
    Drain = 20,
    FinishOK = 21,
    PreDone = 22,
    Done = 23,
};

enum class TBinkpTxState : uint8_t {
    Init = 0,
    GetNextFile = 1,
    StartFile = 2,
    GotM_GET = 3,
    ReadNextBlock = 4,
    ReadBlock = 5,
    Transmit = 6,
    Wait_M_GOT = 7,
    SendEOB = 8,
    CheckSendEOB = 9,
    Done = 10,
};

enum class TBinkpRxState : uint8_t {
    Init = 0,
    StartWaitFile = 1,
    WaitFile = 2,
    StartFile = 3,
    StartReceData = 4,
    StartWaitFileSync = 5,
    WaitFileSync = 6,
    GotFileSync = 7,
    ReceDataAgain = 8,
    ReceData = 9,
    Got_M_EOB = 10,
    DoneAgain = 11,
    Done = 12,
};

[[nodiscard]] std::string_view BinkpStateName(TBinkpSessionState state);
[[nodiscard]] std::string_view BinkpStateName(TBinkpTxState state);
[[nodiscard]] std::string_view BinkpStateName(TBinkpRxState state);
[[nodiscard]] std::string_view BinkpStateName(TBinkpReaderState state);
// "M_NUL" .. "M_SKIP"; empty for any other number.
[[nodiscard]] std::string_view BinkpCommandName(int32_t command);
// A ReadFrame result as the state texts show it: "Data Block", the command name, or the value
// as 8 upper-case hex digits.
[[nodiscard]] std::string BinkpFrameName(int32_t frame);
