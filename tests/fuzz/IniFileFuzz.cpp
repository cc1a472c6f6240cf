// The ini engine over any file text: the text comes back unchanged, writing back what was read
// changes nothing, and the values written into a fresh file read back as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/ini/IniFile.h"
#include "core/text/Format.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

// CR and LF are absent because SectionNames has already cut the text at them before it trims a
// line.
constexpr std::string_view Blanks = " \t\v\f";

std::string_view Trim(std::string_view s) {
    // Nothing but blanks gives an empty view; past this check the search from the end must also
    // find a character.
    size_t first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(Blanks) - first + 1);
}

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Every name a section header line could give, each once regardless of case.
std::vector<std::string> SectionNames(std::string_view text) {
    std::vector<std::string> names, seen;
    while (!text.empty()) {
        // CR LF counts as two line ends; the empty line between them is skipped below. A last line
        // without an end runs to the end of the text.
        size_t end = std::min(text.find_first_of("\r\n"), text.size());
        std::string_view body = Trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        size_t close = body.find(']');
        if (body.empty() || body.front() != '[' || close == std::string_view::npos) continue;
        // The front is '[', so close is at least 1 and the length cannot wrap. "[ Main ] x" gives
        // "Main", and "[]" gives an empty name, which is kept.
        std::string name(Trim(body.substr(1, close - 1)));
        // The first spelling wins: after "[Main]", a later "[MAIN]" adds nothing.
        if (std::find(seen.begin(), seen.end(), Lowered(name)) != seen.end()) continue;
        seen.push_back(Lowered(name));
        names.push_back(name);
    }
    return names;
}

struct Value {
    std::string Section, Key, Text;
    bool operator==(const Value&) const = default;
};

// Values follow the order of sections, then of SectionKeys, so comparing two results checks order
// as well as content.
std::vector<Value> ReadAll(const TIniFile& ini, const std::vector<std::string>& sections) {
    std::vector<Value> values;
    for (const std::string& section : sections)
        for (const std::string& key : ini.SectionKeys(section))
            if (auto v = ini.Read(section, key)) values.push_back({section, key, *v});
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> sections = SectionNames(text);

    TIniFile ini(text);
    FuzzCheck(ini.Text() == text, "the text of an unchanged file is what was read");
    const std::vector<Value> first = ReadAll(ini, sections);

    for (const Value& v : first) {
        FuzzCheck(v.Text.size() <= MaxIniValueLength, "values are cut");
        // A printed number that failed to parse would give an empty optional, which differs from
        // number and fails the check too.
        if (auto number = ParseIniInteger(v.Text))
            FuzzCheck(ParseIniInteger(Format("%d", *number)) == number, "an integer prints back to itself");
        ini.WriteString(v.Section, v.Key, v.Text);
    }
    FuzzCheck(!ini.Modified() && ini.Text() == text, "writing back what was read changes nothing");

    TIniFile fresh;
    for (const Value& v : first) fresh.WriteString(v.Section, v.Key, v.Text);
    // Parsing fresh.Text() anew tests the written text, not the state held in memory.
    FuzzCheck(ReadAll(TIniFile(fresh.Text()), sections) == first, "a fresh file reads back as written");

    // Blanks around a value and quotes make the writer quote it; it must read back all the same.
    std::vector<Value> changed;
    for (const Value& v : first) {
        std::string text2 = " " + v.Text + "'";
        // Two characters were added, so a value within one of the limit no longer fits and is left
        // as it was.
        if (text2.size() > MaxIniValueLength) continue;
        ini.WriteString(v.Section, v.Key, text2);
        changed.push_back({v.Section, v.Key, text2});
    }
    // Read only after all the writes, so a write that spoils an earlier value shows up.
    TIniFile reread(ini.Text());
    for (const Value& v : changed)
        FuzzCheck(reread.Read(v.Section, v.Key) == v.Text, "a changed value reads back as written");

    // This works on the text with the changed values; without any header the empty section name is
    // erased.
    ini.EraseSection(sections.empty() ? std::string() : sections.front());
    FuzzCheck(TIniFile(ini.Text()).Text() == ini.Text(),
              "an erased section leaves a text that reads as itself");
    return 0;
}
