/*
 * Clamps a transfer's counters and formats them, leaving the rate and the times unset until enough
 * seconds and bytes have passed to give a rate above zero.
 */
#include "app/mainwindow/TransferFigures.h"

#include <algorithm>

#include "core/text/NumUtil.h"
#include "core/text/xText.h"

// Hours wrap at a day, so 90000 seconds give "01:00:00"; a negative number counts as 0.
std::string HmsText(int64_t seconds) {
    seconds = std::max<int64_t>(seconds, 0);
    return Format("%.2d:%.2d:%.2d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}

TTransferFigures TransferFigures(const TTransferState& s, bool sessionKnownOnly) {
    TTransferFigures figures;
    const int64_t done = std::clamp<int64_t>(s.Position, 0, std::max<int64_t>(s.Size, 0));
    figures.SizeText = IntToStrSep(done) + " / " + IntToStrSep(s.Size);
    const int64_t elapsed = s.Now - s.StartTime;
    const int64_t bytes = std::max<int64_t>(s.Position - s.StartOffset, 0);
    // The test for 0 stands apart from MinSecs, which may itself be 0, because elapsed divides
    // below.
    if (elapsed <= 0 || elapsed < s.MinSecs || bytes < s.MinBytes) return figures;
    const int64_t cps = bytes / elapsed;
    // Whole-number division gives 0 for 50 bytes in 100 seconds, and cps is a divisor from here
    // on.
    if (cps <= 0) return figures;
    figures.ShowCps = true;
    figures.Cps = cps;
    figures.CpsText = IntToStrSep(cps);
    const int64_t fileLeft = std::max<int64_t>(s.Size - done, 0);
    figures.TimeText = HmsText(fileLeft / cps) + " / ";
    if (sessionKnownOnly && s.SessionTotal == 0) {
        figures.TimeText += "NA";
    } else {
        // A total below what is done already (the remote announced less) is no time at all.
        const int64_t sessionLeft = std::max<int64_t>(s.SessionTotal - s.SessionDone - s.Position, 0);
        figures.TimeText += HmsText(sessionLeft / cps);
    }
    return figures;
}
