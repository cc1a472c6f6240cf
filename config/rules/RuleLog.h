#pragma once
// Where the configuration rules report what they refused: the engine passes the log of its line
// or of the daemon; without one the note goes to stderr, so a refusal is never silent.

#include <functional>
#include <mutex>
#include <string_view>

using TRuleLog = std::function<void(std::string_view text)>;

// Control characters of the text (outside data) are escaped before it is written.
void LogRuleNote(const TRuleLog& log, std::string_view text);

// A log set once by the engine and written to from any thread; stderr while none is set.
class TRuleLogHook {
public:
    void Set(TRuleLog log);
    void Note(std::string_view text) const;

private:
    mutable std::mutex lock_;
    TRuleLog log_;
};

// Where the configuration layer reports what it could not read or write (mailer.ini): the
// engine's polls log once set; stderr before.
void SetConfigLog(TRuleLog log);
void LogConfigNote(std::string_view text);
