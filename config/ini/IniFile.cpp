/*
 * Holds an INI file as a list of lines, each with its original text and line ending beside the
 * parsed kind, name and value. Parse builds the list and Text joins it again, so an unedited file
 * comes back byte for byte. Lookups go through FindSection and FindKey, which take the first match
 * and ignore ASCII case. Edits rebuild the lines they touch through MakeLine, keeping text and
 * parsed fields in step, and set modified_, which Parse clears.
 */
#include "config/ini/IniFile.h"

#include <algorithm>
#include <unordered_set>

#include "core/text/xText.h"

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Blanks = " \t\v\f";
constexpr std::string_view NewLineEnd = "\r\n";

std::string_view Trim(std::string_view s) {
    size_t first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    size_t last = s.find_last_not_of(Blanks);
    return s.substr(first, last - first + 1);
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Two names fold to the same string exactly when SameName holds, which lets a hash set stand in
// for pairwise comparison.
std::string Folded(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

// Strips one pair of matching quotes; a lone quote is too short to be a pair and stays. The caller
// trims first, so blanks inside the quotes survive. The length limit applies to what is left.
std::string CookValue(std::string_view raw) {
    if (raw.size() >= 2 && IsQuote(raw.front()) && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw.substr(0, MaxIniValueLength));
}

// A value that reading would change (outer blanks trimmed, outer quotes stripped) is written
// in quotes so that it reads back as it was given; line breaks would split the line.
std::string StoredValue(std::string_view value) {
    std::string v(value);
    std::replace_if(
        v.begin(), v.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    bool outerBlank = !v.empty() && (Blanks.find(v.front()) != std::string_view::npos ||
                                     Blanks.find(v.back()) != std::string_view::npos);
    // A value that is itself "x" in quotes is stored as ""x"", and CookValue takes off just the
    // outer pair when reading.
    bool outerQuotes = v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front();
    return outerBlank || outerQuotes ? "\"" + v + "\"" : v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

// Takes decimal with an optional sign, or hexadecimal after "0x" or after "$", where a sign may
// precede the "$". "-$10" gives -16 and "0xFFFFFFFF" gives -1, since hexadecimal may fill all 32
// bits. A bare "$", a stray character or a number out of range gives nullopt.
std::optional<int32_t> ParseIniInteger(std::string_view text) {
    bool hex = false;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    bool negative = false;
    if (!hex && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!hex && !text.empty() && text[0] == '$') {
        hex = true;
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    for (char c : text) {
        int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit product can never overflow, however long the
        // text.
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (!hex && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negated as unsigned, because the lowest 32-bit value has no positive counterpart in a signed
    // type.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

void TIniFile::Parse(std::string_view bytes) {
    lines_.clear();
    bom_.clear();
    modified_ = false;
    // The mark is set aside so that it does not become part of the first line's name; Text puts it
    // back.
    if (bytes.starts_with(Utf8Bom)) {
        bom_ = Utf8Bom;
        bytes.remove_prefix(Utf8Bom.size());
    }
    while (!bytes.empty()) {
        size_t end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            lines_.push_back(MakeLine(std::string(bytes), {}));
            break;
        }
        // A CR LF pair is one ending; a lone CR or LF also ends a line. Each line remembers its
        // own, so mixed files stay mixed.
        size_t eolLength = bytes.substr(end).starts_with("\r\n") ? 2 : 1;
        lines_.push_back(
            MakeLine(std::string(bytes.substr(0, end)), std::string(bytes.substr(end, eolLength))));
        bytes.remove_prefix(end + eolLength);
    }
}

std::string TIniFile::Text() const {
    std::string text = bom_;
    for (const Line& line : lines_) text += line.Text + line.Eol;
    return text;
}

TIniFile::Line TIniFile::MakeLine(std::string text, std::string eol) {
    Line line;
    line.Text = std::move(text);
    line.Eol = std::move(eol);
    // Views line.Text, not the parameter, which has been moved from.
    std::string_view body = Trim(line.Text);
    if (body.empty()) return line;
    if (body.front() == ';') {
        line.Kind = LineKind::Comment;
    } else if (body.front() == '[') {
        size_t close = body.find(']');
        // A "[" without "]" keeps the default kind, so lookups pass it by while its text is
        // preserved. Anything after the "]" is ignored for the name.
        if (close != std::string_view::npos) {
            line.Kind = LineKind::Section;
            line.Name = Trim(body.substr(1, close - 1));
        }
    } else {
        line.Kind = LineKind::Key;
        // The first "=" divides the line, so "a=b=c" has the value "b=c". Without one the whole
        // body is the name and HasValue stays as it was, which tells "key" from "key=".
        size_t eq = body.find('=');
        line.Name = Trim(body.substr(0, eq));
        if (eq != std::string_view::npos) {
            line.HasValue = true;
            line.Value = CookValue(Trim(body.substr(eq + 1)));
        }
    }
    return line;
}

// Gives the header's index and the index just past the section's last line. Inserting or erasing
// lines makes such a pair stale.
std::optional<std::pair<size_t, size_t>> TIniFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].Kind != LineKind::Section || !SameName(lines_[i].Name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].Kind != LineKind::Section) ++end;
        return std::pair{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> TIniFile::FindKey(std::pair<size_t, size_t> range, std::string_view key) const {
    for (size_t i = range.first + 1; i < range.second; ++i)
        if (lines_[i].Kind == LineKind::Key && SameName(lines_[i].Name, key)) return i;
    return std::nullopt;
}

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    auto at = FindKey(*range, key);
    // A key without "=" counts as absent, while "key=" reads as an empty string.
    if (!at || !lines_[*at].HasValue) return std::nullopt;
    return lines_[*at].Value;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return Read(section, key).value_or(std::string(def));
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    auto value = Read(section, key);
    if (!value) return def;
    // Text that is no valid integer gives the default too, so ReadBool falls back the same way for
    // a word such as "yes".
    return ParseIniInteger(*value).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::vector<std::string> TIniFile::SectionKeys(std::string_view section) const {
    std::vector<std::string> keys;
    auto range = FindSection(section);
    if (!range) return keys;
    // A set of the folded names, not a search of the keys so far: a hand-made file may hold a
    // section of many thousand keys.
    std::unordered_set<std::string> seen;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        if (lines_[i].Kind != LineKind::Key) continue;
        const std::string& name = lines_[i].Name;
        // The first spelling of a repeated key is returned, in file order.
        if (seen.insert(Folded(name)).second) keys.push_back(name);
    }
    return keys;
}

void TIniFile::InsertLine(size_t at, std::string text) {
    // The file's last line may have no ending; without this the new text would run on from it when
    // the file is joined.
    if (at > 0 && lines_[at - 1].Eol.empty()) lines_[at - 1].Eol = NewLineEnd;
    lines_.insert(lines_.begin() + static_cast<ptrdiff_t>(at),
                  MakeLine(std::move(text), std::string(NewLineEnd)));
    modified_ = true;
}

void TIniFile::AppendSection(std::string_view section) {
    // A blank line separates the new section from what precedes it, unless the file is empty or
    // already ends with one.
    if (!lines_.empty() && !Trim(lines_.back().Text).empty()) InsertLine(lines_.size(), {});
    InsertLine(lines_.size(), "[" + std::string(section) + "]");
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto range = FindSection(section);
    if (!range) {
        AppendSection(section);
        // AppendSection leaves the header as the last line, so the new section is that line alone.
        range = std::pair{lines_.size() - 1, lines_.size()};
    }
    std::string stored = StoredValue(value);
    if (auto at = FindKey(*range, key)) {
        Line& line = lines_[*at];
        // Writing the value already present changes nothing and leaves modified_ alone.
        if (line.HasValue && line.Value == value) return;
        size_t eq = line.Text.find('=');
        // Keeps the line up to the old value, spacing included: "Port = 25" written with 30
        // becomes "Port = 30". A line without "=" loses its trailing blanks and gains one.
        std::string text = eq == std::string::npos
                               ? line.Text.substr(0, line.Text.find_last_not_of(Blanks) + 1) + "="
                               : line.Text.substr(0, line.Text.find_first_not_of(Blanks, eq + 1));
        line = MakeLine(text + stored, std::move(line.Eol));
        modified_ = true;
        return;
    }
    // A new key goes below the section's last key, or right below the header when there is none,
    // so closing blank lines and comments stay beneath it.
    size_t after = range->first;
    for (size_t i = range->first + 1; i < range->second; ++i)
        if (lines_[i].Kind == LineKind::Key) after = i;
    InsertLine(after + 1, std::string(key) + "=" + stored);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, Format("%d", value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Removes every section of that name, each from its header up to the next header. Lines before the
// first header belong to no section and are kept.
void TIniFile::EraseSection(std::string_view section) {
    // One pass over the file, however often it repeats the section.
    std::vector<bool> erased(lines_.size());
    bool inside = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].Kind == LineKind::Section) inside = SameName(lines_[i].Name, section);
        erased[i] = inside;
    }
    // With nothing to erase, modified_ must keep its value.
    if (std::find(erased.begin(), erased.end(), true) == erased.end()) return;
    std::vector<Line> kept;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!erased[i]) kept.push_back(std::move(lines_[i]));
    lines_ = std::move(kept);
    modified_ = true;
}

void TIniFile::ReplaceSection(std::string_view section, const std::vector<TIniEntry>& entries) {
    auto range = FindSection(section);
    if (range) {
        std::vector<const Line*> keys;
        for (size_t i = range->first + 1; i < range->second; ++i)
            if (lines_[i].Kind == LineKind::Key) keys.push_back(&lines_[i]);
        // Order and exact spelling count here, unlike in lookups, so a key that changes only its
        // case is written again.
        bool same =
            keys.size() == entries.size() &&
            std::equal(keys.begin(), keys.end(), entries.begin(), [](const Line* l, const TIniEntry& e) {
                return l->HasValue && l->Name == e.Key && l->Value == e.Value;
            });
        // A later section of the same name forces a rewrite even when the first already matches,
        // leaving one section in the end.
        bool duplicated = std::any_of(
            lines_.begin() + static_cast<ptrdiff_t>(range->second), lines_.end(),
            [&](const Line& l) { return l.Kind == LineKind::Section && SameName(l.Name, section); });
        if (same && !duplicated) return;
    }
    if (!range) {
        if (entries.empty()) return;
        AppendSection(section);
        for (const TIniEntry& e : entries) InsertLine(lines_.size(), e.Key + "=" + StoredValue(e.Value));
        return;
    }
    // The blank lines that end the section stay, so the layout around it does not change.
    size_t start = range->first;
    // With a header, two keys and a blank line at indexes 0 to 3, end drops from 4 to 3 and the
    // blank line is left in place. Comments between the keys are not kept.
    size_t end = range->second;
    while (end > start + 1 && Trim(lines_[end - 1].Text).empty()) --end;
    // Copied before the erase so that the section returns with its header exactly as it was
    // written.
    std::string header = lines_[start].Text;
    lines_.erase(lines_.begin() + static_cast<ptrdiff_t>(start),
                 lines_.begin() + static_cast<ptrdiff_t>(end));
    // The first section is already gone, so this removes only later repeats; nothing before start
    // moves and the index still holds.
    EraseSection(section);
    // Set here because EraseSection returns early when there were no repeats, and an empty entry
    // list inserts nothing.
    modified_ = true;
    if (entries.empty()) return;
    InsertLine(start, header);
    for (size_t i = 0; i < entries.size(); ++i)
        InsertLine(start + 1 + i, entries[i].Key + "=" + StoredValue(entries[i].Value));
}
