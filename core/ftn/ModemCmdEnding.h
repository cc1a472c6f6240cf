#pragma once
// The warning for a modem command string that does not end as such a command usually does.

#include <string>
#include <string_view>

#include "core/base/Messages.h"

enum class TModemCmd { Init = 0, Answer = 1, DialPrefix = 2, DialSuffix = 3, Hangup = 4, Info = 5 };

// The expected ending that stands for any last character but "!" and "|".
constexpr std::string_view NonCrEnding = "non-CR";

// Message 362 for an empty command, 361 for a wrong last character, empty when it ends well. With
// onlyWithLetters a command without a letter passes.
std::string ModemCmdEndingWarning(std::string_view name, std::string_view command, std::string_view expected,
                                  bool onlyWithLetters);
// Asks the warning as a Yes/No question; true on Yes or when there is no warning.
bool CheckModemCmdEnding(TModemCmd index, std::string_view command, std::string_view name, HWND owner);
