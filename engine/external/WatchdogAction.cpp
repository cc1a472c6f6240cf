// What an input watchdog's match makes the line do, by the first characters of its command: a
// modem command, an attachment action, a delay, a sound, or a program the line is handed to.

#include "core/io/Processes.h"
#include "core/text/Format.h"
#include "core/text/NumUtil.h"
#include "core/text/StrUtil.h"
#include "core/text/TimeText.h"
#include "core/text/TimeUtil.h"
#include "engine/events/ExtProcesses.h"
#include "engine/external/ExtApps.h"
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

// The characters SendModemCommand acts on instead of sending them.
constexpr std::string_view ModemControls = "!\\^v`~|";

// A backslash before each: the modem then gets the text as it came.
std::string EscapeModemControls(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (ModemControls.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string AsCommandText(std::string_view text) {
    return CommandSafeText(text);
}

std::string AsItStands(std::string_view text) {
    return std::string(text);
}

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
    // Received text goes in only as one piece of what each action makes of the command.
    auto with = [this](std::string_view part, std::string (*safe)(std::string_view)) {
        return Groups.empty() ? std::string(part) : ExpandMatchGroups(part, Groups, safe);
    };
    if (Starts(text, ModemPrefix)) {
        const std::string rest = with(text.substr(ModemPrefix.size()), EscapeModemControls);
        line.Log(4, "Sent " + rest + " to modem");
        LineServices().Modem->SendModemCommand(line, rest);
    } else if (Starts(text, AttachPrefix)) {
        // The command may be a shell's, quoted in any way: received text goes in only as what no
        // shell acts on.
        const std::string_view rest = text.substr(AttachPrefix.size());
        const std::string safe = with(rest, AsCommandText);
        if (safe != with(rest, AsItStands))
            line.Log(3, "Received text goes into the watchdog's command with \"_\" for each character a "
                        "shell could act on");
        (void)AttToExec(safe, line.Logger());
    } else if (Starts(text, DelayPrefix)) {
        Delay(line, with(text.substr(DelayPrefix.size()), AsItStands));
    } else if (Starts(text, PlayPrefix)) {
        Play(line, with(text.substr(PlayPrefix.size()), AsItStands));
    } else {
        // The program's arguments take the groups when it starts, one argument each.
        line.Session().ExtApp.Command = command;
        line.Session().ExtApp.MatchGroups = Groups;
        line.SetNextState(msExtApp_0);
        line.Log(4, CopyString(LogText));
    }
}
