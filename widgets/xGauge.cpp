/*
 * Draws a value within a range as a bar, pie or needle, with the caption inverted where it crosses
 * the drawing. The setters store a value and ask for a repaint; paintEvent then calls Render,
 * which builds the picture off screen. Render lets DrawKind paint the figure into one image,
 * writes the caption in white on black into another and combines them by XOR, then sets the result
 * inside the border. Percent feeds the figure, and the caption too unless that shows the size.
 */
#include "widgets/xGauge.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/text/GlobalFail.h"
#include "core/text/NumUtil.h"
#include "widgets/BltBitmap.h"

namespace {

constexpr int32_t LowestValue = -2147483647;
constexpr int32_t HighestValue = 2147483647;
constexpr int PercentBits = 9;

// Black is zero in the colour bits, so XOR with it leaves the other image as it is.
QImage Black(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

void XorInto(QImage& target, const QImage& source) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.drawImage(0, 0, source);
}

} // namespace

TxGauge::TxGauge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TxGauge"));
    // Qt then does not clear the widget before painting, so Render has to cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
}

void TxGauge::SetKind(TxGaugeKind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

void TxGauge::SetShowText(bool show) {
    if (showText_ == show) return;
    showText_ = show;
    update();
}

void TxGauge::SetShowSize(bool show) {
    if (showSize_ == show) return;
    showSize_ = show;
    update();
}

void TxGauge::SetBorderStyle(TxGaugeBorder border) {
    if (border_ == border) return;
    border_ = border;
    update();
}

void TxGauge::SetForeColor(const QColor& color) {
    if (foreColor_ == color) return;
    foreColor_ = color;
    update();
}

void TxGauge::SetBackColor(const QColor& color) {
    if (backColor_ == color) return;
    backColor_ = color;
    update();
}

void TxGauge::SetMinValue(int32_t value) {
    if (value == minValue_) return;
    // Each end is checked against the other: to go from 0..100 to 200..300 set the maximum first,
    // as a minimum of 200 would fail against 100.
    if (value > maxValue_) GlobalFail("TxGauge InvalidOp SOutOfRange [%d..%d]", LowestValue, maxValue_ - 1);
    minValue_ = value;
    progress_ = std::max(progress_, value);
    update();
}

void TxGauge::SetMaxValue(int32_t value) {
    if (value == maxValue_) return;
    if (value < minValue_) GlobalFail("TxGauge InvalidOp SOutOfRange [%d..%d]", minValue_ + 1, HighestValue);
    maxValue_ = value;
    progress_ = std::min(progress_, value);
    update();
}

void TxGauge::SetProgress(int32_t value) {
    const int before = Percent();
    progress_ = std::clamp(value, minValue_, maxValue_);
    if (Percent() != before) update();
}

int TxGauge::Percent() const {
    if (maxValue_ == minValue_) return 0;
    // The full int32_t range spans 4294967295, too much for a signed 32-bit difference but still
    // within uint32_t.
    uint32_t done = static_cast<uint32_t>(int64_t{progress_} - minValue_);
    uint32_t total = static_cast<uint32_t>(int64_t{maxValue_} - minValue_);
    // done * 100 is 32-bit arithmetic and would wrap for done above 42949672, hence the scaling
    // first.
    ScaleToBits(done, total, PercentBits);
    return static_cast<int>(done * 100 / total);
}

QString TxGauge::Text() const {
    if (showSize_) return QString::fromStdString(SizeToStr(maxValue_));
    return QStringLiteral("%1%").arg(Percent());
}

void TxGauge::DrawKind(QImage& image) const {
    QPainter painter(&image);
    const int w = image.width();
    const int h = image.height();
    const int percent = Percent();
    // The pie and the needle reach the frame they would otherwise leave a gap to.
    const int extra = border_ == TxGaugeBorder::bsSingle ? 1 : 0;
    switch (kind_) {
    case TxGaugeKind::gkText:
        painter.fillRect(image.rect(), backColor_);
        break;
    case TxGaugeKind::gkHorizontalBar: {
        painter.fillRect(image.rect(), backColor_);
        // With w 98, 50 percent gives 49 (49.5 cut) and 100 percent gives 99, one past the edge,
        // which the image clips.
        const int bar = std::min(static_cast<int>(percent * (w + 1) * 0.01), w + 1);
        if (bar >= 1) painter.fillRect(0, 0, bar, h, foreColor_);
        break;
    }
    case TxGaugeKind::gkVerticalBar: {
        painter.fillRect(image.rect(), backColor_);
        const int bar = std::min(static_cast<int>(percent * (h + 1) * 0.01), h);
        if (bar >= 1) painter.fillRect(0, h - bar, w, bar, foreColor_);
        break;
    }
    case TxGaugeKind::gkPie: {
        painter.fillRect(image.rect(), palette().color(QPalette::Window));
        const QRect ellipse(0, 0, w - 1 + extra, h - 1 + extra);
        painter.setPen(foreColor_);
        painter.setBrush(backColor_);
        painter.drawEllipse(ellipse);
        if (percent > 0) {
            // Clockwise from the top, percent of the full circle.
            const int span = static_cast<int>(std::lround(percent * 3.6 * 16));
            painter.setBrush(foreColor_);
            // Qt counts sixteenths of a degree anticlockwise from three o'clock. 25 percent is a
            // span of 1440 starting at 0, the upper right quarter.
            painter.drawPie(ellipse, 90 * 16 - span, span);
        }
        break;
    }
    case TxGaugeKind::gkNeedle: {
        painter.fillRect(image.rect(), palette().color(QPalette::Window));
        const int bottom = h - 1 + extra;
        painter.setPen(foreColor_);
        painter.setBrush(backColor_);
        // The rectangle is twice as high as the picture, so its upper half, 0 to 180 degrees,
        // fills it.
        painter.drawChord(QRect(0, 0, w - 1 + extra, 2 * bottom), 0, 180 * 16);
        if (percent > 0) {
            // The angle runs from 0 at the left to pi at the right; 50 percent gives pi / 2, so x
            // = half and y = 0, straight up.
            const double b = percent / 100.0 * std::numbers::pi;
            const int half = w / 2;
            painter.drawLine(half, bottom, static_cast<int>(std::lround((1 - std::cos(b)) * half)),
                             static_cast<int>(std::lround((1 - std::sin(b)) * (bottom - 1))));
        }
        break;
    }
    }
}

QImage TxGauge::Render() const {
    QImage whole(size(), QImage::Format_RGB32);
    QRect client = whole.rect();
    if (border_ == TxGaugeBorder::bsSingle) {
        whole.fill(Qt::black);
        client.adjust(1, 1, -1, -1);
    }
    // A 2 by 2 control with a border has no inside and stays all black.
    if (client.isEmpty()) return whole;
    QImage result = Black(client.size());
    TBltBitmap drawing;
    drawing.MakeLike(result);
    drawing.fill(Qt::black);
    DrawKind(drawing);
    XorInto(result, drawing);
    if (showText_) {
        QImage text = Black(client.size());
        QPainter painter(&text);
        painter.setFont(font());
        painter.setPen(Qt::white);
        const QFontMetrics metrics(font());
        const QString caption = Text();
        const int x = (client.width() - metrics.horizontalAdvance(caption) + 1) / 2;
        const int y = (client.height() - metrics.height() + 1) / 2;
        painter.drawText(x, y + metrics.ascent(), caption);
        // Painting must be finished before XorInto reads the image.
        painter.end();
        // White flips the colour bits below it: white becomes black and black becomes white.
        XorInto(result, text);
    }
    QPainter(&whole).drawImage(client.topLeft(), result);
    return whole;
}

void TxGauge::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, Render());
}
