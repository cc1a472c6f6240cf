#pragma once
// Scroll-bar arithmetic of the log view and mouse-wheel steps. The GUI implements the target on
// its widget.

// Scroll codes.
constexpr int SbLineUp = 0;
constexpr int SbLineDown = 1;
constexpr int SbPageUp = 2;
constexpr int SbPageDown = 3;
constexpr int SbThumbPosition = 4;
constexpr int SbThumbTrack = 5;
constexpr int SbTop = 6;
constexpr int SbBottom = 7;

// Moves pos by the code; the lowest top position is max - (page - page div 4).
void ApplyScrollCode(int code, int trackPos, int& pos, int page, int max, int min);

struct TScrollBarState {
    int Min = 0;
    int Max = 0;
    int Page = 0;
    int Pos = 0;
    // What was last given to the widget.
    bool RangeGiven = false;
    int GivenMin = 0;
    int GivenMax = 0;
    int GivenPage = 0;
    bool PosGiven = false;
    int GivenPos = 0;
};

struct TScrollInfo {
    bool SetRange = false; // Min, Max and Page
    int Min = 0;
    int Max = 0;
    int Page = 0;
    bool SetPos = false;
    int Pos = 0;
};

class TScrollBarTarget {
public:
    virtual ~TScrollBarTarget() = default;
    // bar 0 horizontal, 1 vertical; redraws.
    virtual void SetScrollInfo(int bar, const TScrollInfo& info) = 0;
};

// For the horizontal and then the vertical bar: a changed range or page is given (and the
// position with it), a changed position is given; what changed goes in one call. True when
// either bar was updated.
bool SetScrollBars(TScrollBarState (&states)[2], TScrollBarTarget& window);

// The desktop's wheel-scroll line count, asked once; -1 for a page a notch.
int WheelScrollLines();
// Line up (positive delta) or down by abs(delta) * lines / 120; page up or down a 120 when the
// wheel scrolls by pages.
void WheelToScroll(int delta, int& code, int& count);
