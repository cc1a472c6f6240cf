/*
 * Binds each setting's section and key name into one compile-time constant, so that the code
 * reading a setting and the code writing it use the same place in the file. The strings are the
 * stored format: after a change to one, values in existing files are no longer found and readers
 * fall back to their defaults. The constant's own name never reaches the file and can differ from
 * the key.
 */
#pragma once
// Every section and key of mailer.ini that the program reads or writes.

#include <string_view>

// Holds views and no copies, so the texts must outlive the pair; the string literals used below
// always do.
struct TVorIniKey {
    std::string_view Section;
    std::string_view Name;
};

namespace VorIniKey {

// A section without fixed keys: ReadExtApps takes whatever keys it finds there, and WriteExtApps
// numbers them anew.
constexpr std::string_view ExtAppsSection = "ExtApps";

constexpr TVorIniKey CPS_MinBytes{"Main", "CPS_MinBytes"};
constexpr TVorIniKey CPS_MinSecs{"Main", "CPS_MinSecs"};
constexpr TVorIniKey FlagsCheckPeriod{"Main", "FlagsCheckPeriod"};
// Meant for ReadDefaultZone and WriteDefaultZone, which keep the value within 0 to 4095; the plain
// integer calls do not check it.
constexpr TVorIniKey DefaultZone{"Main", "DefaultZone"};
constexpr TVorIniKey Synch{"Main", "Synch"};
constexpr TVorIniKey DisableHTMLHelp{"Main", "DisableHTMLHelp"};
constexpr TVorIniKey UseSpace{"Main", "UseSpace"};
constexpr TVorIniKey SessionOKFlag{"Main", "SessionOKFlag"};
constexpr TVorIniKey SessionAbortedFlag{"Main", "SessionAbortedFlag"};
constexpr TVorIniKey FreeSpaceLimit{"Main", "FreeSpaceLimit"};
constexpr TVorIniKey MaxBsyAge{"Main", "MaxBsyAge"};
constexpr TVorIniKey ExtBanner{"Main", "ExtBanner"};
constexpr TVorIniKey MaxTimeDiff{"Main", "MaxTimeDiff"};
constexpr TVorIniKey ExtTimeOut{"Main", "ExtTimeOut"};
constexpr TVorIniKey MaxBWZAge{"Main", "MaxBWZAge"};
constexpr TVorIniKey UseOEM{"Main", "UseOEM"};
constexpr TVorIniKey InitTime{"Main", "InitTime"};
constexpr TVorIniKey QuickScan{"Main", "QuickScan"};

// The stored key is "Flags", as it is for FileAskFlags; only the section keeps the two apart.
constexpr TVorIniKey FlagsDir{"Paths", "Flags"};
constexpr TVorIniKey TempInbound{"Paths", "TempInbound"};
constexpr TVorIniKey SecureInbound{"Paths", "SecureInbound"};
constexpr TVorIniKey Logs{"Paths", "Logs"};
constexpr TVorIniKey Outbound{"Paths", "Outbound"};
constexpr TVorIniKey Inbound{"Paths", "Inbound"};
constexpr TVorIniKey HomeDir{"Paths", "HomeDir"};
constexpr TVorIniKey Config{"Paths", "Config"};

constexpr TVorIniKey GaugeFore{"Colors", "GaugeFore"};
constexpr TVorIniKey GaugeBack{"Colors", "GaugeBack"};
constexpr TVorIniKey LoggerFore{"Colors", "LoggerFore"};
constexpr TVorIniKey LoggerBack{"Colors", "LoggerBack"};
constexpr TVorIniKey BadWazooFore{"Colors", "BadWazooFore"};
constexpr TVorIniKey BadWazooBack{"Colors", "BadWazooBack"};
constexpr TVorIniKey InfoPanel{"Colors", "InfoPanel"};

constexpr TVorIniKey AlwaysInTray{"Tray", "AlwaysInTray"};
constexpr TVorIniKey DoubleClick{"Tray", "DoubleClick"};

constexpr TVorIniKey BWZListView{"Sizes", "BWZListView"};
constexpr TVorIniKey MainForm{"Sizes", "MainForm"};
constexpr TVorIniKey PollsListView{"Sizes", "PollsListView"};

// The first six keys of this section travel together as TVorFidoPollsFlags. The three after them
// are not part of that structure and are read and written on their own.
constexpr TVorIniKey TimeDial{"Polls", "TimeDial"};
constexpr TVorIniKey Busy{"Polls", "Busy"};
constexpr TVorIniKey NoC{"Polls", "NoC"};
constexpr TVorIniKey Fail{"Polls", "Fail"};
constexpr TVorIniKey Retry{"Polls", "Retry"};
constexpr TVorIniKey StandOff{"Polls", "StandOff"};
constexpr TVorIniKey TransmitHold{"Polls", "TransmitHold"};
constexpr TVorIniKey DirectAsNormal{"Polls", "DirectAsNormal"};
constexpr TVorIniKey FileAskFlags{"Polls", "Flags"};

constexpr TVorIniKey GridLinesInBWZ{"Interface", "GridLinesInBWZ"};
constexpr TVorIniKey GridLinesInPV{"Interface", "GridLinesInPV"};
constexpr TVorIniKey Language{"Interface", "Language"};

// This section is "Poll", distinct from "Polls" above.
constexpr TVorIniKey UsePing{"Poll", "UsePing"};

// The reason why UpdateFile replaces the whole file with owner-only access.
constexpr TVorIniKey RemotePassword{"Remote", "Password"};

} // namespace VorIniKey
