#pragma once
// The names of the received fax files: the day of the month, the month's English short name and
// a number counting the day's faxes, "14Dec003.tif".

#include <cstdint>
#include <memory>
#include <string>

#include "core/io/FileStreams.h"

// "%.2d%s%.3d.tif" of day, month (1-12) and number; beyond 999 the number takes more digits.
std::string FaxFileName(int day, int month, int32_t number);
// The highest number among the day's fax files in dir, their names compared without regard to
// case and read to the dot whatever their count of digits; 0 when there is none.
int32_t LastFaxNumber(const std::string& dir, int day, int month);
// Creates the day's next fax file in dir (local time now), never one that exists: a name taken
// meanwhile moves on to the next number. The file's path goes to path; nil with the thread's
// error text when the directory or the file cannot be made.
std::unique_ptr<TDosStream> CreateFaxFile(const std::string& dir, uint32_t now, std::string& path);
