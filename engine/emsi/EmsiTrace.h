#pragma once
// r-emsi.log: one line per EMSI_DAT packet received ("<") or sent (">"), with the password
// field hidden. A line that cannot be written waits for the next one that can.

#include <string>
#include <string_view>

// The packet's fields, as received or as sent after the header.
void TraceEmsiPacket(bool received, std::string_view fields);
// The file's path (the logs directory's r-emsi.log); tests point it elsewhere.
void SetEmsiTracePath(std::string path);
