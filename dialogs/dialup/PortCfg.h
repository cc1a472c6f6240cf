#pragma once
// A serial port: which COM port, its speed, flow control and character format. COM port n is the
// device that the registry store names for it; the dialog says which one that is.

#include <cstdint>

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QComboBox;
class QLabel;

class TDeviceConfig : public TCfgDialog {
public:
    TDeviceConfig(TPortRec& port, QWidget* parent = nullptr);

protected:
    void Commit() override;

private:
    void ShowDevice();
    void ShowBits();
    void ChangeBits();

    TPortRec& port_;
    uint8_t dataBits_;
    uint8_t parity_;
    uint8_t stopBits_;
    QComboBox* portBox_;
    QComboBox* speed_;
    QCheckBox* ctsRts_;
    QCheckBox* xonXoff_;
    QLabel* device_;
    QLabel* bits_;
};

bool EditPort(TPortRec& port, QWidget* parent = nullptr);
