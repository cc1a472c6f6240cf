#pragma once
// The program shell's side of the line threads: the dispatcher's handlers of their messages and
// the lines' part of start-up and shutdown.

#include "core/base/Messages.h"

// True when the message was a line's (its object is then taken).
bool HandleLineMessage(TWinMsg& msg);
// Opens the dial-up lines the start-up record names.
void StartLines();
// Stops every line in the shutdown order; the dispatcher frees them as they end.
// Lets the dispatcher handle what is queued (the daemon's stop waits on it).
void ProcessLineMessages();
void StopLines();
