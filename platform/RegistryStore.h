#pragma once
// The registry stand-in: a small typed key/value store (strings and 32-bit integers) in a text
// file, one section per key path:
//
//   [Software\Kelvo]
//   HelpLng=str:eng
//   LogThreadTimes=int:1
//
// The file is $KELVO_REGISTRY when set, else ${XDG_CONFIG_HOME:-$HOME/.config}/kelvo/registry.ini,
// mode 0600, and is written to a temporary file in its directory, synced and renamed. Key paths
// and value names compare without regard to case, as the registry's do. Every line is kept as it
// stands (its line end too) unless its value is changed, so a rewrite of an unchanged store is
// byte-identical; lines the store cannot read are kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plat {

using RegistryValue = std::variant<std::string, int32_t>;

std::string RegistryStorePath();

class RegistryStore {
public:
    // A missing file is an empty store; false (last error set) when the file cannot be read.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;

    bool HasKey(std::string_view key) const;
    void CreateKey(std::string_view key);
    std::optional<RegistryValue> Read(std::string_view key, std::string_view name) const;
    void Write(std::string_view key, std::string_view name, const RegistryValue& value);

    std::string Text() const;
    void Parse(std::string_view text);

private:
    struct Line {
        std::string Name; // empty for a line the store cannot read
        RegistryValue Value;
        std::string Raw; // the line as read, its end included; empty once the value changed
    };
    struct Section {
        std::string Key;
        std::string Raw; // the "[key]" line as read; empty for a new section
        std::vector<Line> Lines;
    };
    Section* FindSection(std::string_view key);
    const Section* FindSection(std::string_view key) const;

    std::vector<Line> header_;
    std::vector<Section> sections_;
};

// Key paths as the store keeps them: "\" separators ("/" accepted), no empty parts.
std::string NormalRegistryKey(std::string_view key);
// Not empty, no control characters, no "[" or "]".
bool IsValidRegistryKey(std::string_view key);

// One read or one change of the store, under a process-wide lock. The file is parsed once and
// read again only when it changed on disk (another program, or an editor); a change that
// writes the value the store already holds leaves the file alone.
bool RegistryKeyExists(std::string_view key);
bool RegistryCreateKey(std::string_view key);
std::optional<RegistryValue> RegistryRead(std::string_view key, std::string_view name);
bool RegistryWrite(std::string_view key, std::string_view name, const RegistryValue& value);

} // namespace plat
