#pragma once
// The start-up configuration: the dial-up lines opened at start, the TCP/IP daemon at start, the
// logging options and the "ODBC Logging" registry switch.

#include <cstdint>
#include <memory>
#include <vector>

#include "config/records/Elements.h"
#include "dialogs/DlgBase.h"

class QCheckBox;
class QListWidget;

class TStartupConfigForm : public TCfgDialog {
public:
    explicit TStartupConfigForm(QWidget* parent = nullptr);

    void accept() override;

protected:
    bool Changed() const override;
    void Commit() override;

private:
    // Moves the selected line of from into to; fromAuto says which list from is.
    void MoveSelected(bool fromAuto);
    void ShowLists(int64_t manualSelected, int64_t autoSelected);
    std::vector<int32_t> AutoIds() const;
    uint8_t FlagsOfBoxes() const;

    TElementColl manual_;
    TElementColl auto_;
    std::vector<int32_t> loadedIds_;
    uint8_t loadedFlags_ = 0;
    QListWidget* manualList_;
    QListWidget* autoList_;
    QCheckBox* runDaemon_;
    QCheckBox* fastLogging_;
    QCheckBox* logWz_;
    QCheckBox* odbc_;
};

bool ConfigureStartup(QWidget* parent = nullptr);
