#pragma once
// Colours as mailer.ini stores them: $00BBGGRR, or a system colour (high byte $FF, the low byte
// naming the role) that stands for whatever the desktop gives that role.

#include <QColor>

#include <cstdint>

constexpr uint32_t clBlack = 0x00000000;
constexpr uint32_t clYellow = 0x0000FFFF;
constexpr uint32_t clLime = 0x0000FF00;
constexpr uint32_t clWindow = 0xFF000005;
constexpr uint32_t clWindowText = 0xFF000008;
constexpr uint32_t clBtnFace = 0xFF00000F;
constexpr uint32_t clInfoBk = 0xFF000018;

QColor ColorOfTColor(uint32_t color);
// A plain colour, never a system one.
uint32_t TColorOfColor(const QColor& color);
