#pragma once
// Pictures drawn once for all instances of the lamps, terminals, gauges and graphs, and the
// shared off-screen bitmap of the gauges and graphs. Main thread only.

#include <QImage>

// 128 glyphs of 8 x 12 on a transparent ground: characters 0..127 (upper false) or 128..255,
// black (variant 0) or blue (variant 1).
const QImage& TerminalGlyphs(int variant, bool upper);
// Off, red, green, blue: four 8 x 8 lamps side by side.
const QImage& ModemLamps();
// The empty and the filled traffic scale, 33 x 75 each.
const QImage& GaugeScale(bool filled);
// Twelve 8 x 11 glyphs: digits 0..9, the mega mark, the kilo mark.
const QImage& GaugeDigits();
// At least as large as asked; grown, never shrunk.
QImage& GaugeBuffer(int width, int height);

// Called once at shutdown.
void FreeSharedImages();
