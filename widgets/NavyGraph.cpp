/*
 * Draws a moving grid and the curve of the sample history into the bitmap shared with the gauges,
 * then copies the client-sized part into the frame.
 */
#include "widgets/NavyGraph.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <algorithm>

#include "widgets/SharedImages.h"

namespace {

constexpr int GridStep = 12;

} // namespace

TNavyGraph::TNavyGraph(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TNavyGraph"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNavyGraph::Draw(QImage& target, int width, int height, int phase, const TGraphHistory& history) {
    QPainter painter(&target);
    painter.fillRect(0, 0, width, height, QGuiApplication::palette().color(QPalette::Shadow));
    painter.setPen(QColor(0, 128, 0));
    // Phase 0 puts the first line at column 11, phase 1 at 10, so the grid moves left; the double
    // remainder keeps a negative phase within 0..11.
    for (int x = GridStep - 1 - ((phase % GridStep) + GridStep) % GridStep; x < width; x += GridStep)
        painter.drawLine(x, 0, x, height - 1);
    // Testing the previous row lets a line at row 0 be drawn: with height 24 the rows are 12 and
    // 0.
    for (int y = height - GridStep, previous = y; previous > 0; previous = y, y -= GridStep)
        painter.drawLine(0, y, width - 1, y);
    // Columns left of the oldest sample (a graph wider than the history) stay empty.
    QPolygon curve;
    for (int x = 0; x < width; ++x) {
        const int index = TGraphHistory::Running - width + x;
        if (index < 0 || history[index] == TGraphHistory::NoSample) continue;
        // A level of 0 lands on row height - 2, and the limit stops high ones at row 1.
        curve << QPoint(x, height - std::min(Level(history[index]), height - 3) - 2);
    }
    painter.setPen(QColor(0, 255, 0));
    // A polyline needs two points, so a lone sample is drawn as a dot.
    if (curve.size() == 1)
        painter.drawPoint(curve.front());
    else if (!curve.isEmpty())
        painter.drawPolyline(curve);
}

void TNavyGraph::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect client = contentsRect();
    QImage& buffer = GaugeBuffer(client.width(), client.height());
    Draw(buffer, client.width(), client.height(), Phase, History);
    QPainter(this).drawImage(client.topLeft(), buffer, QRect(0, 0, client.width(), client.height()));
}
