#include <algorithm>

#include "config/ini/MemVorIni.h"
#include "config/ini/ProgramDir.h"
#include "core/base/xBase.h"

namespace {

constexpr int32_t BWZListViewFallbacks[] = {70, 70, 70, 70, 70};
constexpr int32_t MainFormFallbacks[] = {247, 100, 569, 397, 0};
constexpr int32_t PollsListViewFallbacks[] = {100, 170, 80, 60, 40, 40, 40, 60};

std::array<int32_t, 5> ToBWZWidths(const std::vector<int32_t>& v) {
    std::array<int32_t, 5> widths{};
    std::copy_n(v.begin(), widths.size(), widths.begin());
    return widths;
}

std::array<int16_t, 8> ToPollsWidths(const std::vector<int32_t>& v) {
    std::array<int16_t, 8> widths{};
    std::transform(v.begin(), v.begin() + widths.size(), widths.begin(),
                   [](int32_t w) { return static_cast<int16_t>(w); });
    return widths;
}

TMainFormPos ToMainFormPos(const std::vector<int32_t>& v) {
    return {static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
            static_cast<int16_t>(v[3]), static_cast<uint8_t>(v[4])};
}

std::vector<int32_t> MainFormFields(const TMainFormPos& p) {
    return {p.Left, p.Top, p.Width, p.Height, p.State};
}

} // namespace

void ReadVorIniValues(const TVorIni& ini, TMemVorIni& t) {
    namespace K = VorIniKey;
    const std::string programDir = ProgramDirectory();

    t.CPS_MinBytes = ini.ReadInteger(K::CPS_MinBytes, 256);
    t.CPS_MinSecs = ini.ReadInteger(K::CPS_MinSecs, 10);
    t.FlagsCheckPeriod = static_cast<uint8_t>(ini.ReadInteger(K::FlagsCheckPeriod, 31));
    t.DefaultZone = ini.ReadDefaultZone();
    t.Synch = ParseFidoAddr(ini.ReadString(K::Synch, "0:0/0.0")).value_or(TFidoAddress{});
    t.DisableHTMLHelp = ini.ReadBool(K::DisableHTMLHelp, true);
    t.UseSpace = ini.ReadBool(K::UseSpace, true);
    t.SessionOKFlag = ini.ReadBool(K::SessionOKFlag, false);
    t.SessionAbortedFlag = ini.ReadBool(K::SessionAbortedFlag, false);
    t.FreeSpaceLimit = ini.ReadInteger(K::FreeSpaceLimit, 0);
    t.MaxBsyAge = ini.ReadInteger(K::MaxBsyAge, 480);
    t.ExtBanner = ini.ReadBool(K::ExtBanner, true);
    t.MaxTimeDiff = ini.ReadInteger(K::MaxTimeDiff, 45);
    t.ExtTimeOut = ini.ReadInteger(K::ExtTimeOut, 0);
    t.MaxBWZAge = ini.ReadInteger(K::MaxBWZAge, 3);
    t.UseOEM = ini.ReadBool(K::UseOEM, true);
    t.InitTime = ini.ReadInteger(K::InitTime, 120);
    t.QuickScan = ini.ReadBool(K::QuickScan, true);

    t.FlagsDir = ini.ReadString(K::FlagsDir, programDir + "FLAGS");
    t.TempInbound = ini.ReadString(K::TempInbound, programDir + "INTMP");
    t.SecureInbound = ini.ReadString(K::SecureInbound, programDir + "INSEC");
    t.Logs = ini.ReadString(K::Logs, programDir + "LOG");
    t.Outbound = ini.ReadString(K::Outbound, programDir + "OUT");
    t.Inbound = ini.ReadString(K::Inbound, programDir + "IN");
    t.HomeDir = ini.ReadString(K::HomeDir, programDir);
    t.Config = ini.ReadString(K::Config, programDir);

    t.GaugeFore = ini.ReadColor(K::GaugeFore, "0");
    t.GaugeBack = ini.ReadColor(K::GaugeBack, "A0DFE0");
    t.LoggerFore = ini.ReadColor(K::LoggerFore, "FFFFFF");
    t.LoggerBack = ini.ReadColor(K::LoggerBack, "957664");
    t.BadWazooFore = ini.ReadColor(K::BadWazooFore, "000000");
    t.BadWazooBack = ini.ReadColor(K::BadWazooBack, "FFFFFF");
    t.InfoPanel = ini.ReadColor(K::InfoPanel, "00FF80");

    t.AlwaysInTray = ini.ReadBool(K::AlwaysInTray, true);
    t.DoubleClick = ini.ReadBool(K::DoubleClick, false);

    t.ExtApps = ini.ReadExtApps();

    t.BWZListView = ToBWZWidths(ini.ReadIntList(K::BWZListView, "70,70,70,70,70", BWZListViewFallbacks));
    t.MainForm = ToMainFormPos(ini.ReadIntList(K::MainForm, "247,100,569,397,1", MainFormFallbacks));
    t.PollsListView =
        ToPollsWidths(ini.ReadIntList(K::PollsListView, "100,170,80,60,40,40,40,60", PollsListViewFallbacks));

    t.SetPollsFlags(ini.ReadPollsFlags());
    t.TransmitHold = ini.ReadBool(K::TransmitHold, true);
    t.DirectAsNormal = ini.ReadBool(K::DirectAsNormal, true);
    t.FileAskFlags = ini.ReadString(K::FileAskFlags, "1011");

    t.GridLinesInBWZ = ini.ReadBool(K::GridLinesInBWZ, false);
    t.GridLinesInPV = ini.ReadBool(K::GridLinesInPV, false);
    t.Language = static_cast<uint8_t>(ini.ReadInteger(K::Language, 1));

    t.UsePing = ini.ReadBool(K::UsePing, true);

    // A blank password would let any caller in; it keeps the console off like "Disabled".
    t.RemotePassword = ini.ReadString(K::RemotePassword, RemoteConsoleDisabled);
    if (t.RemotePassword.empty()) t.RemotePassword = RemoteConsoleDisabled;
}

std::vector<TIniNotice> LoadMemVorIni(const TVorIni& ini, TMemVorIni& target, bool atCreation) {
    std::vector<TIniNotice> notices;
    const bool oldUseSpace = target.UseSpace;
    const uint8_t oldLanguage = target.Language;
    ReadVorIniValues(ini, target);
    if (target.UseSpace != oldUseSpace && !atCreation)
        notices.push_back({WM_SET_TIMEOUT_KEY, target.UseSpace});
    UseHtmlHelp = !target.DisableHTMLHelp;
    if (target.Language != oldLanguage && !atCreation) notices.push_back({WM_SET_LANGUAGE, target.Language});
    if (!atCreation) notices.push_back({WM_SET_COLORS, 0});
    return notices;
}

bool SaveMemVorIni(TVorIni& ini, const TMemVorIni& s, std::string& error) {
    namespace K = VorIniKey;
    if (!ini.Refresh(error)) return false;
    auto writePath = [&](TVorIniKey key, const std::string& path) {
        if (!path.empty()) ini.WriteString(key, path);
    };

    writePath(K::FlagsDir, s.FlagsDir);
    ini.WriteColor(K::GaugeFore, s.GaugeFore);
    ini.WriteColor(K::GaugeBack, s.GaugeBack);
    ini.WriteColor(K::LoggerFore, s.LoggerFore);
    ini.WriteColor(K::LoggerBack, s.LoggerBack);
    ini.WriteColor(K::BadWazooFore, s.BadWazooFore);
    ini.WriteColor(K::BadWazooBack, s.BadWazooBack);
    ini.WriteColor(K::InfoPanel, s.InfoPanel);
    ini.WriteBool(K::UseSpace, s.UseSpace);
    ini.WriteExtApps(s.ExtApps);
    ini.WriteIntList(K::BWZListView, s.BWZListView);
    ini.WriteIntList(K::MainForm, MainFormFields(s.MainForm));
    std::vector<int32_t> pollsWidths(s.PollsListView.begin(), s.PollsListView.end());
    ini.WriteIntList(K::PollsListView, pollsWidths);
    ini.WritePollsFlags(s.PollsFlags);
    ini.WriteBool(K::TransmitHold, s.TransmitHold);
    ini.WriteBool(K::DirectAsNormal, s.DirectAsNormal);
    ini.WriteString(K::FileAskFlags, s.FileAskFlags);
    ini.WriteBool(K::GridLinesInBWZ, s.GridLinesInBWZ);
    ini.WriteBool(K::DisableHTMLHelp, s.DisableHTMLHelp);
    ini.WriteBool(K::GridLinesInPV, s.GridLinesInPV);
    ini.WriteDefaultZone(s.DefaultZone);
    writePath(K::HomeDir, s.HomeDir);
    writePath(K::Config, s.Config);
    writePath(K::TempInbound, s.TempInbound);
    writePath(K::SecureInbound, s.SecureInbound);
    writePath(K::Logs, s.Logs);
    writePath(K::Outbound, s.Outbound);
    writePath(K::Inbound, s.Inbound);
    ini.WriteInteger(K::Language, s.Language);
    ini.WriteBool(K::SessionOKFlag, s.SessionOKFlag);
    ini.WriteBool(K::SessionAbortedFlag, s.SessionAbortedFlag);
    // "2:5020/1.0" and "2:5020/1" name one address: a hand-typed form stays as it was typed.
    if (ParseFidoAddr(ini.ReadString(K::Synch, "")) != s.Synch)
        ini.WriteString(K::Synch, FidoAddrStr(s.Synch));
    ini.WriteBool(K::AlwaysInTray, s.AlwaysInTray);
    ini.WriteBool(K::ExtBanner, s.ExtBanner);

    return ini.UpdateFile(error);
}
