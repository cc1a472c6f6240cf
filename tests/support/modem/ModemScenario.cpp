/*
 * Turns scenario text into a profile and lists of dial and call scripts, and looks scripts up in
 * them. Parse cuts each line into words and hands them to a reader that remembers which section is
 * open, so a step always joins the script begun last. The first bad line stops the parse, and its
 * number goes into the error. Lookups return pointers into the scenario's own lists, so those
 * lists must stay unchanged while such a pointer is in use.
 */
#include "tests/support/modem/ModemScenario.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Returns -1 for anything but a hex digit. The cast to unsigned char is needed because tolower is
// undefined for negative values, which a plain char above 127 may be.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Splits a line into words; a quoted word keeps its blanks and has its escapes undone. False
// for an unclosed quote or a bad escape.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a word could start: in a#b, or inside quotes, the # is an
        // ordinary character.
        if (c == '#') break;
        std::string word;
        if (c != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
            words.push_back(word);
            continue;
        }
        // Starts after the opening quote and stops on the closing one, which is stepped over
        // below. An empty pair of quotes still gives a word, an empty one, so later checks see it.
        for (++i;; ++i) {
            if (i >= line.size()) return false;
            c = line[i];
            if (c == '"') break;
            if (c != '\\') {
                word += c;
                continue;
            }
            if (++i >= line.size()) return false;
            switch (line[i]) {
            case 'r':
                word += '\r';
                break;
            case 'n':
                word += '\n';
                break;
            case 't':
                word += '\t';
                break;
            case '\\':
            case '"':
                word += line[i];
                break;
            case 'x': {
                // Exactly two digits are taken: \x0D gives 0 * 16 + 13 = 13, and \x414 gives "A"
                // followed by "4". Moving i by two leaves it on the second digit, and the loop
                // then steps past it.
                int hi = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                int lo = i + 2 < line.size() ? HexDigit(line[i + 2]) : -1;
                if (hi < 0 || lo < 0) return false;
                word += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
            }
        }
        ++i;
        words.push_back(word);
    }
    return true;
}

// The whole text must be a number, so 12x fails. value may be overwritten even when the result is
// false, so callers must not use it then.
bool ParseNumber(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && value >= 0;
}

bool ParseDuration(const std::string& text, TModemDuration& value) {
    double scale = 0;
    std::string number;
    // "ms" is tried before "s" because it ends in "s" too; otherwise 250ms would be read as the
    // number "250m" and refused.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0) {
        scale = 1, number = text.substr(0, text.size() - 2);
    } else if (text.size() > 1 && text.back() == 's') {
        scale = 1000, number = text.substr(0, text.size() - 1);
    } else {
        return false;
    }
    char* end = nullptr;
    double n = std::strtod(number.c_str(), &end);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with negative numbers.
    if (number.empty() || *end != '\0' || !(n >= 0)) return false;
    // Adding a half rounds to the nearest millisecond: 1.5s gives 1500.5, cut to 1500. value is
    // written only on success.
    value = TModemDuration(static_cast<int64_t>(n * scale + 0.5));
    return true;
}

bool IsNumberList(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != ',') return false;
    return true;
}

// Keeps the parser's place between lines. script_ is null until the first section opens; from then
// on lines are steps, and profile settings are no longer accepted.
class TScenarioReader {
public:
    // Needs at least one word, which Parse ensures by passing over blank lines. A false result
    // leaves the reason in Error.
    bool Line(int number, const std::vector<std::string>& w) {
        line_ = number;
        const std::string& key = w[0];
        if (key == "modem") {
            if (w.size() != 1 || sawSection_) return Fail("\"modem\" comes once, before the sections");
            inModem_ = true;
            return true;
        }
        if (key == "dial" || key == "call") return Section(w);
        if (inModem_ && !script_) return ProfileLine(w);
        if (!script_) return Fail("\"" + key + "\" outside a dial or call section");
        TModemStep step;
        if (!Step(w, step)) return false;
        script_->Steps.push_back(std::move(step));
        return true;
    }

    TModemScenario Scenario;
    std::string Error;

private:
    bool Fail(const std::string& what) {
        Error = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool Section(const std::vector<std::string>& w) {
        sawSection_ = true;
        inModem_ = false;
        TModemScript script;
        if (w.size() < 2) return Fail("\"" + w[0] + "\" needs a " + (w[0] == "dial" ? "pattern" : "name"));
        script.Name = w[1];
        if (w[0] == "dial") {
            script.Once = w.size() == 3 && w[2] == "once";
            if (w.size() != 2 && !script.Once) return Fail("\"dial PATTERN [once]\"");
            Scenario.Dials.push_back(std::move(script));
            // The pointer is taken again after each push_back, which may move the list's elements.
            // Only the newest script is ever extended, so older pointers are not needed.
            script_ = &Scenario.Dials.back();
            return true;
        }
        if (w.size() == 4 && w[2] == "at") {
            TModemDuration at;
            if (!ParseDuration(w[3], at)) return Fail("bad duration " + w[3]);
            script.At = at;
        } else if (w.size() != 2) {
            return Fail("\"call NAME [at DURATION]\"");
        }
        // Looked up before the new script is added, so it can only meet an earlier call of that
        // name.
        if (Scenario.Call(script.Name)) return Fail("a second call named " + script.Name);
        Scenario.Calls.push_back(std::move(script));
        script_ = &Scenario.Calls.back();
        return true;
    }

    // The conditions also do the parsing: a good ring interval is stored by the test itself, which
    // is why its branch is empty. Numbers go through locals first, so a refused register or rate
    // does not touch the profile.
    bool ProfileLine(const std::vector<std::string>& w) {
        TModemProfile& p = Scenario.Profile;
        int64_t n = 0, v = 0;
        if (w[0] == "ident" && w.size() == 2) {
            p.Ident = w[1];
        } else if (w[0] == "register" && w.size() == 3 && ParseNumber(w[1], n) && ParseNumber(w[2], v) &&
                   n < 256 && v < 256) {
            p.Registers[static_cast<int>(n)] = static_cast<int>(v);
        } else if (w[0] == "unknown" && w.size() == 2 && (w[1] == "ok" || w[1] == "error")) {
            p.UnknownIsOk = w[1] == "ok";
        } else if (w[0] == "ring-interval" && w.size() == 2 && ParseDuration(w[1], p.RingInterval)) {
        } else if (w[0] == "rate" && w.size() == 2 && ParseNumber(w[1], n)) {
            p.RateBps = n;
        } else {
            return Fail("bad modem setting \"" + w[0] + "\"");
        }
        return true;
    }

    // Each branch checks the word count along with the keyword, so a known step with wrong
    // arguments falls through to the "bad step" error. The caller adds the step to the script only
    // when this returns true.
    bool Step(const std::vector<std::string>& w, TModemStep& s) {
        using K = TModemStep::Kind;
        const std::string& key = w[0];
        const size_t n = w.size();
        if (key == "wait" && n == 2 && ParseDuration(w[1], s.Duration)) {
            s.What = K::Wait;
        } else if (key == "result" && n == 2) {
            s.What = K::Result, s.Text = w[1];
        } else if (key == "silence" && n == 1) {
            s.What = K::Silence;
        } else if (key == "ring" && n == 2 && ParseNumber(w[1], s.Count) && s.Count > 0) {
            s.What = K::Ring;
        } else if (key == "connect" && n == 2) {
            s.What = K::Connect, s.Text = w[1];
        } else if (key == "inject" && n == 2) {
            s.What = K::Inject, s.Text = w[1];
        } else if (key == "expect" && (n == 2 || n == 3) && !w[1].empty()) {
            // The ten seconds are set first and then overwritten by a third word. An empty text is
            // refused above.
            s.What = K::Expect, s.Text = w[1], s.Duration = std::chrono::seconds(10);
            if (n == 3 && !ParseDuration(w[2], s.Duration)) return Fail("bad duration " + w[2]);
        } else if (key == "drop" && n == 1) {
            // The word count tells the forms of drop apart: one word acts at once, "drop after 5
            // bytes" has four and "drop after 2s" has three.
            s.What = K::Drop;
        } else if (key == "drop" && n == 4 && w[1] == "after" && w[3] == "bytes" &&
                   ParseNumber(w[2], s.Count)) {
            s.What = K::DropAfterBytes;
        } else if (key == "drop" && n == 3 && w[1] == "after" && ParseDuration(w[2], s.Duration)) {
            s.What = K::DropAfterTime;
        } else if (key == "exec" && n >= 2) {
            // The program itself becomes the first argument, followed by its own.
            s.What = K::Exec, s.Args.assign(w.begin() + 1, w.end());
        } else if (key == "fax" && n >= 3) {
            return FaxStep(w, s);
        } else {
            return Fail("bad step \"" + key + "\"");
        }
        return true;
    }

    bool FaxStep(const std::vector<std::string>& w, TModemStep& s) {
        s.What = TModemStep::Kind::Fax;
        if (w[1] != "2" && w[1] != "2.0") return Fail("fax class is 2 or 2.0");
        s.Fax.Class20 = w[1] == "2.0";
        for (size_t i = 2; i < w.size(); ++i) {
            // id, dcs and pts count as options only when a word follows; as the last word each is
            // a page file. Options and files may be mixed: "a.bin pts 1 b.bin" gives the pages
            // a.bin and b.bin, in that order.
            if ((w[i] == "id" || w[i] == "dcs" || w[i] == "pts") && i + 1 < w.size()) {
                // i now stands on the value, so the keyword is found at i - 1 from here on.
                const std::string& value = w[++i];
                if (w[i - 1] == "id")
                    s.Fax.StationId = value;
                else if (!IsNumberList(value))
                    return Fail("bad number list " + value);
                else
                    (w[i - 1] == "dcs" ? s.Fax.Dcs : s.Fax.Pts) = value;
            } else {
                s.Fax.PageFiles.push_back(w[i]);
            }
        }
        if (s.Fax.PageFiles.empty()) return Fail("a fax call needs a page file");
        return true;
    }

    int line_ = 0;
    bool inModem_ = false;
    bool sawSection_ = false;
    TModemScript* script_ = nullptr;
};

} // namespace

std::optional<TModemScenario> TModemScenario::Parse(std::string_view text, std::string& error) {
    TScenarioReader reader;
    std::istringstream in{std::string(text)};
    std::string line;
    // Blank and comment lines are counted too, so the number matches what an editor shows. A
    // carriage return before the line end is taken as a blank by SplitWords.
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words;
        if (!SplitWords(line, words)) {
            error = "line " + std::to_string(number) + ": unclosed quote or bad escape";
            return std::nullopt;
        }
        if (!words.empty() && !reader.Line(number, words)) {
            error = reader.Error;
            return std::nullopt;
        }
    }
    return std::move(reader.Scenario);
}

std::optional<TModemScenario> TModemScenario::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::optional<TModemScenario> scenario = Parse(text.str(), error);
    if (!scenario) error = path + ": " + error;
    return scenario;
}

// Spent sections are recognised by address, so the pointers must come from this same scenario.
// With a once section ahead of a plain one for the same number, the first dial gets the former,
// and when that is in spent the next dial gets the latter. A plain section is returned even if it
// is listed as spent.
const TModemScript* TModemScenario::DialFor(const std::string& dialString,
                                            const std::vector<const TModemScript*>& spent) const {
    for (const TModemScript& s : Dials)
        if (MatchesDialPattern(s.Name, dialString) &&
            !(s.Once && std::find(spent.begin(), spent.end(), &s) != spent.end()))
            return &s;
    return nullptr;
}

const TModemScript* TModemScenario::Call(const std::string& name) const {
    for (const TModemScript& s : Calls)
        if (s.Name == name) return &s;
    return nullptr;
}

// A star tries every length from nothing to the whole rest of the text. For "5*1" and "5551" the
// first 5 matches itself, then the star fails with zero and one characters and succeeds with "55".
// An empty pattern matches only empty text, so both must end together.
bool MatchesDialPattern(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*')
        for (size_t skip = 0;; ++skip) {
            if (MatchesDialPattern(pattern.substr(1), text.substr(skip))) return true;
            if (skip == text.size()) return false;
        }
    return !text.empty() && pattern[0] == text[0] && MatchesDialPattern(pattern.substr(1), text.substr(1));
}
