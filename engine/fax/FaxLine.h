#pragma once
// What a line does with a fax call beyond its states: the end of the call (the file written,
// the fax program run) and the settings the call takes from the configuration.

#ifndef KELVO_ENGINE_INTERNAL
#error "engine/fax/FaxLine.h is private to the engine; include engine/Mailer.h"
#endif

#include <string>

#include "engine/fax/Faxmodem.h"

class TMailerThread;

// The modem of the line's configuration record; empty settings when it has none.
TFaxModemSettings LineFaxModem(int32_t lineId);
// The line's fax directory, else the first entry of the path list, against the home directory.
std::string LineFaxDir(int32_t lineId);

// "%PATHNAME%" the file's full name, "%PATH%" its directory with the separator, "%NAME%" its
// name without the extension and "%EXT%" the extension with its dot.
std::string ExpandFaxProgram(const std::string& command, const std::string& path);

// Writes the call's pages to the day's next file in the fax directory and runs the modem's fax
// program on it; nothing without a page.
void WriteFaxTiff(TMailerThread& line, TFaxmodem& fax);
// The call is over (or its session data goes): a page still being read is kept when the
// ForceFaxPage switch asks for it, the file is written and the fax data freed.
void FinishFax(TMailerThread& line);
