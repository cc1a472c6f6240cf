/*
 * Draws the glyphs, lamps, scales and digits at first use and keeps them for later paints. Their
 * getters look in the one static TSharedImages, fill an empty slot through the matching Draw
 * function, and return a reference into that slot. GaugeBuffer works differently: its bitmap is
 * scratch space, replaced when too small and overwritten by whoever paints next. FreeSharedImages
 * empties everything, after which references handed out before must not be used.
 */
#include "widgets/SharedImages.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <optional>

namespace {

struct TSharedImages {
    std::array<std::optional<QImage>, 4> Glyphs;
    std::optional<QImage> Lamps;
    std::array<std::optional<QImage>, 2> Scales;
    std::optional<QImage> Digits;
    QImage Buffer;
};

TSharedImages& Shared() {
    static TSharedImages images;
    return images;
}

QImage Transparent(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Control characters drawn as glyphs show as the small control pictures, so that a CR or LF
// written to the port is seen where it went.
QChar GlyphChar(int code) {
    // Adding 0x2400 maps a control code to its picture: CR, 0x0D, becomes U+240D.
    if (code < 0x20) return QChar(0x2400 + code);
    if (code == 0x7F) return QChar(0x2421);
    if (code >= 0x80 && code < 0xA0) return QChar(0x2426);
    return QChar(code);
}

// The largest size up to 11 pixels at which the highest accents and the lowest descenders both
// fit a cell, and the baseline that centres them: a centred glyph box is taller than the cell,
// and "_" fell below it.
int FitGlyphFont(QFont& font) {
    // The loop ends at size 8 at the latest, even when the ink is still too tall.
    for (int size = 11;; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const QRect high = metrics.tightBoundingRect(QString::fromUtf8("ÄÅÉ|"));
        const QRect low = metrics.tightBoundingRect(QStringLiteral("_gjpqy|"));
        const int above = -std::min(high.top(), low.top());
        const int below = std::max(high.bottom(), low.bottom());
        // bottom() is inclusive and the baseline row counts too, hence the 1: 9 above and 2 below
        // make 12, which fits with the baseline at row 9.
        const int ink = above + below + 1;
        if (ink <= 12 || size <= 8) return std::max(0, (12 - ink) / 2) + above;
    }
}

QImage DrawGlyphs(int variant, bool upper) {
    QImage image = Transparent(128 * 8, 12);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleStrategy(QFont::NoAntialias);
    const int baseline = FitGlyphFont(font);
    painter.setFont(font);
    painter.setPen(variant == 0 ? QColor(Qt::black) : QColor(Qt::blue));
    const QFontMetrics metrics(font);
    for (int i = 0; i < 128; ++i) {
        const QString glyph(GlyphChar(upper ? i + 128 : i));
        const int left = std::max(0, (8 - metrics.horizontalAdvance(glyph)) / 2);
        // The clip keeps a glyph wider than its cell out of the neighbouring one.
        painter.setClipRect(QRect(i * 8, 0, 8, 12));
        painter.drawText(QPoint(i * 8 + left, baseline), glyph);
    }
    return image;
}

QImage DrawLamps() {
    QImage image = Transparent(32, 8);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order is bound to TModemLamp, which uses the kind plus 1 as the picture number.
    const std::array<QColor, 4> colors = {QColor(96, 96, 96), QColor(255, 0, 0), QColor(0, 224, 0),
                                          QColor(0, 64, 255)};
    for (int i = 0; i < 4; ++i) {
        painter.setPen(QColor(32, 32, 32));
        painter.setBrush(colors[static_cast<size_t>(i)]);
        // The half-pixel inset leaves room for the one-pixel outline, which then reaches exactly
        // to the edges of the 8-pixel cell.
        painter.drawEllipse(QRectF(i * 8 + 0.5, 0.5, 7, 7));
    }
    return image;
}

// 25 segments of two lit rows and a gap.
QImage DrawScale(bool filled) {
    QImage image(33, 75, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    const QColor color = filled ? QColor(0, 255, 0) : QColor(0, 72, 0);
    // Three rows a segment must match SegmentRows of the gauge.
    for (int s = 0; s < 25; ++s) painter.fillRect(1, s * 3, 31, 2, color);
    return image;
}

// Seven-segment digits; the bits are the segments a (top), b, c, d (bottom), e, f, g (middle).
constexpr std::array<uint8_t, 10> DigitSegments = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                   0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void DrawSegments(QPainter& painter, int x, uint8_t segments) {
    const QLine lines[7] = {{x + 1, 0, x + 6, 0},   {x + 6, 1, x + 6, 4}, {x + 6, 6, x + 6, 9},
                            {x + 1, 10, x + 6, 10}, {x + 1, 6, x + 1, 9}, {x + 1, 1, x + 1, 4},
                            {x + 1, 5, x + 6, 5}};
    // Bit i selects lines[i], so the lines must stay in the order a to g.
    for (int i = 0; i < 7; ++i)
        if (segments & (1 << i)) painter.drawLine(lines[i]);
}

QImage DrawDigits() {
    QImage image = Transparent(96, 11);
    QPainter painter(&image);
    painter.setPen(QColor(0, 255, 0));
    for (int d = 0; d < 10; ++d) DrawSegments(painter, d * 8, DigitSegments[static_cast<size_t>(d)]);
    // The marks sit at 10 * 8 and 11 * 8, where the gauge looks for MegaMark and KiloMark.
    const int mega = 80;
    painter.drawPolyline(
        QPolygon({{mega + 1, 10}, {mega + 1, 3}, {mega + 3, 6}, {mega + 5, 3}, {mega + 5, 10}}));
    const int kilo = 88;
    painter.drawLine(kilo + 1, 1, kilo + 1, 10);
    painter.drawLine(kilo + 2, 7, kilo + 5, 4);
    painter.drawLine(kilo + 2, 7, kilo + 5, 10);
    return image;
}

} // namespace

const QImage& TerminalGlyphs(int variant, bool upper) {
    // Slots 0 and 1 hold black, 2 and 3 blue, with the upper half of the characters in the odd
    // ones.
    std::optional<QImage>& glyphs =
        Shared().Glyphs[static_cast<size_t>((variant == 0 ? 0 : 2) + (upper ? 1 : 0))];
    if (!glyphs) glyphs = DrawGlyphs(variant, upper);
    return *glyphs;
}

const QImage& ModemLamps() {
    std::optional<QImage>& lamps = Shared().Lamps;
    if (!lamps) lamps = DrawLamps();
    return *lamps;
}

const QImage& GaugeScale(bool filled) {
    std::optional<QImage>& scale = Shared().Scales[filled ? 1 : 0];
    if (!scale) scale = DrawScale(filled);
    return *scale;
}

const QImage& GaugeDigits() {
    std::optional<QImage>& digits = Shared().Digits;
    if (!digits) digits = DrawDigits();
    return *digits;
}

QImage& GaugeBuffer(int width, int height) {
    QImage& buffer = Shared().Buffer;
    // Width and height grow separately: a 100 x 40 bitmap asked for 60 x 80 becomes 100 x 80. The
    // old pixels are lost and the new ones undefined, so a caller has to fill its area first.
    if (buffer.width() < width || buffer.height() < height)
        buffer =
            QImage(std::max(buffer.width(), width), std::max(buffer.height(), height), QImage::Format_RGB32);
    return buffer;
}

void FreeSharedImages() {
    Shared() = TSharedImages();
}
