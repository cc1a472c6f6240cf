/*
 * Asks for FTN addresses in a modal box and hands them to the caller as a collection. Text reaches
 * the line from the history, the initial address, typing or the nodelist browser; accept parses it
 * and closes the box only when the result suits the mode. The parsed collection then waits in the
 * box until InputAddressList moves it out, and InputSingleAddress builds on that with list mode
 * off.
 */
#include "dialogs/nodelist/AdrIBox.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/Messages.h"
#include "core/base/Notices.h"
#include "core/base/xBase.h"
#include "dialogs/HelpContext.h"
#include "dialogs/nodelist/NdlBrowser.h"
#include "resources/LngIds.h"
#include "widgets/HistoryLine.h"

namespace {

constexpr uint16_t AddressHistoryId = 22;

QPushButton* Button(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    return button;
}

} // namespace

TFidoAddressInput::TFidoAddressInput(const std::string& caption, bool listMode, const TFidoAddress* initial,
                                     QWidget* parent)
    : TCfgDialog("FidoAddressInput", LngFormAddressInput, parent), listMode_(listMode) {
    if (initial) initial_ = FidoAddrStr(*initial);
    auto* layout = new QVBoxLayout(this);
    group_ = new QGroupBox(this);
    group_->setObjectName("gbAddress");
    auto* row = new QHBoxLayout(group_);
    line_ = new THistoryLine(group_);
    line_->setObjectName("hlAddress");
    line_->HistoryID = AddressHistoryId;
    line_->setMinimumContentsLength(30);
    row->addWidget(line_, 1);
    QPushButton* browse = Button(group_, "bBrowse");
    // Without this Enter could press Browse instead of OK, as an auto-default button becomes the
    // default while it has the focus.
    browse->setAutoDefault(false);
    row->addWidget(browse);
    layout->addWidget(group_);

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = Button(this, "bOK");
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "bCancel");
    QPushButton* help = Button(this, "bHelp");
    SetHelpContext(this, AddressBoxHelpContext);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFidoAddressInput::accept);
    connect(cancel, &QPushButton::clicked, this, &TFidoAddressInput::reject);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(help, &QPushButton::clicked, this, [] {
        if (MainWinHandle) PostMsg(MainWinHandle, MsgBoxHelpMessage, 1, AddressBoxHelpContext);
    });
    Translate();
    // After Translate, so that the caller's caption is what stays; accept also quotes it in its
    // message.
    setWindowTitle(QString::fromStdString(caption));
}

void TFidoAddressInput::showEvent(QShowEvent* event) {
    TCfgDialog::showEvent(event);
    // The line has filled itself from its history by now (children are shown first).
    if (!shown_) {
        // Show events can come again, and a second FirstShown would overwrite what the user has
        // typed.
        shown_ = true;
        FirstShown();
    }
}

void TFidoAddressInput::FirstShown() {
    if (!initial_.empty()) line_->setEditText(QString::fromStdString(initial_));
    group_->setTitle(QString::fromStdString(LngStr(listMode_ ? LngAddressList : LngAddressSingle)));
    if (listMode_) return;
    // Taking an entry out of the list must not put another one into the line.
    const QString text = line_->currentText();
    // Backwards, because each removal shifts the later indexes. An entry such as "1:2/3 1:2/4"
    // holds a blank and goes; "1:2/3" stays.
    for (int i = line_->count() - 1; i >= 0; --i)
        if (line_->itemText(i).contains(' ')) line_->removeItem(i);
    line_->setEditText(text.contains(' ') ? QString() : text);
}

void TFidoAddressInput::Browse() {
    TFidoAddress addr;
    if (!BrowseNodelist(addr, nullptr, this)) return;
    const QString chosen = QString::fromStdString(FidoAddrStr(addr));
    const QString text = line_->currentText().trimmed();
    // With "1:2/3" in the line and 1:2/4 chosen, list mode gives "1:2/3 1:2/4" and single mode
    // "1:2/4".
    line_->setEditText(listMode_ && !text.isEmpty() ? text + ' ' + chosen : chosen);
}

void TFidoAddressInput::accept() {
    std::unique_ptr<TFidoAddrColl> list = AddrListFromStr(line_->currentText().toStdString());
    // Returning without QDialog::accept keeps the box open for correction.
    if (!list || list->Count() == 0) {
        ShowErrorLng(LngNoValidAddress);
        return;
    }
    if (!listMode_ && list->Count() > 1) {
        ShowErrorFmtLng(LngNoMultipleAddresses, 0, windowTitle().toStdString());
        return;
    }
    addresses_ = std::move(list);
    QDialog::accept();
}

std::unique_ptr<TFidoAddrColl> InputAddressList(const std::string& caption, bool listMode,
                                                const TFidoAddress* initial) {
    TFidoAddressInput box(caption, listMode, initial);
    if (!RunModal(box)) return nullptr;
    return box.TakeAddresses();
}

bool InputSingleAddress(const std::string& caption, TFidoAddress& addr, const TFidoAddress* initial) {
    std::unique_ptr<TFidoAddrColl> list = InputAddressList(caption, false, initial);
    if (!list) return false;
    // accept lets neither none nor several through in single mode, so another count is a broken
    // rule of the program, not bad input.
    if (list->Count() != 1) GlobalFail("InputSingleAddress, CollCount = %d", list->Count());
    addr = list->Addr(0);
    return true;
}
