#pragma once
// Where the configuration rules report what they refused: the engine passes the log of its line
// or of the daemon; without one the note goes to stderr, so a refusal is never silent.

#include <functional>
#include <string_view>

using TRuleLog = std::function<void(std::string_view text)>;

// Control characters of the text (outside data) are escaped before it is written.
void LogRuleNote(const TRuleLog& log, std::string_view text);

// Where the configuration layer reports what it could not read or write (mailer.ini): the
// engine's polls log once set; stderr before.
void SetConfigLog(TRuleLog log);
void LogConfigNote(std::string_view text);
