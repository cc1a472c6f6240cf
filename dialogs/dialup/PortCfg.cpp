/*
 * Lets the user edit one serial port record in a modal dialog. The constructor builds the widgets,
 * fills them from the record and only then connects the signals, so the derived labels are first
 * drawn by direct calls. The character format has no input widgets here: its three values live in
 * members that a sub-dialog changes and a label shows. The record itself is written in Commit
 * alone, so until then all edits stay in the widgets and those members.
 */
#include "dialogs/dialup/PortCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "config/store/CfgStore.h"
#include "core/base/LngTools.h"
#include "core/text/xText.h"
#include "dialogs/dialup/DialupParts.h"
#include "dialogs/dialup/LineBits.h"
#include "lines/SerialPort.h"
#include "resources/LngIds.h"

namespace {

constexpr uint32_t PortHelpContext = 1080;
constexpr int ComPortCount = 32;
constexpr int32_t DefaultSpeed = 115200;
const char* const Speeds[] = {"9600",  "14400",  "19200",  "38400", "56000",
                              "57600", "115200", "128000", "256000"};

} // namespace

TDeviceConfig::TDeviceConfig(TPortRec& port, QWidget* parent)
    : TCfgDialog("DeviceConfig", LngFormPortConfig, parent), port_(port), dataBits_(port.DataBits),
      parity_(port.Parity), stopBits_(port.StopBits) {
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    portBox_ = NewNamed<QComboBox>(this, "cbPort");
    // The item index is the zero-based value kept in PortIndex, so the items must stay in this
    // order.
    for (int i = 0; i < ComPortCount; ++i) portBox_->addItem(QString::fromStdString(ComPortName(i)));
    AddLabelledRow(fields, this, "llPort", portBox_);
    device_ = OutsideTextLabel(this, "lDevice");
    fields->addRow(device_);
    speed_ = NewNamed<QComboBox>(this, "cbSpeed");
    speed_->setEditable(true);
    for (const char* speed : Speeds) speed_->addItem(speed);
    // Digits only; an empty text stands for the default speed.
    speed_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), speed_->lineEdit()));
    AddLabelledRow(fields, this, "llSpeed", speed_);
    layout->addLayout(fields);

    auto* flow = NewNamed<QGroupBox>(this, "gbFlow");
    auto* flowLayout = new QHBoxLayout(flow);
    ctsRts_ = NewNamed<QCheckBox>(flow, "cbCtsRts");
    xonXoff_ = NewNamed<QCheckBox>(flow, "cbXonXoff");
    flowLayout->addWidget(ctsRts_);
    flowLayout->addWidget(xonXoff_);
    layout->addWidget(flow);

    auto* bitsRow = new QHBoxLayout;
    bitsRow->addWidget(NewNamed<QLabel>(this, "llBits"));
    bits_ = NewNamed<QLabel>(this, "lBits");
    bitsRow->addWidget(bits_);
    bitsRow->addStretch();
    auto* change = NewNamed<QPushButton>(this, "bChange");
    bitsRow->addWidget(change);
    layout->addLayout(bitsRow);
    AddDialogButtons(this, layout, PortHelpContext);
    Translate();

    // A stored index outside the list is pulled to its nearest end: 40 selects item 31, and -1
    // selects item 0.
    portBox_->setCurrentIndex(std::clamp(port.PortIndex, 0, ComPortCount - 1));
    speed_->setCurrentText(QString::number(port.Speed));
    ctsRts_->setChecked(port.CtsRts);
    xonXoff_->setChecked(port.XonXoff);
    ShowDevice();
    ShowBits();
    connect(portBox_, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    connect(change, &QPushButton::clicked, this, [this] { ChangeBits(); });
}

// The device lookup counts ports from 1 while the list counts from 0, so item 2 asks for the path
// of port 3.
void TDeviceConfig::ShowDevice() {
    const int number = portBox_->currentIndex() + 1;
    device_->setText(QString::fromStdString(FormatLng(LngComPortDevice, number, SerialDevicePath(number))));
}

// A scratch record lends its formatting to the pending values, which leaves port_ untouched before
// Commit.
void TDeviceConfig::ShowBits() {
    TPortRec shown;
    shown.DataBits = dataBits_;
    shown.Parity = parity_;
    shown.StopBits = stopBits_;
    bits_->setText(QString::fromStdString(shown.CharFormatStr()));
}

void TDeviceConfig::ChangeBits() {
    EditLineBits(dataBits_, parity_, stopBits_, this);
    ShowBits();
}

// The validator admits digits of any length, so the number is checked here. "0" and "3000000000",
// which is above INT32_MAX (2147483647), both give 115200, while "57600" is stored as it is. The
// test against INT32_MAX must come before the cast to int32_t.
void TDeviceConfig::Commit() {
    port_.PortIndex = portBox_->currentIndex();
    const uint32_t speed = DecToInt(speed_->currentText().toStdString());
    port_.Speed =
        speed == InvalidDec || speed == 0 || speed > uint32_t(INT32_MAX) ? DefaultSpeed : int32_t(speed);
    port_.CtsRts = ctsRts_->isChecked();
    port_.XonXoff = xonXoff_->isChecked();
    port_.DataBits = dataBits_;
    port_.Parity = parity_;
    port_.StopBits = stopBits_;
}

bool EditPort(TPortRec& port, QWidget* parent) {
    TDeviceConfig form(port, parent);
    return RunModal(form);
}
