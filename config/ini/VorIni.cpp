/*
 * Converts typed settings to and from the ini text that the base class keeps in memory. OpenVorIni
 * only creates the global object and reads nothing, so Refresh has to run before the readers see
 * the file's values. Writers change the text alone, and UpdateFile brings it to disk. The list and
 * tool readers cut their fields out of one string value with the two view helpers at the top.
 */
#include "config/ini/VorIni.h"

#include "config/ini/ProgramDir.h"
#include "core/text/xText.h"
#include "platform/Errors.h"
#include "platform/FileOpen.h"
#include "platform/StoredFiles.h"

namespace {

constexpr std::string_view ExtAppMissing = "n/a";
constexpr uint32_t MaxZone = 4095;

std::unique_ptr<TVorIni> globalVorIni;

// The result points into the caller's text and lives no longer than it. A text of blanks alone
// gives an empty view.
std::string_view TrimmedView(std::string_view s) {
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The n-th (1-based) maximal run of characters other than the delimiter; empty when fewer.
std::string_view NthWord(std::string_view s, size_t n, char delimiter) {
    // Adjoining delimiters count as one: in "a||b" word 1 is "a" and word 2 is "b", never an empty
    // word.
    size_t pos = 0;
    for (size_t word = 1;; ++word) {
        pos = s.find_first_not_of(delimiter, pos);
        if (pos == std::string_view::npos) return {};
        // Without a further delimiter the word runs to the end of the text.
        size_t end = std::min(s.find(delimiter, pos), s.size());
        if (word == n) return s.substr(pos, end - pos);
        pos = end;
    }
}

} // namespace

bool TVorIni::Refresh(std::string& error) {
    std::string bytes;
    if (plat::ReadStoredFile(fileName_, bytes) == plat::WholeFileStatus::Failed) {
        error = plat::SystemErrorText(plat::LastError());
        return false;
    }
    Parse(bytes);
    return true;
}

bool TVorIni::UpdateFile(std::string& error) {
    if (!Modified()) return true;
    plat::FileStatus status;
    // When the status cannot be had, as for a file that does not exist yet, the write below goes
    // ahead and creates it.
    if (plat::StatPath(fileName_, status) && !status.IsDirectory && status.ReadOnly) {
        leftReadOnly_ = true;
        return true;
    }
    if (!plat::ReplaceFileAtomically(fileName_, Text(), plat::ReplaceMode::OwnerOnly, error)) return false;
    // Parsing the written text makes it the new unchanged state, as Refresh does, so a second call
    // returns at the first test.
    Parse(Text());
    return true;
}

uint32_t TVorIni::ReadColor(TVorIniKey key, std::string_view def) const {
    std::string text = ReadString(key, def);
    // One "$" is dropped and one put back, so "$0000FF" and "0000FF" both reach the parser as
    // "$0000FF" and give 255.
    if (text.starts_with('$')) text.erase(0, 1);
    return static_cast<uint32_t>(ParseIniInteger("$" + text).value_or(0));
}

void TVorIni::WriteColor(TVorIniKey key, uint32_t color) {
    WriteString(key, Format("%.6X", color));
}

uint16_t TVorIni::ReadDefaultZone() const {
    // The cast turns a negative number into a huge one, so the single upper test catches both
    // ends: -1 becomes 4294967295 and gives 2.
    auto zone = static_cast<uint32_t>(ReadInteger(VorIniKey::DefaultZone, DefaultZoneFallback));
    return zone > MaxZone ? DefaultZoneFallback : static_cast<uint16_t>(zone);
}

void TVorIni::WriteDefaultZone(uint16_t zone) {
    WriteInteger(VorIniKey::DefaultZone, zone > MaxZone ? DefaultZoneFallback : zone);
}

std::vector<int32_t> TVorIni::ReadIntList(TVorIniKey key, std::string_view def,
                                          std::span<const int32_t> fallbacks) const {
    std::string text = ReadString(key, def);
    // The fallbacks fix the length of the result. With fallbacks 1, 2, 3 the text "10,x" gives 10,
    // 2, 3, and a fourth field would be ignored.
    std::vector<int32_t> values(fallbacks.begin(), fallbacks.end());
    std::string_view rest = text;
    for (size_t i = 0; i < values.size() && !rest.empty(); ++i) {
        size_t comma = rest.find(',');
        if (auto v = ParseIniInteger(TrimmedView(rest.substr(0, comma)))) values[i] = *v;
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return values;
}

void TVorIni::WriteIntList(TVorIniKey key, std::span<const int32_t> values) {
    std::string text;
    for (int32_t v : values) text += (text.empty() ? "" : ",") + Format("%d", v);
    WriteString(key, text);
}

TVorFidoPollsFlags TVorIni::ReadPollsFlags() const {
    TVorFidoPollsFlags flags;
    // These defaults stand for missing keys and differ from the zeros of a freshly made
    // TVorFidoPollsFlags.
    flags.Busy = ReadInteger(VorIniKey::Busy, 99);
    flags.NoC = ReadInteger(VorIniKey::NoC, 10);
    flags.Fail = ReadInteger(VorIniKey::Fail, 10);
    flags.Retry = ReadInteger(VorIniKey::Retry, 100);
    flags.StandOff = ReadInteger(VorIniKey::StandOff, 1);
    flags.TimeDial = ReadInteger(VorIniKey::TimeDial, 120);
    return flags;
}

void TVorIni::WritePollsFlags(const TVorFidoPollsFlags& flags) {
    WriteInteger(VorIniKey::Busy, flags.Busy);
    WriteInteger(VorIniKey::NoC, flags.NoC);
    WriteInteger(VorIniKey::Fail, flags.Fail);
    WriteInteger(VorIniKey::Retry, flags.Retry);
    WriteInteger(VorIniKey::StandOff, flags.StandOff);
    WriteInteger(VorIniKey::TimeDial, flags.TimeDial);
}

std::vector<TExtApp> TVorIni::ReadExtApps() const {
    std::vector<TExtApp> apps;
    for (const std::string& key : SectionKeys(VorIniKey::ExtAppsSection)) {
        if (apps.size() == MaxExtApps) break;
        std::string value = ReadString(VorIniKey::ExtAppsSection, key, ExtAppMissing);
        // A value without a bar becomes the command line as a whole, with an empty caption. Each
        // part is cut at MaxExtAppText characters.
        apps.push_back({std::string(NthWord(value, 1, '|').substr(0, MaxExtAppText)),
                        std::string(NthWord(value, 2, '|').substr(0, MaxExtAppText))});
    }
    return apps;
}

void TVorIni::WriteExtApps(const std::vector<TExtApp>& apps) {
    std::vector<TIniEntry> entries;
    // Tools beyond MaxExtApps are dropped, which matches the limit of ReadExtApps.
    for (size_t i = 0; i < apps.size() && i < MaxExtApps; ++i)
        entries.push_back({Format("App%.2d", i + 1), apps[i].CmdLine + "|" + apps[i].Caption});
    ReplaceSection(VorIniKey::ExtAppsSection, entries);
}

void OpenVorIni(std::string_view fileName) {
    std::string name(fileName);
    if (name.empty() || !plat::PathExists(name)) name = ProgramDirectory() + std::string(VorIniDefaultName);
    // Opening again frees the previous object, so pointers got from VorIni before this call must
    // not be used afterwards.
    globalVorIni = std::make_unique<TVorIni>(std::move(name));
}

void CloseVorIni() {
    globalVorIni.reset();
}

TVorIni* VorIni() {
    return globalVorIni.get();
}
