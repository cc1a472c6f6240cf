/*
 * Paints a traffic value as a scale that fills from the bottom, with a short number underneath.
 * paintEvent borrows the bitmap shared with the graphs, lets Draw compose the picture there, and
 * copies the finished part into the frame. Draw takes the height of the bar from Level and the
 * glyphs from Readout, both computed from the same value.
 */
#include "widgets/NavyGauge.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <string>

#include "widgets/GraphHistory.h"
#include "widgets/SharedImages.h"

namespace {

constexpr int ScaleWidth = 33;
constexpr int SegmentRows = 3;
constexpr int ScaleTop = 6;
constexpr int DigitWidth = 8;
constexpr int DigitHeight = 11;

} // namespace

TNavyGauge::TNavyGauge(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TNavyGauge"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::array<int, 4> TNavyGauge::Readout(int value) {
    // The divisions drop the remainder: 12000 is 1500 a second, shown as 1 with the kilo mark, in
    // codes Blank, Blank, 1, 11.
    const int perSecond = value / 8;
    int shown = perSecond;
    int mark = Blank;
    if (perSecond >= 1000000) {
        shown = perSecond / 1000000;
        mark = MegaMark;
    } else if (perSecond >= 1000) {
        shown = perSecond / 1000;
        mark = KiloMark;
    }
    std::array<int, 4> codes;
    codes.fill(Blank);
    codes[3] = mark;
    const std::string digits = std::to_string(shown);
    // Three digits at most: the largest value is 268 mega.
    for (size_t i = 0; i < digits.size() && i < 3; ++i) codes[3 - digits.size() + i] = digits[i] - '0';
    return codes;
}

void TNavyGauge::Draw(QImage& target, int width, int height, int value) {
    QPainter painter(&target);
    painter.fillRect(0, 0, width, height, QGuiApplication::palette().color(QPalette::Shadow));
    // A gauge too low for its scale shows no segments rather than a negative count.
    const int segments = std::max(0, (height - DigitHeight - 16) / SegmentRows);
    // One segment stands for six levels; what exceeds the visible segments is cut off.
    const int filled = std::min(Level(value) / 6, segments);
    const int empty = segments - filled;
    const int x = (width - ScaleWidth) / 2;
    // A source height of 0 would draw the whole scale.
    if (empty > 0) painter.drawImage(x, ScaleTop, GaugeScale(false), 0, 0, ScaleWidth, empty * SegmentRows);
    // The filled part also starts at source row 0, which fits because the scale repeats every
    // three rows.
    if (filled > 0)
        painter.drawImage(x, ScaleTop + empty * SegmentRows, GaugeScale(true), 0, 0, ScaleWidth,
                          filled * SegmentRows);
    const std::array<int, 4> codes = Readout(value);
    for (int i = 0; i < 4; ++i) {
        const int code = codes[static_cast<size_t>(i)];
        if (code == Blank) continue;
        painter.drawImage((width - 4 * DigitWidth) / 2 + i * DigitWidth, segments * SegmentRows + 12,
                          GaugeDigits(), code * DigitWidth, 0, DigitWidth, DigitHeight);
    }
}

void TNavyGauge::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect client = contentsRect();
    // The shared bitmap may be larger than the client area, so the copy below names its source
    // size.
    QImage& buffer = GaugeBuffer(client.width(), client.height());
    Draw(buffer, client.width(), client.height(), Value);
    QPainter(this).drawImage(client.topLeft(), buffer, QRect(0, 0, client.width(), client.height()));
}
