#pragma once
// Temporary files: a unique name made and the empty file created in one step.

#include <string>
#include <string_view>

#include "platform/File.h"

// The name of a new empty file in dir beginning with prefix; empty with the last error set on
// failure. Prefer CreateTempFile, which keeps the descriptor that created the file.
std::string MakeTempFileName(std::string_view dir, std::string_view prefix);
// A new file in dir, open for reading and writing through the descriptor that created it; its
// name in name. Invalid with the last error set on failure. Closing it leaves the file in place.
plat::File CreateTempFile(std::string_view dir, std::string_view prefix, std::string& name);
