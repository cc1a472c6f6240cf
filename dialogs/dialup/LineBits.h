#pragma once
// The character format of a serial port: data bits, parity and stop bits.

#include <cstdint>

#include "dialogs/DlgBase.h"

class QGroupBox;

class TLineBitsEditor : public TCfgDialog {
public:
    TLineBitsEditor(uint8_t dataBits, uint8_t parity, uint8_t stopBits, QWidget* parent = nullptr);

    uint8_t DataBits() const;
    uint8_t Parity() const;
    uint8_t StopBits() const;

private:
    QGroupBox* dataBits_;
    QGroupBox* parity_;
    QGroupBox* stopBits_;
};

// Parity and stop bits are indexes (none, odd, even, mark, space; 1, 1.5, 2). Cancel leaves the
// values as they were.
bool EditLineBits(uint8_t& dataBits, uint8_t& parity, uint8_t& stopBits, QWidget* parent = nullptr);
