#pragma once
// The address box: one FTN address, or in list mode any number of them separated by blanks,
// typed into a line that remembers what was entered before.

#include <memory>
#include <string>

#include "core/ftn/FidoAddrColl.h"
#include "dialogs/DlgBase.h"

class THistoryLine;
class QGroupBox;

class TFidoAddressInput : public TCfgDialog {
public:
    TFidoAddressInput(const std::string& caption, bool listMode, const TFidoAddress* initial,
                      QWidget* parent = nullptr);

    void accept() override;
    // What OK took; nil before.
    std::unique_ptr<TFidoAddrColl> TakeAddresses() { return std::move(addresses_); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The first showing: the initial address, and in single mode no list offered in the line.
    void FirstShown();
    // The address chosen in the nodelist browser: added to a list, or the one address.
    void Browse();

    bool listMode_;
    bool shown_ = false;
    std::string initial_;
    QGroupBox* group_;
    THistoryLine* line_;
    std::unique_ptr<TFidoAddrColl> addresses_;
};

// The addresses entered, in the order typed; nil when cancelled.
std::unique_ptr<TFidoAddrColl> InputAddressList(const std::string& caption, bool listMode,
                                                const TFidoAddress* initial = nullptr);
// True and addr set when one address was entered.
bool InputSingleAddress(const std::string& caption, TFidoAddress& addr,
                        const TFidoAddress* initial = nullptr);
