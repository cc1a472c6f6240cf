/*
 * Rebuilds the command line as one text and picks switches and the start delay out of it. Words
 * are split at blanks alone, so ReadIniSwitch and DelayWord first run MarkQuotedBlanks over a copy
 * of their own, which swaps blanks inside quotes for a marker. UnquoteWord and SwitchValue turn
 * the markers back into blanks. The quotes themselves are put in by BuildCommandLine.
 */
#include "app/Cmdln.h"

#include <algorithm>
#include <optional>

#include "core/text/StrUtil.h"

namespace {

std::string MarkersToBlanks(std::string s) {
    std::replace(s.begin(), s.end(), QuotedBlankMarker, ' ');
    return s;
}

} // namespace

std::string BuildCommandLine(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        std::string word = arg;
        if (word.find(' ') != std::string::npos) {
            // The quotes open after the first colon, so the word still begins with its switch:
            // -I:/my dir/m.ini becomes -I:"/my dir/m.ini", while a plain my file is quoted whole.
            if (auto colon = word.find(':'); colon != std::string::npos)
                word = word.substr(0, colon + 1) + "\"" + word.substr(colon + 1) + "\"";
            else
                word = "\"" + word + "\"";
        }
        text += word + " ";
    }
    return text;
}

// Replaces one character by one, so the length and all positions in the text stay the same.
bool MarkQuotedBlanks(std::string& text) {
    bool inQuotes = false;
    for (char& c : text) {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == ' ' && inQuotes)
            c = QuotedBlankMarker;
    }
    return !inQuotes;
}

// Counts from 1, with 0 for not found: ':' in "-I:x" gives 3.
int CharPos(char c, std::string_view s) {
    auto pos = s.find(c);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int ColonKind(std::string_view word) {
    return CharPos(':', word) > 0 ? 1 : 0;
}

// Runs of blanks yield no empty words, so callers may read word[0] without a check.
std::vector<std::string> ExtractWords(std::string_view text) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        size_t end = pos;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end > pos) words.emplace_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

int CountWords(std::string_view text) {
    return static_cast<int>(ExtractWords(text).size());
}

int SwitchCount(std::string_view text) {
    int count = 0;
    for (const std::string& word : ExtractWords(text))
        if (word[0] == '-') ++count;
    return count;
}

// A word with a colon keeps its quotes, which SwitchValue drops later, and only its markers become
// blanks. A word that starts with a quote loses its first and last character; a lone quote gives
// an empty text.
std::string UnquoteWord(std::string_view word) {
    if (ColonKind(word) == 1) return MarkersToBlanks(std::string(word));
    if (!word.empty() && word.front() == '"') {
        std::string inner(word.size() >= 2 ? word.substr(1, word.size() - 2) : std::string_view());
        return MarkersToBlanks(inner);
    }
    return std::string(word);
}

std::vector<std::string> ExtractSwitches(std::string_view text) {
    std::vector<std::string> switches;
    for (const std::string& word : ExtractWords(text)) {
        if (word[0] != '-') continue;
        // The switch array has room for ten; further switches are not looked at.
        if (static_cast<int>(switches.size()) == MaxSwitches) break;
        switches.push_back(UnquoteWord(word.substr(0, 255)));
    }
    return switches;
}

// Later colons belong to the value: "-I:/a:b" gives "/a:b".
int SwitchValue(std::string_view sw, std::string& value) {
    auto colon = sw.find(':');
    if (colon == std::string_view::npos) {
        value.clear();
        return 1;
    }
    value.clear();
    for (char c : sw.substr(colon + 1))
        if (c != '"') value += c == QuotedBlankMarker ? ' ' : c;
    return 0;
}

namespace {

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// From the first "DELAY" that begins a word, or that digits follow up to the end of its word
// ("-Xdelay1500"), to the end of that word. A path that merely holds the letters
// ("-I:/home/delay/mailer.ini") is no delay; quoted blanks do not end a word.
std::optional<std::string> DelayWord(std::string_view commandLine) {
    std::string upper = UpperCase(commandLine);
    MarkQuotedBlanks(upper);
    for (size_t at = upper.find("DELAY"); at != std::string::npos; at = upper.find("DELAY", at + 1)) {
        // The last word has no blank behind it; find then returns npos and the end of the text is
        // used.
        const size_t end = std::min(upper.find(' ', at), upper.size());
        std::string word = upper.substr(at, end - at);
        // "-XDELAY1500" passes because "1500" follows the five letters; in "/HOME/DELAY/M.INI" the
        // rest is "/M.INI", and the search moves on.
        if (at == 0 || upper[at - 1] == ' ' || AllDigits(std::string_view(word).substr(5))) return word;
    }
    return std::nullopt;
}

} // namespace

bool HasDelayWord(std::string_view commandLine) {
    return DelayWord(commandLine).has_value();
}

// A bare "DELAY" leaves an empty number and so also waits 5000 ms.
int StartDelayMs(std::string_view commandLine) {
    std::optional<std::string> word = DelayWord(commandLine);
    if (!word) return 0;
    std::string number = word->substr(5);
    // Anything but plain decimal digits (a sign included) is not a valid number: 5000 ms.
    if (number.size() > 9 || !AllDigits(number)) return 5000;
    // At most nine digits arrive here, and 999999999 fits an int, so stoi cannot throw.
    return std::stoi(number);
}

bool HasNewSwitch(std::string_view commandLine) {
    for (const std::string& sw : ExtractSwitches(commandLine))
        if (UpperCase(sw) == "-NEW") return true;
    return false;
}

TIniSwitch ReadIniSwitch(std::string_view commandLine, std::string_view currentDir) {
    TIniSwitch result;
    // The scan starts at the first "-I" in either case, so switches ahead of it do not use up the
    // ten.
    auto pos = UpperCase(commandLine).find("-I");
    if (pos == std::string::npos) return result;
    // Found in the upper-cased text, taken from the original: Linux file names keep their case.
    std::string tail(commandLine.substr(pos));
    MarkQuotedBlanks(tail);
    int switches = 0;
    for (const std::string& word : ExtractWords(tail)) {
        if (word[0] != '-') continue;
        if (++switches > MaxSwitches) break;
        if (UpperCase(word.substr(0, 3)) != "-I:") continue;
        // Measured with the quotes still in the word.
        if (word.size() > MaxSwitchLength) {
            result.TooLong = true;
            return result;
        }
        SwitchValue(UnquoteWord(word), result.File);
        // With the current directory /home/u, "m.ini" becomes "/home/u/m.ini". An empty current
        // directory leaves the name relative.
        if (!result.File.empty() && result.File[0] != '/' && !currentDir.empty())
            result.File = std::string(currentDir) + "/" + result.File;
        return result;
    }
    return result;
}
