#pragma once
// The one format of every log line of the program: a kind marker, the local time and the text,
// some kinds with the source name or a short tag before the text. Every logger (lines, cron,
// the daemon, the poll manager) formats its lines here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Log levels in use: 0 errors, 3 warnings, 4 ordinary events, 5 the CONNECT line, 8 and 9
// remote details, 15 protocol detail, 16 to 18 protocol texts.
struct TLogKind {
    char Marker;
    // Put before the text with a blank; empty for most kinds.
    std::string_view Tag;
    // The kinds of the poll manager and the daemon show the source name in brackets instead.
    bool NameInBrackets;
};

TLogKind LogKindOf(int level);

// marker + " " + "dd-mmm-yyyy hh:nn:ss" + " " + prefix (+ " " when there is one) + text, at the
// local time `now` (Unix seconds in local time). Name and text are made printable first.
std::string FormatLogLineAt(int level, std::string_view text, std::string_view name, uint32_t now);
// The same at the present local time; the line also goes to the line tap (the ODBC log).
std::string FormatLogLine(int level, std::string_view text, std::string_view name);

// Receives every line FormatLogLine makes: the source name, the marker, the local time and the
// text (name and text printable). Empty: none. Set at start-up, before any logger runs, and cleared at
// shutdown.
using TLogLineTap =
    std::function<void(std::string_view name, char marker, uint32_t time, std::string_view text)>;
void SetLogLineTap(TLogLineTap tap);
