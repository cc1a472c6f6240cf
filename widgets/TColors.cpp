/*
 * Converts between stored colour numbers and QColor, asking the palette at the time of the call
 * for system colours.
 */
#include "widgets/TColors.h"

#include <QApplication>
#include <QPalette>

namespace {

constexpr uint32_t SystemColorFlag = 0xFF000000;

QPalette::ColorRole RoleOf(uint32_t system) {
    switch (system & 0xFF) {
    case clWindow & 0xFF:
        return QPalette::Base;
    case clWindowText & 0xFF:
        return QPalette::Text;
    case clInfoBk & 0xFF:
        return QPalette::ToolTipBase;
    // Covers clBtnFace and system codes without a case of their own.
    default:
        return QPalette::Button;
    }
}

} // namespace

QColor ColorOfTColor(uint32_t color) {
    if ((color & SystemColorFlag) == SystemColorFlag) return QApplication::palette().color(RoleOf(color));
    // Red sits in the low byte: 0x0000FFFF has red and green 255 and blue 0.
    return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

uint32_t TColorOfColor(const QColor& color) {
    return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}
