/*
 * Copies registry values into the StartupSwitches and LogThreadTimes globals in two passes, with
 * the default for a missing value given in each call.
 */
#include "config/StartupSwitches.h"

#include "config/RegSwitches.h"
#include "core/Escapes.h"
#include "core/ThreadsLog.h"

TStartupSwitches StartupSwitches;

void ReadDiagnosticSwitches() {
    LogThreadTimes = GetRegBool(RegSwitch::LogThreadTimes, false);
    StartupSwitches.DisableWinsockTraps = GetRegBool(RegSwitch::DisableWinsockTraps, false);
    StartupSwitches.OdbcLogging = GetRegBool(RegSwitch::OdbcLogging, false);
}

void ReadBehaviourSwitches() {
    StartupSwitches.SimpleBSY = GetRegBool(RegSwitch::SimpleBSY, false);
    StartupSwitches.CloseBWZFile = GetRegBool(RegSwitch::CloseBWZFile, false);
    StartupSwitches.ForceFaxPage = GetRegBool(RegSwitch::ForceFaxPage, false);
    StartupSwitches.EmsiCr = ReadEmsiCr();
    StartupSwitches.IncrementArcmail = GetRegBool(RegSwitch::IncrementArcmail, false);
    StartupSwitches.WinSockVersion = GetRegInt(RegSwitch::WinSockVersion, 0);
}

std::string ReadEmsiCr() {
    std::string text = GetRegString(RegSwitch::EmsiCr, RegSwitch::EmsiCrDefault);
    // The limit counts the stored text before decoding: "%0D" repeated 100 times is 300
    // characters, cut to 255, which decode to 85.
    if (text.size() > 255) text.resize(255);
    UnescapePercent(text); // a bad escape leaves the text as it stands
    return text;
}
