#pragma once
// The in-memory copy of the mailer.ini settings. Readers take a snapshot (MemVorIni) that stays
// valid and unchanged for as long as they hold it; a reload or an in-memory change builds a new
// object and publishes it whole, so a reader on another thread never sees a string replaced
// under it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini/VorIni.h"
#include "core/ftn/xFido.h"
#include "core/ui/HelpFiles.h" // UseHtmlHelp, which every load sets from [Main] DisableHTMLHelp

// [Remote] Password with this value (or empty) keeps the remote console off.
constexpr std::string_view RemoteConsoleDisabled = "Disabled";

struct TMainFormPos {
    int16_t Left = 0;
    int16_t Top = 0;
    int16_t Width = 0;
    int16_t Height = 0;
    uint8_t State = 0;
    bool operator==(const TMainFormPos&) const = default;
};

struct TMemVorIni {
    int32_t CPS_MinBytes = 0;
    int32_t CPS_MinSecs = 0;
    int32_t ExtTimeOut = 0;
    uint8_t FlagsCheckPeriod = 0;
    std::string FlagsDir;
    uint32_t GaugeFore = 0;
    uint32_t GaugeBack = 0;
    uint32_t LoggerFore = 0;
    uint32_t LoggerBack = 0;
    uint32_t BadWazooFore = 0;
    uint32_t BadWazooBack = 0;
    int32_t MaxBWZAge = 0;
    int32_t InitTime = 0;
    bool AlwaysInTray = false;
    bool DoubleClick = false;
    bool UseSpace = false;
    bool ExtBanner = false;
    bool UsePing = false;
    bool UseOEM = false;
    bool QuickScan = false;
    std::vector<TExtApp> ExtApps; // at most MaxExtApps
    std::array<int32_t, 5> BWZListView{};
    TMainFormPos MainForm;
    std::array<int16_t, 8> PollsListView{};
    TVorFidoPollsFlags PollsFlags;
    bool TransmitHold = false;
    bool DirectAsNormal = false;
    // [Polls] Flags, one '0'/'1' each: ask before rejecting a file, ask before skipping a file,
    // reject the next *.tic after a file reject, skip the next *.tic after a file skip.
    std::string FileAskFlags;
    bool GridLinesInBWZ = false;
    bool GridLinesInPV = false;
    uint16_t DefaultZone = 0;
    bool DisableHTMLHelp = false;
    std::string HomeDir;
    std::string Config;
    std::string TempInbound;
    std::string SecureInbound;
    std::string Logs;
    std::string Outbound;
    std::string Inbound;
    std::string RemotePassword; // RemoteConsoleDisabled when the console is off
    uint8_t Language = 0;
    bool SessionOKFlag = false;
    bool SessionAbortedFlag = false;
    TFidoAddress Synch;
    uint32_t InfoPanel = 0;
    int32_t FreeSpaceLimit = 0;
    int32_t MaxBsyAge = 0;
    int32_t MaxTimeDiff = 0;

    bool operator==(const TMemVorIni&) const = default;

    void SetPollsFlags(const TVorFidoPollsFlags& flags) { PollsFlags = flags; }

    // Reads the file again into the live settings and tells the main window what changed
    // (the ini watcher's thread or the main thread).
    static void Reload();
};

struct TIniNotice {
    uint32_t Msg = 0;
    intptr_t WParam = 0;
    bool operator==(const TIniNotice&) const = default;
};

// Reads every key of the file's text into target, and nothing else.
void ReadVorIniValues(const TVorIni& ini, TMemVorIni& target);
// ReadVorIniValues, then UseHtmlHelp from the values read. Outside creation it answers the messages for
// the main window, in the order they are to be posted.
[[nodiscard]] std::vector<TIniNotice> LoadMemVorIni(const TVorIni& ini, TMemVorIni& target, bool atCreation);
// Reads the file afresh, writes every written-back key of source and replaces the file when
// anything changed; false with the system's text in error.
[[nodiscard]] bool SaveMemVorIni(TVorIni& ini, const TMemVorIni& source, std::string& error);

// OpenVorIni, then the live settings loaded from the file.
void InitMemVorIni(std::string_view fileName);
// Writes the settings back now and keeps them: a restarted copy must read what this run holds.
// Failures as for DoneMemVorIni.
[[nodiscard]] std::optional<std::string> WriteMemVorIni();
// Writes the settings back and frees them and the TVorIni. A failed write is reported on
// the configuration log (LogConfigNote) and answered as "Unable to write to %s" for a notice; the rest of the
// shutdown goes on.
[[nodiscard]] std::optional<std::string> DoneMemVorIni();

// Whether the ini file as last read names the key; the live settings hold its default when not.
[[nodiscard]] bool IniFileHasKey(TVorIniKey key);

// A snapshot of the live settings (the defaults before InitMemVorIni).
std::shared_ptr<const TMemVorIni> MemVorIni();
// Changes the live settings in memory; they reach the file at shutdown. change runs under the
// writers' lock and must not reload or update again itself.
void UpdateMemVorIni(const std::function<void(TMemVorIni&)>& change);
