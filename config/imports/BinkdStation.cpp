/*
 * Goes through a binkd configuration line by line and collects the station's own statements. Each
 * line loses its "#" comment and splits at the first blank into keyword and value, and the value
 * passes the helpers on its way into the field of its keyword.
 */
#include "config/imports/BinkdStation.h"

#include <sstream>

#include "core/io/xIo.h"
#include "core/text/xText.h"

namespace {

// binkd quotes values that hold blanks.
std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// "2:5020/1@fidonet 2:5020/2" gives "2:5020/1 2:5020/2"; a word that starts with the at-sign
// vanishes whole.
std::string WithoutDomains(const std::string& words) {
    std::istringstream in(words);
    std::string out;
    for (std::string word; in >> word;) {
        word = word.substr(0, word.find('@'));
        if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// An empty value does not count as the first, so a later statement can still fill the field.
void TakeFirst(std::string& field, const std::string& value) {
    if (field.empty()) field = value;
}

std::string PortNumber(const std::string& value) {
    if (UpperCase(value) == "BINKP") return "24554";
    const uint32_t port = DecToInt(value);
    // A port of 0 or 65536 or an unreadable number gives an empty string, which leaves the field
    // open.
    return port != InvalidDec && port > 0 && port <= 65535 ? std::to_string(port) : std::string();
}

} // namespace

TBinkdStation ReadBinkdStation(const std::string& fileName) {
    TBinkdStation station;
    std::unique_ptr<TTextReader> reader = OpenTextReader(fileName);
    if (!reader) return station;
    for (std::string line; reader->ReadLine(line);) {
        line = TrimBlanks(line.substr(0, line.find('#')));
        const size_t blank = line.find_first_of(" \t");
        if (blank == std::string::npos) continue;
        const std::string keyword = UpperCase(line.substr(0, blank));
        const std::string value = Unquoted(TrimBlanks(line.substr(blank + 1)));
        if (keyword == "ADDRESS") TakeFirst(station.Addresses, WithoutDomains(value));
        if (keyword == "SYSNAME") TakeFirst(station.Name, value);
        if (keyword == "SYSOP") TakeFirst(station.Sysop, value);
        if (keyword == "LOCATION") TakeFirst(station.Location, value);
        if (keyword == "IPORT") TakeFirst(station.Port, PortNumber(value));
    }
    return station;
}
