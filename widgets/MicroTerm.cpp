/*
 * Copies the bitmap of the attached TTermData into a framed pane; the owner reports the rectangles
 * that changed, and the paint that follows is clipped to the inside of the frame.
 */
#include "widgets/MicroTerm.h"

#include <QPaintEvent>
#include <QPainter>

#include "widgets/TermData.h"

TMicroTerm::TMicroTerm(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TMicroTerm"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The bitmap covers the whole pane: nothing needs erasing before it is copied.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMicroTerm::SetTermData(TTermData* termData) {
    if (data_ == termData) return;
    data_ = termData;
    update();
}

void TMicroTerm::InvalidateTerm(const QRect& dirty) {
    // The rectangle arrives in bitmap pixels, whose origin is drawn at the inner corner of the
    // frame, so it moves by that corner first.
    if (!dirty.isEmpty()) update(dirty.translated(contentsRect().topLeft()));
}

void TMicroTerm::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client);
    painter.fillRect(event->rect() & client, palette().color(QPalette::Button));
    if (data_) painter.drawImage(client.topLeft(), data_->Bitmap());
}
