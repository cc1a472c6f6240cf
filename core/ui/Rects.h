/*
 * Plain integer rectangles with helpers that test, move and shrink them in place.
 */
#pragma once
// Rectangles of window placement and gauges.

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

constexpr bool IsZeroRect(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

constexpr void ShiftRect(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
}

// Each side moves inwards, so Left 10 and Right 50 with dx 5 become 15 and 45; negative values
// grow the rectangle.
constexpr void ShrinkRect(TRect& r, int dx, int dy) {
    r.Left += dx;
    r.Right -= dx;
    r.Top += dy;
    r.Bottom -= dy;
}
