#pragma once
// The option text of an external poll, read token by token from the front: four number lists
// (the poll program's exit codes for success, busy, no connect and session aborted), the minutes
// the program may run, and the exit code assumed for a program stopped on that time-out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Messages.h"

// 35791 minutes is the longest time-out whose milliseconds fit in 32 signed bits.
constexpr uint32_t MaxPollSleepMinutes = 35791;
constexpr int32_t PollSleepNoLimit = -1;
constexpr uint32_t DefaultPollTimeoutExitCode = 1;

// The next token, a ","-list of numbers and ranges lo-hi: true when one holds value. An empty
// token or "." holds nothing. A bad item ends the test with false and errText set.
bool NumListHas(std::string& text, int64_t value, std::string* errText);
// Each Check form shows its message.
bool CheckNumList(std::string& text, HWND owner);

// The next token in minutes, as milliseconds; no token gives PollSleepNoLimit.
std::optional<int32_t> ParsePollSleep(std::string& text, std::string* errText);
// The same on a copy of text; an invalid text is an internal error (the dialog refuses it).
int32_t PollSleepMSecs(std::string_view text);
bool CheckPollSleep(std::string& text, HWND owner);

// The next token; no token gives 1.
std::optional<uint32_t> ParsePollExitCode(std::string& text, std::string* errText);
uint32_t PollTimeoutExitCode(std::string_view text);
bool CheckPollExitCode(std::string& text, HWND owner);
