#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2a, 0x5d, 0x9f));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        // A "T" of two bars, not a glyph: no font is loaded for it, also not by a second start
        // that only wakes the first and ends.
        painter.setBrush(Qt::white);
        const double unit = size / 8.0;
        painter.drawRect(QRectF(unit * 1.5, unit * 1.5, unit * 5, unit * 1.5));
        painter.drawRect(QRectF(unit * 3.25, unit * 1.5, unit * 1.5, unit * 5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
