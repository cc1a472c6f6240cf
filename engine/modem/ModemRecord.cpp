// The modem record a session uses, the commands read through the events, and the scanners built
// from the events' atoms.

#include "config/records/CfgContainer.h"
#include "config/records/DialupRecs.h"
#include "engine/line/MlrThr.h"
#include "engine/modem/ModemIo.h"

namespace {

constexpr uint32_t RefreshSecs = 10;

// Copies the modem record while the configuration lock is held, so the line later reads its own
// copy without the lock. The id comes from the replace atom if there is one, else from the line's
// record, else it is CurrentElementId. An id that finds no modem gives an empty record rather than
// null.
std::unique_ptr<TModemRec> CopyOfModem(int32_t lineId, TLineEventProcessor& events) {
    TCfgLock lock;
    int32_t modemId = CurrentElementId;
    if (const auto* rec = static_cast<const TLineRec*>(Cfg().Lines ? Cfg().Lines->GetById(lineId) : nullptr))
        modemId = rec->Refs.ModemId;
    modemId = events.IntegerAtom(AtomReplaceModem).value_or(modemId);
    const auto* modem =
        static_cast<const TModemRec*>(Cfg().Modems ? Cfg().Modems->GetById(modemId) : nullptr);
    if (!modem) return std::make_unique<TModemRec>();
    return std::unique_ptr<TModemRec>(static_cast<TModemRec*>(modem->Copy().release()));
}

// A pattern of an atom is one line.
std::string OneLine(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

void BuildScanners(TMailerThread& line, TStreamScanners& scanners) {
    TLineEventProcessor& events = line.EventProcessor();
    for (auto& [pattern, format] : events.TextPairAtoms(AtomResponseLogFormat))
        scanners.ResponseFormat.push_back(
            std::make_unique<TResponseFormatHolder>(OneLine(pattern), format, line));
    for (auto& [pattern, format] : events.TextPairAtoms(AtomInputLogFormat))
        scanners.InputFormat.push_back(
            std::make_unique<TResponseFormatHolder>(OneLine(pattern), format, line));
    for (auto& [pattern, unused] : events.TextPairAtoms(AtomWatchdogReset))
        scanners.WatchdogReset.push_back(std::make_unique<TReWdResetHolder>(OneLine(pattern), line));
    for (auto& [pattern, command] : events.TextPairAtoms(AtomWatchdogExtApp))
        scanners.WatchdogExtApp.push_back(std::make_unique<TReWdExtAppHolder>(pattern, command, line));
}

} // namespace

std::string ModemCommand(TMailerThread& line, TModemCommand which) {
    // The atoms follow the order of TModemCommand from 1 upwards, so CmdHangup (4) reads atom 5.
    // Reordering the enum would read the wrong atoms.
    if (std::optional<std::string> atom = line.EventProcessor().StringAtom(AtomModemCommandInit + which))
        return *atom;
    const TModemRec* modem = line.Session().Modem.Modem.get();
    // A record with fewer commands than the enum gives an empty command.
    if (!modem || which >= modem->Commands->Count()) return {};
    return modem->Commands->StringAt(which);
}

void RefreshModemAndScanners(TMailerThread& line) {
    TModemSessionData& m = line.Session().Modem;
    // Without a record the timer is not asked, so the first call loads one at once.
    if (m.Modem && TimerInstalled(m.RefreshTimer) && !TimerExpired(m.RefreshTimer)) return;
    SetTimerSecs(m.RefreshTimer, RefreshSecs);
    m.Modem = CopyOfModem(line.LineId(), line.EventProcessor());
    // The modem record is renewed even when input arrived; only the rebuild is put off, because it
    // would empty the scan buffer and drop scanners in the middle of a text. Clearing the flag
    // lets the next refresh rebuild if nothing more has come by then.
    if (m.InputSinceRefresh) {
        m.InputSinceRefresh = false;
        return;
    }
    m.Scanners.ClearForRebuild();
    BuildScanners(line, m.Scanners);
}
