/*
 * Keeps typed values in a sectioned text file and serves them from one parsed copy in memory. The
 * free functions that read or change the store take storeLock, work out the path and ask
 * CurrentStore for that copy, which is parsed anew when the path or the file's identity differs. A
 * change is made in the copy first; SaveCurrent then builds the whole text and replaces the file.
 * Parse and Text mirror each other: Parse keeps the raw bytes of each line, and Text puts them out
 * again unless the line is new or its value changed.
 */
#include "platform/RegistryStore.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/DirectoryCalls.h"
#include "platform/Errors.h"
#include "platform/StoredFiles.h"

namespace plat {
namespace {

constexpr std::string_view StrTag = "str:";
constexpr std::string_view IntTag = "int:";

// Folds ASCII letters only, whatever the locale. Bytes above 0x7F, as in UTF-8 names, stay as they
// are, so accented letters must match exactly.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Control characters, the backslash and the given specials become "\xHH".
std::string Escape(std::string_view s, std::string_view specials) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // Where char is signed, a byte from 0x80 up would be negative: it would pass the test for
        // control characters and index outside digits.
        auto u = static_cast<unsigned char>(c);
        // A line break inside a value would end its line in the file, and a bare backslash would
        // be read as the start of an escape. A line feed (0x0A) gives digits[0] and digits[10],
        // hence "\x0A".
        if (u < 0x20 || u == 0x7F || c == '\\' || specials.find(c) != std::string_view::npos) {
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses Escape, taking hex digits of either case. Any other use of a backslash gives nothing,
// so that Parse keeps the line as unreadable instead of storing a guess.
std::optional<std::string> Unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // i + 3 is the index of the second digit. For "\x41" at the end of the text it is size - 1
        // and passes; for "\x4" it equals the size and is refused.
        if (i + 3 >= s.size() || s[i + 1] != 'x') return std::nullopt;
        int high = Hex(s[i + 2]), low = Hex(s[i + 3]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 3;
    }
    return out;
}

// The tag decides the type and is matched with regard to case; text without a known tag gives
// nothing.
std::optional<RegistryValue> ParseValue(std::string_view text) {
    if (text.starts_with(StrTag)) {
        std::optional<std::string> s = Unescape(text.substr(StrTag.size()));
        if (!s) return std::nullopt;
        return RegistryValue(*s);
    }
    if (text.starts_with(IntTag)) {
        std::string_view digits = text.substr(IntTag.size());
        int64_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        // The whole rest must be a number, so "int:12x" is refused. Signed and unsigned 32-bit
        // spellings are both taken: 4294967295 passes the range test and becomes -1 in the cast
        // below.
        if (ec != std::errc() || end != digits.data() + digits.size() || v < INT32_MIN || v > UINT32_MAX)
            return std::nullopt;
        return RegistryValue(static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
    return std::nullopt;
}

// Integers are written signed, so -1 becomes "int:-1" even if it was read as 4294967295.
std::string ValueText(const RegistryValue& value) {
    if (const int32_t* i = std::get_if<int32_t>(&value)) return std::string(IntTag) + std::to_string(*i);
    return std::string(StrTag) + Escape(std::get<std::string>(value), "");
}

// Gives an empty string for a bare file name, and also for a file directly below the root; Save
// then creates no directory.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// What tells a changed store file from the one parsed last.
struct FileIdentity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};

    bool operator==(const FileIdentity& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec &&
               Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

// A file that stat cannot reach gives the default identity. Two such results compare equal, so the
// empty store of a missing file is cached too.
FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.Exists = true;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Size = st.st_size;
    id.Modified = st.st_mtim;
    id.Changed = st.st_ctim;
    return id;
}

// The store as last read or written, so that a value read does not parse the file again.
struct CachedStore {
    std::string Path;
    FileIdentity Identity;
    RegistryStore Store;
    bool Valid = false;
};

// Guards cache. The pointer CurrentStore returns leads into cache, so the lock must be held for as
// long as that pointer is used.
std::mutex storeLock;
CachedStore cache;

// The current store, read again when the file changed since; false when it cannot be read.
RegistryStore* CurrentStore(const std::string& path) {
    // Taken before the file is read: if the file changes between the two steps, the older identity
    // is kept with the newer text, and the next call sees a difference and reads again.
    FileIdentity id = IdentityOf(path);
    if (cache.Valid && cache.Path == path && cache.Identity == id) return &cache.Store;
    // Load empties the store before it reads, so after a failure the copy must not be taken for
    // the file's content.
    cache.Valid = false;
    if (!cache.Store.Load(path)) return nullptr;
    cache.Path = path;
    cache.Identity = id;
    cache.Valid = true;
    return &cache.Store;
}

// Writes out the changed copy. Valid stays false when saving fails, so the next call reads the
// file again and the unsaved change is dropped.
bool SaveCurrent(const std::string& path) {
    cache.Valid = false;
    if (!cache.Store.Save(path)) return false;
    // Saving replaces the file, which changes its identity; without the new one the next call
    // would parse the text just written.
    cache.Identity = IdentityOf(path);
    cache.Valid = true;
    return true;
}

} // namespace

// Separators at the start or after another one are dropped, which leaves at most one at the end to
// remove. "/Software//Kelvo/" becomes "Software\Kelvo"; a key of separators alone becomes empty.
std::string NormalRegistryKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Variables that are set but empty count as unset. The environment is read at each call, and
// CurrentStore compares the path, so a changed variable leads to the other file.
std::string RegistryStorePath() {
    if (const char* own = std::getenv("KELVO_REGISTRY"); own && *own) return own;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else
        base = std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
    return base + "/kelvo/registry.ini";
}

// The first section with the key wins; a later duplicate stays in the file but is not consulted.
// The pointer holds until sections_ changes.
RegistryStore::Section* RegistryStore::FindSection(std::string_view key) {
    std::string normal = NormalRegistryKey(key);
    for (Section& s : sections_)
        if (SameNoCase(s.Key, normal)) return &s;
    return nullptr;
}

const RegistryStore::Section* RegistryStore::FindSection(std::string_view key) const {
    // The cast lets both overloads share one search, which modifies nothing.
    return const_cast<RegistryStore*>(this)->FindSection(key);
}

bool RegistryStore::HasKey(std::string_view key) const {
    return FindSection(key) != nullptr;
}

void RegistryStore::CreateKey(std::string_view key) {
    if (!FindSection(key)) sections_.push_back(Section{NormalRegistryKey(key), {}, {}});
}

// Gives a copy of the value, or nothing when the section or the name is missing. Unreadable lines
// have an empty Name and are skipped, so an empty name finds nothing. Of duplicate names, the
// first counts.
std::optional<RegistryValue> RegistryStore::Read(std::string_view key, std::string_view name) const {
    const Section* s = FindSection(key);
    if (!s) return std::nullopt;
    for (const Line& line : s->Lines)
        if (!line.Name.empty() && SameNoCase(line.Name, name)) return line.Value;
    return std::nullopt;
}

void RegistryStore::Write(std::string_view key, std::string_view name, const RegistryValue& value) {
    CreateKey(key);
    // Looked up after CreateKey, because adding a section can move the others in memory.
    Section* s = FindSection(key);
    for (Line& line : s->Lines)
        if (!line.Name.empty() && SameNoCase(line.Name, name)) {
            // Equality covers the type as well: the string "1" and the integer 1 differ, and
            // writing one over the other changes the line.
            if (line.Value == value) return;
            line.Value = value;
            // An empty Raw makes Text build the line from Name and Value; otherwise the old text
            // would be written out again.
            line.Raw.clear();
            return;
        }
    s->Lines.push_back(Line{std::string(name), value, {}});
}

void RegistryStore::Parse(std::string_view text) {
    header_.clear();
    sections_.clear();
    while (!text.empty()) {
        size_t eol = text.find('\n');
        // The raw piece includes its line feed, and a last line without one is taken whole. The
        // line end is stripped only from the view that is parsed, which handles both LF and CRLF
        // files.
        std::string_view raw = eol == std::string_view::npos ? text : text.substr(0, eol + 1);
        text.remove_prefix(raw.size());
        std::string_view line = raw;
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections_.push_back(
                Section{NormalRegistryKey(line.substr(1, line.size() - 2)), std::string(raw), {}});
            continue;
        }
        // Starts out as an unreadable line. Name and Value are filled in only if both parts parse
        // and the name is not empty, so comments, blank lines and damaged entries survive a
        // rewrite.
        Line parsed{{}, {}, std::string(raw)};
        size_t eq = line.find('=');
        // The first "=" splits the line, so a value may contain more of them. A commented entry
        // such as ";a=int:1" must not count as a value.
        if (eq != std::string_view::npos && !line.starts_with(";")) {
            std::optional<std::string> name = Unescape(line.substr(0, eq));
            std::optional<RegistryValue> value = ParseValue(line.substr(eq + 1));
            if (name && value && !name->empty()) {
                parsed.Name = *name;
                parsed.Value = *value;
            }
        }
        (sections_.empty() ? header_ : sections_.back().Lines).push_back(std::move(parsed));
    }
}

std::string RegistryStore::Text() const {
    std::string out;
    // A line made here follows a last line that had no line end.
    auto add = [&out](const std::string& made) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += made;
    };
    // Lines before the first section always have their raw text, since Write adds lines to
    // sections only.
    for (const Line& line : header_) out += line.Raw;
    for (const Section& s : sections_) {
        if (s.Raw.empty())
            add("[" + s.Key + "]\n");
        else
            out += s.Raw;
        for (const Line& line : s.Lines) {
            // In names "=", "[" and ";" are escaped too, since Parse splits at the first "=" and
            // gives "[" and ";" a meaning at the start of a line: "a=b" is written as "a\x3Db".
            if (!line.Raw.empty())
                out += line.Raw;
            else
                add(Escape(line.Name, "=[;") + "=" + ValueText(line.Value) + "\n");
        }
    }
    return out;
}

bool RegistryStore::Load(const std::string& path) {
    header_.clear();
    sections_.clear();
    std::string text;
    WholeFileStatus status = ReadStoredFile(path, text);
    if (status == WholeFileStatus::Failed) return false;
    Parse(text);
    return true;
}

bool RegistryStore::Save(const std::string& path) const {
    std::string dir = DirectoryOf(path);
    if (!dir.empty() && !CreatePrivateDirectory(dir)) return false;
    std::string error;
    if (ReplaceFileAtomically(path, Text(), ReplaceMode::OwnerOnly, error)) return true;
    // Callers learn the reason from the last error, so a failure that set none is reported as a
    // write fault.
    if (LastError() == ErrorSuccess) SetLastError(ErrorWriteFault);
    return false;
}

// False means either that the key is absent or that the store could not be read.
bool RegistryKeyExists(std::string_view key) {
    std::lock_guard lock(storeLock);
    const RegistryStore* store = CurrentStore(RegistryStorePath());
    return store && store->HasKey(key);
}

// A section line holds its key unescaped, so a line break in the key would split that line in two.
bool IsValidRegistryKey(std::string_view key) {
    if (NormalRegistryKey(key).empty()) return false;
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || c == ']' || c == '[') return false;
    return true;
}

bool RegistryCreateKey(std::string_view key) {
    if (!IsValidRegistryKey(key)) {
        SetLastError(ErrorInvalidName);
        return false;
    }
    std::lock_guard lock(storeLock);
    std::string path = RegistryStorePath();
    RegistryStore* store = CurrentStore(path);
    if (!store) return false;
    // An existing key needs no write, so the file keeps its identity and the cache stays valid.
    if (store->HasKey(key)) return true;
    store->CreateKey(key);
    return SaveCurrent(path);
}

std::optional<RegistryValue> RegistryRead(std::string_view key, std::string_view name) {
    std::lock_guard lock(storeLock);
    const RegistryStore* store = CurrentStore(RegistryStorePath());
    if (!store) return std::nullopt;
    return store->Read(key, name);
}

bool RegistryWrite(std::string_view key, std::string_view name, const RegistryValue& value) {
    if (!IsValidRegistryKey(key) || name.empty()) {
        SetLastError(ErrorInvalidName);
        return false;
    }
    std::lock_guard lock(storeLock);
    std::string path = RegistryStorePath();
    RegistryStore* store = CurrentStore(path);
    if (!store) return false;
    // A missing value compares unequal to any value, so only a stored value of the same type and
    // content skips the write.
    if (store->Read(key, name) == value && store->HasKey(key)) return true;
    store->Write(key, name, value);
    return SaveCurrent(path);
}

} // namespace plat
