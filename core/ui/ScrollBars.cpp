/*
 * Works out scroll positions, passes scroll-bar changes to the widget and turns wheel movement
 * into scroll codes. SetScrollBars remembers in each state what the widget was last given and
 * sends only differences. WheelToScroll yields a code and a repeat count, using a line setting
 * that is fetched once and then kept.
 */
#include "core/ui/ScrollBars.h"

#include <atomic>
#include <cstdlib>

#include "core/base/Notices.h"
#include "core/text/NumUtil.h"

namespace {

constexpr int DefaultWheelLines = 3;
constexpr int WheelNotch = 120;

std::atomic<bool> wheelAsked{false};
std::atomic<int> wheelLines{DefaultWheelLines};

} // namespace

void ApplyScrollCode(int code, int trackPos, int& pos, int page, int max, int min) {
    // Leaves a quarter page free below the end: max 100 and page 20 give 85. When everything fits,
    // min wins.
    int top = MaxSigned(min, max - (page - page / 4));
    switch (code) {
    case SbLineUp:
        pos = MaxSigned(min, pos - 1);
        break;
    case SbPageUp:
        pos = MaxSigned(min, pos - page);
        break;
    case SbLineDown:
        pos = MinSigned(top, pos + 1);
        break;
    case SbPageDown:
        pos = MinSigned(top, pos + page);
        break;
    case SbThumbTrack:
        pos = MinSigned(top, trackPos);
        break;
    case SbTop:
        pos = min;
        break;
    case SbBottom:
        pos = max;
        break;
    default:
        break;
    }
}

bool SetScrollBars(TScrollBarState (&states)[2], TScrollBarTarget& window) {
    bool updated = false;
    for (int bar = 0; bar < 2; ++bar) {
        TScrollBarState& s = states[bar];
        TScrollInfo info;
        if (!s.RangeGiven || s.Min != s.GivenMin || s.Max != s.GivenMax || s.Page != s.GivenPage) {
            info.SetRange = true;
            info.Min = s.Min;
            info.Max = s.Max;
            info.Page = s.Page;
            s.RangeGiven = true;
            s.GivenMin = s.Min;
            s.GivenMax = s.Max;
            s.GivenPage = s.Page;
            // A new range sends the position again even if it has not changed.
            s.PosGiven = false;
        }
        if (!s.PosGiven || s.Pos != s.GivenPos) {
            info.SetPos = true;
            info.Pos = s.Pos;
            s.PosGiven = true;
            s.GivenPos = s.Pos;
        }
        if (info.SetRange || info.SetPos) {
            window.SetScrollInfo(bar, info);
            updated = true;
        }
    }
    return updated;
}

int WheelScrollLines() {
    if (!wheelAsked) {
        TUiServices* ui = UiServices();
        // The default is not remembered, so a later call asks again once the services exist.
        if (!ui) return DefaultWheelLines;
        wheelLines = ui->WheelScrollLines();
        // Set after the value is stored, so a thread that sees the flag also reads the fetched
        // count.
        wheelAsked = true;
    }
    return wheelLines;
}

void WheelToScroll(int delta, int& code, int& count) {
    int lines = WheelScrollLines();
    if (lines == -1) {
        code = delta > 0 ? SbPageUp : SbPageDown;
        count = std::abs(delta) / WheelNotch;
    } else {
        code = delta > 0 ? SbLineUp : SbLineDown;
        // Multiplying first keeps part notches: 3 lines and a delta of -60 give 1 line down.
        count = std::abs(delta) * lines / WheelNotch;
    }
}
