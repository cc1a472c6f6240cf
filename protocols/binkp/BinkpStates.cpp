/*
 * Turns the states, command numbers and frame results of the BinkP machines into text for state
 * lines and error messages. Each lookup uses the enum's value as an index into a constant table,
 * so a table's order has to follow its enum.
 */
#include "protocols/binkp/BinkpStates.h"

#include <array>

#include "core/text/Format.h"

namespace {

// A value past the end of the table gives "?" instead of reading outside the array.
template <size_t N, typename E>
std::string_view NameOf(const std::array<std::string_view, N>& names, E state) {
    auto i = static_cast<size_t>(state);
    return i < N ? names[i] : std::string_view("?");
}

// The place in the list is the enum value: Transfer is 15 and stands sixteenth. Leaving a name out
// would still compile, but would shift the later names and leave an empty one at the end.
constexpr std::array<std::string_view, 24> SessionNames = {
    "None",         "Init",        "StartWaitFirstMsg", "WaitFirstMsg",
    "StartWaitPwd", "WaitPwd",     "GetInKey",          "StartWaitOK",
    "WaitOK",       "WaitDoneOK",  "SendPwd",           "SendOKPwd",
    "SendBadPwd",   "AllAKAsBusy", "StartTransfer",     "Transfer",
    "Unrec",        "GotErr",      "FinishFail",        "StartDrain",
    "Drain",        "FinishOK",    "PreDone",           "Done"};

constexpr std::array<std::string_view, 11> TxNames = {
    "Init",     "GetNextFile", "StartFile", "GotM_GET",     "ReadNextBlock", "ReadBlock",
    "Transmit", "Wait_M_GOT",  "SendEOB",   "CheckSendEOB", "Done"};

// The names with a leading underscore belong to ReceDataAgain (8) and DoneAgain (11).
constexpr std::array<std::string_view, 13> RxNames = {
    "Init",         "StartWaitFile", "WaitFile",  "StartFile", "StartReceData", "StartWaitFileSync",
    "WaitFileSync", "GotFileSync",   "_ReceData", "ReceData",  "Got_M_EOB",     "_Done",
    "Done"};

constexpr std::array<std::string_view, 4> ReaderNames = {"None", "HdrHi", "HdrLo", "Data"};

constexpr std::array<std::string_view, 11> CommandNames = {
    "M_NUL", "M_ADR", "M_PWD", "M_FILE", "M_OK", "M_EOB", "M_GOT", "M_ERR", "M_BSY", "M_GET", "M_SKIP"};

} // namespace

std::string_view BinkpStateName(TBinkpSessionState state) {
    return NameOf(SessionNames, state);
}
std::string_view BinkpStateName(TBinkpTxState state) {
    return NameOf(TxNames, state);
}
std::string_view BinkpStateName(TBinkpRxState state) {
    return NameOf(RxNames, state);
}
std::string_view BinkpStateName(TBinkpReaderState state) {
    return NameOf(ReaderNames, state);
}

std::string_view BinkpCommandName(int32_t command) {
    if (command < 0 || command >= static_cast<int32_t>(CommandNames.size())) return {};
    return CommandNames[static_cast<size_t>(command)];
}

std::string BinkpFrameName(int32_t frame) {
    if (frame == BinkpFrameData) return "Data Block";
    std::string_view name = BinkpCommandName(frame);
    if (!name.empty()) return std::string(name);
    // Other results, negative ones included, show as their bit pattern: BinkpFrameNone, -2, gives
    // FFFFFFFE.
    return Format("%.8X", static_cast<uint32_t>(frame));
}
