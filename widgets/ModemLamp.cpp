/*
 * Picks one picture of the shared lamp strip by kind and lit state, and repaints when either
 * changes.
 */
#include "widgets/ModemLamp.h"

#include <QPainter>

#include "widgets/SharedImages.h"

TModemLamp::TModemLamp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TModemLamp"));
    setFixedSize(8, 8);
}

void TModemLamp::SetKind(TModemLampKind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

void TModemLamp::SetLit(bool lit) {
    if (lit_ == lit) return;
    lit_ = lit;
    update();
}

void TModemLamp::paintEvent(QPaintEvent*) {
    // Picture 0 is the unlit lamp, so lit blue (2) becomes picture 3 at source column 24.
    const int image = lit_ ? static_cast<int>(kind_) + 1 : 0;
    QPainter(this).drawImage(0, 0, ModemLamps(), image * 8, 0, 8, 8);
}
