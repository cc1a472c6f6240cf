/*
 * Replaces the image with an RGB32 one of the given size, filled in the palette's window text
 * colour.
 */
#include "widgets/BltBitmap.h"

#include <QGuiApplication>
#include <QPalette>

void TBltBitmap::MakeLike(const QImage& bitmap) {
    QImage::operator=(QImage(bitmap.size(), QImage::Format_RGB32));
    fill(QGuiApplication::palette().color(QPalette::WindowText));
}
