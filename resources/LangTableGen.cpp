// Turns the language table files into one C++ source file with every string resource, sorted by
// resource id, and the list of item names into the header of their constants. Run by the build; a
// malformed table or name list stops the build with the file and line.
//
//   kelvo_langgen [--ids NAMES.txt HEADER.h] OUTPUT.cpp BASE FILE [BASE FILE ...]
//
// Item N of a file given with BASE becomes resource N + BASE. Every named item must exist in the
// first table.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One BASE FILE pair of the command line; base is added to the item numbers of the file.
struct Table {
    std::string path;
    int base = 0;
};

// Does not return, so callers go on as if the checked condition held.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    std::exit(1);
}

std::string Unescape(const std::string& raw, const std::string& where) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // Steps onto the character after the backslash, so each pair is used up whole: \\n gives a
        // backslash and the letter n, not a line break.
        if (++i == raw.size()) Fail(where, "a backslash ends the line");
        switch (raw[i]) {
        case 'n':
            out += '\n';
            break;
        case 's':
            out += ' ';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            Fail(where, std::string("unknown escape \\") + raw[i]);
        }
    }
    return out;
}

// Adds one file's items to the map shared by all tables, keyed by item number plus base: item 5
// with base 1000 is stored as 1005. The last item number is kept per file, so a continuation line
// cannot attach to an item of the file before.
void ReadTable(const Table& table, std::map<int, std::string>& resources) {
    std::ifstream in(table.path, std::ios::binary);
    if (!in) Fail(table.path, "cannot be read");
    std::string line;
    int lineNo = 0;
    int lastId = -1;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = table.path + ":" + std::to_string(lineNo);
        if (!line.empty() && line.back() == '\r') Fail(where, "CR LF line end; the tables use LF");
        if (line.empty() || line[0] == '#') continue;
        // Such a blank cannot be seen in an editor, so it has to be spelled out. Comment lines
        // were passed over above and may end in one.
        if (line.back() == ' ' || line.back() == '\t')
            Fail(where, "blank at the end of the line; write a wanted trailing blank as \\s");
        if (line[0] == '+') {
            if (lastId < 0) Fail(where, "continuation line without an item before it");
            // "5=One" followed by "+Two" gives One and Two on separate lines, and a bare "+" adds
            // an empty line. The entry exists already, as lastId is set after its item went in.
            resources[lastId + table.base] += "\n" + Unescape(line.substr(1), where);
            continue;
        }
        // The first equals sign divides the line, so the text may hold more of them: "12=a=b" is
        // item 12 with the text a=b, and "12=" is an empty text.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) Fail(where, "expected N=text");
        const std::string number = line.substr(0, eq);
        // Digits alone, six at most, keep std::stoi from throwing or overflowing.
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6)
            Fail(where, "item number \"" + number + "\" is not a number");
        const int id = std::stoi(number);
        // The check is on the sum, so it also catches tables that run into each other: item 2000
        // with base 1000 and item 0 with base 3000 both claim resource 3000.
        if (!resources.emplace(id + table.base, Unescape(line.substr(eq + 1), where)).second)
            Fail(where, "item " + number + " is given twice");
        lastId = id;
    }
}

struct NamedItem {
    int id = 0;
    std::string name;
};

// Reads "N Name" lines and keeps their order, which becomes the order of the constants. A repeated
// name is refused because it would declare one constant twice; two names for the same number are
// accepted.
std::vector<NamedItem> ReadNames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::vector<NamedItem> items;
    std::map<std::string, int> seen;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = path + ":" + std::to_string(lineNo);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string number, name, rest;
        fields >> number >> name;
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            number.size() > 6)
            Fail(where, "expected \"N Name\"");
        if (name.empty() ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
                std::string::npos)
            Fail(where, "the name must be letters and digits");
        // Reading a third word succeeds when there is one; blanks alone after the name pass.
        if (fields >> rest) Fail(where, "text after the name");
        if (!seen.emplace(name, lineNo).second) Fail(where, "name " + name + " is given twice");
        items.push_back({std::stoi(number), name});
    }
    return items;
}

// The first line of a text, cut short, for the comment beside its constant.
std::string CommentText(const std::string& text) {
    // Without a line break find gives npos and the whole text is taken. Backslashes left at the
    // end are stripped below, since one there would carry the // comment on to the next line and
    // swallow the constant declared on it.
    std::string line = text.substr(0, text.find('\n'));
    // A line of 61 bytes becomes its first 57 and three dots, 60 in all.
    if (line.size() > 60) line = line.substr(0, 57) + "...";
    while (!line.empty() && (line.back() == '\\' || line.back() == ' ')) line.pop_back();
    return line;
}

// The constants hold the plain item number; the first table's base is added just to find the text
// for the comment and to prove that the item exists.
std::string IdsHeader(const std::vector<NamedItem>& items, const Table& first,
                      const std::map<int, std::string>& resources) {
    std::ostringstream h;
    h << "// Generated from resources/lang/ids.txt by kelvo_langgen; edit that list, not this file.\n"
      << "#pragma once\n\n#include <cstdint>\n\n";
    for (const NamedItem& item : items) {
        auto it = resources.find(item.id + first.base);
        if (it == resources.end())
            Fail(first.path, "has no item " + std::to_string(item.id) + " (" + item.name + ")");
        h << "constexpr int32_t Lng" << item.name << " = " << item.id << "; // " << CommentText(it->second)
          << "\n";
    }
    return h.str();
}

// Writes a temporary file beside the output and renames it over the old one, so a failed write
// leaves the previous output as it was.
void WriteReplacing(const std::string& output, const std::string& text) {
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Flushed here so that a write error shows before the rename; the end of the block then
        // closes the file.
        if (!out.flush()) Fail(temporary, "cannot be written");
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) Fail(output, "cannot be replaced");
}

std::string CppLiteral(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        // Where char is signed, a byte such as 0xD0 would reach the octal format below as a
        // negative int and print far more than three digits.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            // Octal escapes have a fixed length, so a following digit cannot join them.
            char buf[8];
            // The byte 0xD0 becomes \320. With the ending null that takes five of the eight bytes.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    std::string namesPath, headerPath;
    // Dropping the three arguments of the option puts OUTPUT.cpp at argv[1] whether or not the
    // option was given.
    if (argc >= 4 && std::string(argv[1]) == "--ids") {
        namesPath = argv[2];
        headerPath = argv[3];
        argc -= 3;
        argv += 3;
    }
    // The program name, the output and whole pairs make an even count, at least 4.
    if (argc < 4 || argc % 2 != 0) {
        std::cerr << "usage: kelvo_langgen [--ids NAMES.txt HEADER.h] OUTPUT.cpp BASE FILE [BASE FILE ...]\n";
        return 2;
    }
    std::vector<Table> tables;
    for (int i = 2; i + 1 < argc; i += 2) tables.push_back({argv[i + 1], std::atoi(argv[i])});

    // The map iterates in key order, which is what sorts the generated array by resource id.
    std::map<int, std::string> resources;
    for (const Table& table : tables) ReadTable(table, resources);

    std::ostringstream cpp;
    cpp << "// Generated from the language tables by kelvo_langgen; edit the tables, not this file.\n"
        << "#include \"resources/LangTables.h\"\n\n"
        << "namespace {\n\nconstexpr TLngResource kResources[] = {\n";
    for (const auto& [id, text] : resources) cpp << "    {" << id << ", " << CppLiteral(text) << "},\n";
    cpp << "};\n\n} // namespace\n\n"
        << "std::span<const TLngResource> LngResources() { return kResources; }\n";

    if (!headerPath.empty()) {
        // Left untouched when unchanged, so that a new text rebuilds no includer of the names.
        const std::string header = IdsHeader(ReadNames(namesPath), tables.front(), resources);
        std::ifstream old(headerPath, std::ios::binary);
        std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
        // A header that could not be opened counts as changed, so the first run writes it.
        if (!old || current != header) WriteReplacing(headerPath, header);
    }
    // Comes last: a fault in a table or in the name list has stopped the run before this output is
    // touched.
    WriteReplacing(argv[1], cpp.str());
    return 0;
}
