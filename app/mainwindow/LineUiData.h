#pragma once
// What the windows keep of each running line: its log list of at most 200 lines, its two
// terminal screens, its traffic histories and its on-line clock. Made when a window first shows
// the line and dropped when the line is freed.

#include <array>
#include <cstdint>
#include <memory>

#include "core/coll/StringColl.h"
#include "widgets/TermData.h"

class TMailerThread;

constexpr int LineLogLines = 200;
constexpr int HistorySize = 2001;

struct TLineUiData {
    TStringColl Log;
    std::unique_ptr<TTermData> Tx;
    std::unique_ptr<TTermData> Rx;
    // Bytes a second received and sent; the last place is the running value.
    std::array<int32_t, HistorySize> HistIn{};
    std::array<int32_t, HistorySize> HistOut{};
    // Session byte counts at the last shift, -1 before the first.
    int64_t LastIn = -1;
    int64_t LastOut = -1;
    bool Online = false;
    int64_t OnlineStart = 0;
    int64_t OnlineMs = 0;
};

// Made with terminals of the pane size on first use.
TLineUiData& LineUi(TMailerThread* line, int paneWidth, int paneHeight);
// Nil when no window asked for the line yet.
TLineUiData* FindLineUi(TMailerThread* line);
void DropLineUi(TMailerThread* line);
// Appends a text split at line ends, keeping the last max lines.
void AppendLogLines(TStringColl& log, const std::string& text, int max);
