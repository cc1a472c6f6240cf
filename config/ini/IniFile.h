#pragma once
// A text file of sections and keys read by the Windows private-profile rules, and written back
// so that everything the program does not change stays as the user typed it.
//
// Reading: sections and keys match without regard to case and the first of duplicates wins;
// keys and values are trimmed; one pair of enclosing quotes is stripped; only lines beginning
// with ';' are comments; values are cut at MaxIniValueLength characters.
// Writing: a key is updated in its own line, a missing key is appended at the end of its
// section, a missing section at the end of the file. Every line keeps its own line end; new
// lines get CR LF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A value is read into a buffer of 2048 characters, the terminating zero included.
constexpr size_t MaxIniValueLength = 2047;

// Decimal, "$"-prefixed or "0x"/"0X"-prefixed hexadecimal (more than the prefix), with an
// optional sign; nothing else, and nothing outside 32 bits. Hexadecimal wraps into the signed
// range ("$FFFFFFFF" is -1).
std::optional<int32_t> ParseIniInteger(std::string_view text);

struct TIniEntry {
    std::string Key;
    std::string Value;
};

class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(std::string_view bytes) { Parse(bytes); }

    // Replaces the contents by the file text given.
    void Parse(std::string_view bytes);
    // The file text with every change applied.
    std::string Text() const;
    // True once a write or erase changed the text.
    bool Modified() const { return modified_; }

    // The value as read, or nothing when the section or key is missing (or the key has no '=').
    std::optional<std::string> Read(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    // The distinct keys of the section in the file's order.
    std::vector<std::string> SectionKeys(std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section whole, with its comments: every section of that name.
    void EraseSection(std::string_view section);
    // Erases the section and writes the entries in its place (at the end of the file when it
    // was missing); nothing changes when the section already holds exactly these entries.
    void ReplaceSection(std::string_view section, const std::vector<TIniEntry>& entries);

private:
    enum class LineKind { Other, Comment, Section, Key };
    struct Line {
        std::string Text;
        std::string Eol;
        LineKind Kind = LineKind::Other;
        std::string Name;  // the section or key name, trimmed
        std::string Value; // the value as read (trimmed, unquoted, cut)
        bool HasValue = false;
    };

    static Line MakeLine(std::string text, std::string eol);
    // The first section of that name: the index of its header and one past its last line.
    std::optional<std::pair<size_t, size_t>> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(std::pair<size_t, size_t> range, std::string_view key) const;
    void InsertLine(size_t at, std::string text);
    void AppendSection(std::string_view section);

    std::string bom_;
    std::vector<Line> lines_;
    bool modified_ = false;
};
