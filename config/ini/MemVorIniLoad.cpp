/*
 * Carries the mailer.ini settings between a TVorIni and a TMemVorIni by walking one table, in the
 * same order for loading and saving. A row ties a key to a member or to a pair of functions, with
 * its default and its save rule, and the member's type picks the conversion both ways.
 * LoadMemVorIni remembers two old values, reads over them and answers the window messages to post;
 * SaveMemVorIni refreshes the file's text first and puts the rows on top of it. Neither takes a
 * lock: the callers in MemVorIni.cpp hold updateLock around both.
 */
#include <algorithm>
#include <variant>

#include "config/ini/MemVorIni.h"
#include "config/ini/ProgramDir.h"
#include "core/base/xBase.h"

namespace {

constexpr int32_t BWZListViewFallbacks[] = {70, 70, 70, 70, 70};
constexpr int32_t MainFormFallbacks[] = {247, 100, 569, 397, 0};
constexpr int32_t PollsListViewFallbacks[] = {100, 170, 80, 60, 40, 40, 40, 60};

// Takes the first five numbers and ignores further ones. copy_n does not look at the length of v,
// so the list must hold at least five.
std::array<int32_t, 5> ToBWZWidths(const std::vector<int32_t>& v) {
    std::array<int32_t, 5> widths{};
    std::copy_n(v.begin(), widths.size(), widths.begin());
    return widths;
}

// Needs at least eight numbers in v. Each is narrowed to 16 bits, the width of the live member;
// the writer of PollsListView widens them again.
std::array<int16_t, 8> ToPollsWidths(const std::vector<int32_t>& v) {
    std::array<int16_t, 8> widths{};
    std::transform(v.begin(), v.begin() + widths.size(), widths.begin(),
                   [](int32_t w) { return static_cast<int16_t>(w); });
    return widths;
}

// Fixes the field order of the list: 247,100,569,397,0 becomes Left 247, Top 100, Width 569,
// Height 397 and State 0. All five elements must be present.
TMainFormPos ToMainFormPos(const std::vector<int32_t>& v) {
    return {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
            static_cast<int16_t>(v[3]), static_cast<uint8_t>(v[4])};
}

// Has to list the fields in the order ToMainFormPos reads them, or a save followed by a load would
// swap them.
std::vector<int32_t> MainFormFields(const TMainFormPos& p) {
    return {p.Left, p.Top, p.Width, p.Height, p.State};
}

// How a setting goes back to the file: always, only when it holds a text (an empty path leaves
// the file's own), or never (the keys that only the user sets by hand).
enum class TSave { Always, WhenSet, Never };

// A setting with a form of its own: its reader and its writer (nullptr when it is never written).
struct TCustomSetting {
    void (*Load)(const TVorIni& ini, TMemVorIni& t);
    void (*Save)(TVorIni& ini, const TMemVorIni& s);
};

// One setting of mailer.ini: its key, the member that holds it and its default. A uint32_t member
// is a colour; a text of InProgramDir defaults to a name under the program directory.
struct TIniSetting {
    // For a custom setting the key only labels the row: its functions name the keys they use
    // themselves, so a changed key has to be changed there too.
    TVorIniKey Key;
    // The alternative held decides which reader and writer run. int32_t and uint32_t are distinct
    // types, which is what lets a colour be told from a number.
    std::variant<int32_t TMemVorIni::*, uint8_t TMemVorIni::*, bool TMemVorIni::*, uint32_t TMemVorIni::*,
                 std::string TMemVorIni::*, TCustomSetting>
        Field;
    int32_t IntDefault;
    // Serves colours, texts and paths. It is only a view, so the text must outlive the table;
    // string literals do.
    std::string_view TextDefault;
    TSave Save;
    bool InProgramDir;
};

TIniSetting Integer(TVorIniKey key, int32_t TMemVorIni::*field, int32_t def, TSave save) {
    return {key, field, def, {}, save, false};
}
TIniSetting Byte(TVorIniKey key, uint8_t TMemVorIni::*field, int32_t def, TSave save) {
    return {key, field, def, {}, save, false};
}
TIniSetting Flag(TVorIniKey key, bool TMemVorIni::*field, bool def, TSave save) {
    return {key, field, def ? 1 : 0, {}, save, false};
}
TIniSetting Color(TVorIniKey key, uint32_t TMemVorIni::*field, std::string_view def) {
    return {key, field, 0, def, TSave::Always, false};
}
TIniSetting Text(TVorIniKey key, std::string TMemVorIni::*field, std::string_view def) {
    return {key, field, 0, def, TSave::Always, false};
}
// An empty live path is not written, and the default handed to the reader is the name joined to
// the program directory.
TIniSetting Path(TVorIniKey key, std::string TMemVorIni::*field, std::string_view underProgramDir) {
    return {key, field, 0, underProgramDir, TSave::WhenSet, true};
}
// Derives the save rule from the writer: nullptr gives Never, and SaveMemVorIni skips such rows
// before it would call through the pointer.
TIniSetting Custom(TVorIniKey key, TCustomSetting custom) {
    return {key, custom, 0, {}, custom.Save ? TSave::Always : TSave::Never, false};
}

constexpr auto Always = TSave::Always;
constexpr auto Never = TSave::Never;

// Every setting of mailer.ini, each once, read by ReadVorIniValues and written back by
// SaveMemVorIni in this order (a key new to the file is added in it).
const std::vector<TIniSetting>& IniSettings() {
    namespace K = VorIniKey;
    // Built on the first call and shared afterwards; the language lets one thread build it while
    // others wait.
    static const std::vector<TIniSetting> settings = {
        Path(K::FlagsDir, &TMemVorIni::FlagsDir, "FLAGS"),
        Color(K::GaugeFore, &TMemVorIni::GaugeFore, "0"),
        Color(K::GaugeBack, &TMemVorIni::GaugeBack, "A0DFE0"),
        Color(K::LoggerFore, &TMemVorIni::LoggerFore, "FFFFFF"),
        Color(K::LoggerBack, &TMemVorIni::LoggerBack, "957664"),
        Color(K::BadWazooFore, &TMemVorIni::BadWazooFore, "000000"),
        Color(K::BadWazooBack, &TMemVorIni::BadWazooBack, "FFFFFF"),
        Color(K::InfoPanel, &TMemVorIni::InfoPanel, "00FF80"),
        Flag(K::UseSpace, &TMemVorIni::UseSpace, true, Always),
        Custom({K::ExtAppsSection, {}},
               {[](const TVorIni& ini, TMemVorIni& t) { t.ExtApps = ini.ReadExtApps(); },
                [](TVorIni& ini, const TMemVorIni& s) { ini.WriteExtApps(s.ExtApps); }}),
        Custom(K::BWZListView,
               {[](const TVorIni& ini, TMemVorIni& t) {
                    t.BWZListView =
                        ToBWZWidths(ini.ReadIntList(K::BWZListView, "70,70,70,70,70", BWZListViewFallbacks));
                },
                [](TVorIni& ini, const TMemVorIni& s) { ini.WriteIntList(K::BWZListView, s.BWZListView); }}),
        Custom(K::MainForm, {[](const TVorIni& ini, TMemVorIni& t) {
                                 t.MainForm = ToMainFormPos(
                                     ini.ReadIntList(K::MainForm, "247,100,569,397,1", MainFormFallbacks));
                             },
                             [](TVorIni& ini, const TMemVorIni& s) {
                                 ini.WriteIntList(K::MainForm, MainFormFields(s.MainForm));
                             }}),
        Custom(K::PollsListView,
               {[](const TVorIni& ini, TMemVorIni& t) {
                    t.PollsListView = ToPollsWidths(ini.ReadIntList(
                        K::PollsListView, "100,170,80,60,40,40,40,60", PollsListViewFallbacks));
                },
                [](TVorIni& ini, const TMemVorIni& s) {
                    std::vector<int32_t> widths(s.PollsListView.begin(), s.PollsListView.end());
                    ini.WriteIntList(K::PollsListView, widths);
                }}),
        // The [Polls] counters, each key of its own.
        Custom({K::Busy.Section, {}},
               {[](const TVorIni& ini, TMemVorIni& t) { t.SetPollsFlags(ini.ReadPollsFlags()); },
                [](TVorIni& ini, const TMemVorIni& s) { ini.WritePollsFlags(s.PollsFlags); }}),
        Flag(K::TransmitHold, &TMemVorIni::TransmitHold, true, Always),
        Flag(K::DirectAsNormal, &TMemVorIni::DirectAsNormal, true, Always),
        Text(K::FileAskFlags, &TMemVorIni::FileAskFlags, "1011"),
        Flag(K::GridLinesInBWZ, &TMemVorIni::GridLinesInBWZ, false, Always),
        Flag(K::DisableHTMLHelp, &TMemVorIni::DisableHTMLHelp, true, Always),
        Flag(K::GridLinesInPV, &TMemVorIni::GridLinesInPV, false, Always),
        Custom(K::DefaultZone,
               {[](const TVorIni& ini, TMemVorIni& t) { t.DefaultZone = ini.ReadDefaultZone(); },
                [](TVorIni& ini, const TMemVorIni& s) { ini.WriteDefaultZone(s.DefaultZone); }}),
        Path(K::HomeDir, &TMemVorIni::HomeDir, ""),
        Path(K::Config, &TMemVorIni::Config, ""),
        Path(K::TempInbound, &TMemVorIni::TempInbound, "INTMP"),
        Path(K::SecureInbound, &TMemVorIni::SecureInbound, "INSEC"),
        Path(K::Logs, &TMemVorIni::Logs, "LOG"),
        Path(K::Outbound, &TMemVorIni::Outbound, "OUT"),
        Path(K::Inbound, &TMemVorIni::Inbound, "IN"),
        Byte(K::Language, &TMemVorIni::Language, 1, Always),
        Flag(K::SessionOKFlag, &TMemVorIni::SessionOKFlag, false, Always),
        Flag(K::SessionAbortedFlag, &TMemVorIni::SessionAbortedFlag, false, Always),
        Custom(K::Synch,
               {[](const TVorIni& ini, TMemVorIni& t) {
                    t.Synch = ParseFidoAddr(ini.ReadString(K::Synch, "0:0/0.0")).value_or(TFidoAddress{});
                },
                // "2:5020/1.0" and "2:5020/1" name one address: a hand-typed form stays as it was typed.
                [](TVorIni& ini, const TMemVorIni& s) {
                    // A text in the file that does not parse gives an empty optional, which
                    // differs from every address, so it is replaced by the live one.
                    if (ParseFidoAddr(ini.ReadString(K::Synch, "")) != s.Synch)
                        ini.WriteString(K::Synch, FidoAddrStr(s.Synch));
                }}),
        Flag(K::AlwaysInTray, &TMemVorIni::AlwaysInTray, true, Always),
        Flag(K::ExtBanner, &TMemVorIni::ExtBanner, true, Always),

        Integer(K::CPS_MinBytes, &TMemVorIni::CPS_MinBytes, 256, Never),
        Integer(K::CPS_MinSecs, &TMemVorIni::CPS_MinSecs, 10, Never),
        Byte(K::FlagsCheckPeriod, &TMemVorIni::FlagsCheckPeriod, 31, Never),
        Integer(K::FreeSpaceLimit, &TMemVorIni::FreeSpaceLimit, 0, Never),
        Integer(K::MaxBsyAge, &TMemVorIni::MaxBsyAge, 480, Never),
        Integer(K::MaxTimeDiff, &TMemVorIni::MaxTimeDiff, 45, Never),
        Integer(K::ExtTimeOut, &TMemVorIni::ExtTimeOut, 0, Never),
        Integer(K::MaxBWZAge, &TMemVorIni::MaxBWZAge, 3, Never),
        Flag(K::UseOEM, &TMemVorIni::UseOEM, true, Never),
        Integer(K::InitTime, &TMemVorIni::InitTime, 120, Never),
        Flag(K::QuickScan, &TMemVorIni::QuickScan, true, Never),
        Flag(K::DoubleClick, &TMemVorIni::DoubleClick, false, Never),
        Flag(K::UsePing, &TMemVorIni::UsePing, true, Never),
        // A blank password would let any caller in; it keeps the console off like "Disabled".
        Custom(K::RemotePassword, {[](const TVorIni& ini, TMemVorIni& t) {
                                       t.RemotePassword =
                                           ini.ReadString(K::RemotePassword, RemoteConsoleDisabled);
                                       if (t.RemotePassword.empty()) t.RemotePassword = RemoteConsoleDisabled;
                                   },
                                   nullptr}),
    };
    return settings;
}

// Joins several lambdas into one callable with an overload per member type, as std::visit needs.
// Both visits below must cover each alternative of Field: a type added to the variant without its
// lambda stops the build.
template <typename... Fs> struct TOverloaded : Fs... { using Fs::operator()...; };
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename... Fs> TOverloaded(Fs...) -> TOverloaded<Fs...>;

} // namespace

// Overwrites the member of each row whatever t held before, so a reload also puts keys deleted
// from the file back to their defaults.
void ReadVorIniValues(const TVorIni& ini, TMemVorIni& t) {
    const std::string programDir = ProgramDirectory();
    for (const TIniSetting& setting : IniSettings()) {
        const TVorIniKey key = setting.Key;
        std::visit(TOverloaded{
                       [&](int32_t TMemVorIni::*f) { t.*f = ini.ReadInteger(key, setting.IntDefault); },
                       [&](uint8_t TMemVorIni::*f) {
                           t.*f = static_cast<uint8_t>(ini.ReadInteger(key, setting.IntDefault));
                       },
                       [&](bool TMemVorIni::*f) { t.*f = ini.ReadBool(key, setting.IntDefault != 0); },
                       [&](uint32_t TMemVorIni::*f) { t.*f = ini.ReadColor(key, setting.TextDefault); },
                       [&](std::string TMemVorIni::*f) {
                           // Only the default is put under the program directory, which ends in
                           // "/": "/opt/mailer/" and "LOG" make "/opt/mailer/LOG". A path named in
                           // the file is taken as ReadString answers it.
                           std::string def(setting.TextDefault);
                           t.*f = ini.ReadString(key, setting.InProgramDir ? programDir + def : def);
                       },
                       [&](const TCustomSetting& custom) { custom.Load(ini, t); },
                   },
                   setting.Field);
    }
}

// Unless atCreation is set, target must hold the previous settings, since changes are found by
// comparing before and after the read; Reload passes a copy of the live ones. If Language goes
// from 1 to 2 and UseSpace stays, the answer is WM_SET_LANGUAGE with 2, then WM_SET_COLORS. At
// creation there are no earlier settings to compare with, so the list stays empty.
std::vector<TIniNotice> LoadMemVorIni(const TVorIni& ini, TMemVorIni& target, bool atCreation) {
    std::vector<TIniNotice> notices;
    const bool oldUseSpace = target.UseSpace;
    const uint8_t oldLanguage = target.Language;
    ReadVorIniValues(ini, target);
    if (target.UseSpace != oldUseSpace && !atCreation)
        notices.push_back({WM_SET_TIMEOUT_KEY, target.UseSpace});
    // Set at creation too, and before the caller posts any notice.
    UseHtmlHelp = !target.DisableHTMLHelp;
    if (target.Language != oldLanguage && !atCreation) notices.push_back({WM_SET_LANGUAGE, target.Language});
    // Colours are not compared, so each reload announces them even when they are unchanged.
    if (!atCreation) notices.push_back({WM_SET_COLORS, 0});
    return notices;
}

bool SaveMemVorIni(TVorIni& ini, const TMemVorIni& s, std::string& error) {
    // Has to come before the writes: they go into the text held by ini, and a text read earlier
    // would undo what the user has edited since. When it fails, nothing is written.
    if (!ini.Refresh(error)) return false;
    for (const TIniSetting& setting : IniSettings()) {
        // Keys set only by hand stay as they are in the file. The test also keeps a custom row
        // without a writer away from the call below.
        if (setting.Save == TSave::Never) continue;
        const TVorIniKey key = setting.Key;
        std::visit(TOverloaded{
                       [&](int32_t TMemVorIni::*f) { ini.WriteInteger(key, s.*f); },
                       [&](uint8_t TMemVorIni::*f) { ini.WriteInteger(key, s.*f); },
                       [&](bool TMemVorIni::*f) { ini.WriteBool(key, s.*f); },
                       [&](uint32_t TMemVorIni::*f) { ini.WriteColor(key, s.*f); },
                       [&](std::string TMemVorIni::*f) {
                           if (setting.Save == TSave::Always || !(s.*f).empty()) ini.WriteString(key, s.*f);
                       },
                       [&](const TCustomSetting& custom) { custom.Save(ini, s); },
                   },
                   setting.Field);
    }
    // The rows have only changed the text in memory; this call brings it to the disk, and its
    // failure is the answer.
    return ini.UpdateFile(error);
}
