/*
 * Checks the arithmetic and the painting of the gauge and graph widgets. The first tests compare
 * levels, history slots, readout digits, percentages and range errors with values worked out in
 * advance. The drawing tests render at fixed sizes and either hand the image to MatchesImage or
 * probe single pixels. The graph tests pass a TGraphHistory to TNavyGraph::Draw, where the newest
 * sample lies at the right edge and Level gives the height of the curve.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "core/text/GlobalFail.h"
#include "tests/widgets/ImageCompare.h"
#include "widgets/GraphHistory.h"
#include "widgets/NavyGauge.h"
#include "widgets/NavyGraph.h"
#include "widgets/xGauge.h"

namespace {

TEST(GraphLevel, LogarithmicScale) {
    // Zero stays at level 0. Ten times the value, from 100 to 1000, only doubles the level from 14
    // to 28, and a thousand million still stays at 111.
    const std::vector<std::pair<int64_t, int>> cases = {
        {0, 0}, {1, 1}, {10, 4}, {100, 14}, {1000, 28}, {8000, 40}, {65536, 53}, {1000000000, 111}};
    for (const auto& [value, level] : cases) EXPECT_EQ(Level(value), level) << value;
}

TEST(GraphHistory, ShiftBringsTheRunningValueIntoView) {
    TGraphHistory history;
    // Slot 1999 is the newest visible one, and Running lies just after it. A shift moves the
    // values one index down and starts Running again at 0, so a second shift brings in that 0 and
    // not NoSample. Two shifts carry nothing as far as slot 0.
    history[1999] = 7;
    history[TGraphHistory::Running] = 42;
    history.Shift();
    EXPECT_EQ(history[1999], 42);
    EXPECT_EQ(history[1998], 7);
    EXPECT_EQ(history[TGraphHistory::Running], 0);
    history.Shift();
    EXPECT_EQ(history[1999], 0);
    EXPECT_EQ(history[1998], 42);
    EXPECT_EQ(history[0], TGraphHistory::NoSample);
}

TEST(GraphHistory, CopyTakesAsManyValuesAsTheSourceHas) {
    // 2000 values fill slots 0 to 1999 and leave none for Running, so its earlier 5 must give way
    // to NoSample. The source of 2001 values below reaches Running as well.
    std::vector<int32_t> monitor(2000);
    std::iota(monitor.begin(), monitor.end(), 0);
    TGraphHistory history;
    history[TGraphHistory::Running] = 5;
    history.CopyFrom(monitor);
    EXPECT_EQ(history[0], 0);
    EXPECT_EQ(history[1999], 1999);
    EXPECT_EQ(history[TGraphHistory::Running], TGraphHistory::NoSample);

    std::vector<int32_t> line(2001, 3);
    history.CopyFrom(line);
    EXPECT_EQ(history[TGraphHistory::Running], 3);
}

TEST(NavyGauge, Readout) {
    using G = TNavyGauge;
    // The value is divided by 8 first, then by 1000 for each mark, dropping fractions: 2147483647
    // / 8 = 268435455, shown as 268 with the mega mark, and 2500000 shows as 2. Leading zeros are
    // blank, but a zero value keeps its last digit.
    const std::vector<std::pair<int, std::array<int, 4>>> cases = {
        {0, {G::Blank, G::Blank, 0, G::Blank}},
        {8000, {G::Blank, G::Blank, 1, G::KiloMark}},
        {8 * 999, {9, 9, 9, G::Blank}},
        {8 * 123456, {1, 2, 3, G::KiloMark}},
        {8 * 2500000, {G::Blank, G::Blank, 2, G::MegaMark}},
        {2147483647, {2, 6, 8, G::MegaMark}},
    };
    for (const auto& [value, codes] : cases) EXPECT_EQ(G::Readout(value), codes) << value;
}

TEST(TxGauge, PercentOfTheRange) {
    struct TCase {
        int32_t Min, Max, Progress;
        int Percent;
    };
    // Progress above the maximum is held at it, so 150 of 100 gives 100. A negative minimum counts
    // from its own end: 0 in -50..50 is 50 of 100. Fractions are cut, so 1 of 3 gives 33.
    const std::vector<TCase> cases = {
        {0, 100, 50, 50},
        {0, 100, 100, 100},
        {0, 100, 150, 100},
        {-50, 50, 0, 50},
        {0, 3, 1, 33},
        {0, 2147483647, 1073741824, 50},
        // Both scaled to 9 bits first: 255 of 511.
        {-2147483647, 2147483647, 0, 49},
    };
    for (const TCase& c : cases) {
        // A new gauge for each case keeps the range of one case from limiting the setters of the
        // next.
        TxGauge gauge;
        gauge.SetMaxValue(c.Max);
        gauge.SetMinValue(c.Min);
        // Progress is set last because it is held within the range in force at that moment.
        gauge.SetProgress(c.Progress);
        EXPECT_EQ(gauge.Percent(), c.Percent) << c.Min << ".." << c.Max << " at " << c.Progress;
    }
}

TEST(TxGauge, EmptyRangeShowsZeroPercent) {
    TxGauge gauge;
    // With the maximum at 0 the range has no width, and the percentage must come out as 0 instead
    // of dividing by zero.
    gauge.SetMaxValue(0);
    gauge.SetShowSize(false);
    EXPECT_EQ(gauge.Percent(), 0);
    EXPECT_EQ(gauge.Text().toStdString(), "0%");
}

TEST(TxGauge, RangeErrorsNameTheAllowedRange) {
    TxGauge gauge;
    gauge.SetMinValue(10);
    try {
        // With the minimum at 10 the message gives 11 as the lowest maximum.
        gauge.SetMaxValue(5);
        FAIL() << "no error";
    } catch (const EGlobalFailure& e) {
        EXPECT_EQ(std::string(e.what()), "GF TxGauge InvalidOp SOutOfRange [11..2147483647]");
    }
    try {
        // The refused call above left the maximum at 100, so the highest minimum named here is 99.
        // The checks at the end confirm that neither refused call changed an end of the range.
        gauge.SetMinValue(200);
        FAIL() << "no error";
    } catch (const EGlobalFailure& e) {
        EXPECT_EQ(std::string(e.what()), "GF TxGauge InvalidOp SOutOfRange [-2147483647..99]");
    }
    EXPECT_EQ(gauge.MinValue(), 10);
    EXPECT_EQ(gauge.MaxValue(), 100);
}

TEST(TxGauge, MovingTheRangeDragsProgress) {
    TxGauge gauge;
    gauge.SetProgress(80);
    // Lowering the maximum pulls 80 down to 60. Later -20 is raised to the minimum of -10, and
    // moving the minimum to 30 lifts progress with it.
    gauge.SetMaxValue(60);
    EXPECT_EQ(gauge.Progress(), 60);
    gauge.SetMinValue(-10);
    gauge.SetProgress(-20);
    EXPECT_EQ(gauge.Progress(), -10);
    gauge.SetMinValue(30);
    EXPECT_EQ(gauge.Progress(), 30);
}

TEST(TxGauge, Drawings) {
    const std::vector<std::pair<TxGaugeKind, std::string>> kinds = {
        {TxGaugeKind::gkHorizontalBar, "gauge-hbar"},
        {TxGaugeKind::gkVerticalBar, "gauge-vbar"},
        {TxGaugeKind::gkPie, "gauge-pie"},
        {TxGaugeKind::gkNeedle, "gauge-needle"},
        {TxGaugeKind::gkText, "gauge-text"}};
    // The name is the file name of the stored picture without its extension, so a new kind needs a
    // picture as well.
    for (const auto& [kind, name] : kinds) {
        TxGauge gauge;
        gauge.resize(60, 40);
        gauge.SetKind(kind);
        gauge.SetShowSize(false);
        gauge.SetForeColor(Qt::blue);
        gauge.SetProgress(30);
        EXPECT_TRUE(MatchesImage(gauge.Render(), name));
    }
}

TGraphHistory KnownSeries() {
    TGraphHistory history;
    // Index 1999 - i makes i = 0 the newest sample. In each block of 40 the first 20 values rise
    // by i and the other 20 are flat, and the blocks are scaled by 1, 2 and 3: i = 45 gives 45 *
    // 400 * 2 = 36000, i = 70 gives 100 * 2 = 200.
    for (int i = 0; i < 120; ++i) history[1999 - i] = (i % 40 < 20 ? i * 400 : 100) * ((i / 40) + 1);
    // Cuts a gap of ten samples into the rising part of the second block, so the picture also
    // covers a broken curve.
    for (int i = 50; i < 60; ++i) history[1999 - i] = TGraphHistory::NoSample;
    return history;
}

TEST(NavyGraph, DrawsGridAndCurve) {
    // A QImage made from a size has undefined pixels, so the picture matches only if Draw paints
    // the background too.
    QImage image(100, 60, QImage::Format_RGB32);
    TNavyGraph::Draw(image, 100, 60, 5, KnownSeries());
    EXPECT_TRUE(MatchesImage(image, "navygraph"));
}

TEST(NavyGraph, NoSamplesDrawOnlyTheGrid) {
    QImage image(100, 60, QImage::Format_RGB32);
    TNavyGraph::Draw(image, 100, 60, 0, TGraphHistory());
    // Pure green is the colour of the curve and the darker (0, 128, 0) that of the grid, so one
    // bright pixel means a missing sample was drawn.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_NE(image.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
    // Column 11 carries a vertical grid line at phase 0, and row 48 below a horizontal one.
    EXPECT_EQ(image.pixel(11, 30), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(30, 48), qRgb(0, 128, 0));
}

TEST(NavyGraph, GridMovesWithThePhase) {
    QImage image(40, 30, QImage::Format_RGB32);
    // Vertical lines are 12 pixels apart and move left with the phase: 11 - 3 = 8, and the next
    // one is at 20. Column 11 is then free.
    TNavyGraph::Draw(image, 40, 30, 3, TGraphHistory());
    EXPECT_EQ(image.pixel(8, 1), qRgb(0, 128, 0));
    EXPECT_EQ(image.pixel(20, 1), qRgb(0, 128, 0));
    EXPECT_NE(image.pixel(11, 1), qRgb(0, 128, 0));
}

TEST(NavyGraph, WiderThanTheHistoryLeavesTheLeftEmpty) {
    TGraphHistory history;
    for (int i = 0; i < TGraphHistory::Running; ++i) history[i] = 1000;
    QImage image(2100, 60, QImage::Format_RGB32);
    TNavyGraph::Draw(image, 2100, 60, 0, history);
    // Level(1000) is 28, so the curve lies at y = 60 - 28 - 2 = 30. The 2000 samples take one
    // column each and end at the right edge, which leaves columns 0 to 99 of the 2100 empty; x =
    // 50 and x = 150 lie on either side of that border.
    const int curveY = 60 - Level(1000) - 2;
    EXPECT_NE(image.pixel(50, curveY), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(150, curveY), qRgb(0, 255, 0));
}

TEST(NavyGauge, Drawings) {
    for (const auto& [value, name] :
         std::vector<std::pair<int, std::string>>{{0, "navygauge-0"}, {8000, "navygauge-8k"}}) {
        QImage image(40, 100, QImage::Format_RGB32);
        TNavyGauge::Draw(image, 40, 100, value);
        EXPECT_TRUE(MatchesImage(image, name));
    }
}

} // namespace
