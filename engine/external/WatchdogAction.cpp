// What an input watchdog's match makes the line do, by the first characters of its command: a
// modem command, an attachment action, a delay, a sound, or a program the line is handed to.

#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/line/MlrEvt.h"
#include "engine/line/MlrThr.h"
#include "platform/FileOpen.h"
#include "platform/Sound.h"
#include "resources/LngIds.h"

namespace {

constexpr std::string_view ModemPrefix = "=>";
constexpr std::string_view AttachPrefix = "=*";
constexpr std::string_view DelayPrefix = "%DELAY";
constexpr std::string_view PlayPrefix = "%PLAY";

bool Starts(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

void Delay(TMailerThread& line, std::string_view number) {
    uint32_t secs = DecToInt(TrimBlanks(number));
    if (secs == InvalidDec) {
        line.Log(0, "Error while trying to delay");
        secs = 0;
    }
    line.ReleaseSessionPoll();
    line.Log(4, "Delay will expired at " + UnixTimeStr(UnixTimeLocal() + secs));
    line.SetLineStatus(LngStatusWatchdogDelay, "WatchDog delay");
    line.SetPublicTimer(secs, TMailerState::msInit);
    line.SetNextState(TMailerState::msDelay);
}

void Play(TMailerThread& line, std::string_view rest) {
    const std::string file = TrimBlanks(rest);
    line.Log(4, Format("Playing sound from file '%s'", file));
    if (plat::RegularFileExists(file))
        (void)plat::PlaySoundFileAsync(file);
    else
        line.Log(4, "Sound file not exist");
}

} // namespace

void TMlrEvtLogAndExtApp::Run(TMailerThread& line) {
    using enum TMailerState;
    if (StateWithin(line.NextState(), __FirstExtApp, __LastExtApp)) return;
    const std::string command = CopyString(Command);
    const std::string_view text = command;
    if (Starts(text, ModemPrefix)) {
        const std::string rest(text.substr(ModemPrefix.size()));
        line.Log(4, "Sent " + rest + " to modem");
        LineServices().Modem->SendModemCommand(line, rest);
    } else if (Starts(text, AttachPrefix)) {
        (void)AttToExec(text.substr(AttachPrefix.size()), line.Logger());
    } else if (Starts(text, DelayPrefix)) {
        Delay(line, text.substr(DelayPrefix.size()));
    } else if (Starts(text, PlayPrefix)) {
        Play(line, text.substr(PlayPrefix.size()));
    } else {
        line.Session().ExtApp.Command = command;
        line.SetNextState(msExtApp_0);
        line.Log(4, CopyString(LogText));
    }
}
