#pragma once
// What the main window reads besides the line snapshot: the running lines in their order, the
// rows of the polls list and the poll commands of its menus. Every copy is taken under its
// owner's lock and handed out as plain values; the window keeps no engine object but the line
// pointers, which the dispatcher alone frees.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"

class TMailerThread;

struct TLineEntry {
    TMailerThread* Line = nullptr;
    std::string Name;
    bool Dialup = false;
    int32_t LineId = 0;
};
// Dial-up lines first, then the TCP/IP lines by number.
[[nodiscard]] std::vector<TLineEntry> ListedLines();
// The pointer is only compared.
[[nodiscard]] bool LineListed(const TMailerThread* line);

struct TConfiguredLine {
    int32_t Id = 0;
    std::string Name;
};
[[nodiscard]] std::vector<TConfiguredLine> ConfiguredDialupLines();

// One row of the polls view: address, ways, owner, state, busy, no-connect and fail counters,
// kind.
struct TPollRow {
    TFidoAddress Address;
    std::array<std::string, 8> Texts;
};
// Newest first; empty without the polls list.
[[nodiscard]] std::vector<TPollRow> PollRows();
[[nodiscard]] int PollCount();

// The poll commands of the window; every text goes to polls.log.
// Pauses the node of a poll, or unpauses it; false when no poll has that address.
bool TogglePollPause(const TFidoAddress& addr);
void ResetPollOf(const TFidoAddress& addr);
// Deletes the first poll of the address; the owner's name, and the poll kept, when a line or the
// daemon serves it (empty otherwise).
[[nodiscard]] std::string DeletePollOf(const TFidoAddress& addr);
// Every poll but those a line or the daemon serves.
void DeleteAllPolls();
// A manual poll for the node; confirm is asked (with the question) for a Pvt, Hold or Down node.
// The text of the failure, empty when the poll was made or the question was answered No.
[[nodiscard]] std::string CreatePollFor(const TFidoAddress& addr,
                                        const std::function<bool(const std::string&)>& confirm);
// The lines of the poll information window; empty when no poll has that address.
[[nodiscard]] std::vector<std::string> PollInformation(const TFidoAddress& addr);

// The empty flow list of the address for the extension index (6 .CLO, 7 .DLO, 8 .FLO, 9 .HLO),
// with its directories; an existing one is kept. The system's error text, empty on success.
[[nodiscard]] std::string CreateFlagFile(const TFidoAddress& addr, int32_t code);
