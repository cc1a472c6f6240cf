#pragma once
// The program shell's side of the line threads: the dispatcher's handlers of their messages and
// the lines' part of start-up and shutdown.

#include <cstdint>
#include <string>

#include "core/base/Messages.h"

class TMailerThread;

// The owner of a line command that nobody sees (start-up, flag files): nothing is told.
constexpr HWND NoOwnerWnd = -1;

// True when the message was a line's (its object is then taken).
bool HandleLineMessage(TWinMsg& msg);
// Opens the dial-up lines the start-up record names.
void StartLines();
// Stops every line in the shutdown order; the dispatcher frees them as they end.
// Lets the dispatcher handle what is queued (the daemon's stop waits on it).
void ProcessLineMessages();
void StopLines();

// Every window rebuilds its tabs, reselects its view and rebuilds its open-line menu.
void PostLinesChanged();
// The configured dial-up line of that name (exact case), 0 when there is none.
[[nodiscard]] int32_t DialupLineIdByName(const std::string& name);
// Opens the configured dial-up line with that id and starts its thread; a line already running
// is returned as it is. A window's command (owner not NoOwnerWnd) is told "Already active" or
// that the port could not be opened. The line, or nil when its port could not be opened.
TMailerThread* OpenDialupLine(int32_t lineId, HWND owner);
// Asks every running thread of that dial-up line to end as a flag file does; false when none ran.
bool CloseDialupLine(int32_t lineId);
