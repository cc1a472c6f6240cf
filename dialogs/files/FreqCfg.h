#pragma once
// The file-request settings: the directories offered with their passwords, the aliases, the
// switches and the external request processor (SRIF).

#include <cstdint>
#include <optional>

#include "dialogs/DlgBase.h"

class QCheckBox;
class QLineEdit;
class TAdvGrid;

class TFreqCfgForm : public TCfgDialog {
public:
    explicit TFreqCfgForm(QWidget* parent = nullptr);

    TAdvGrid* Dirs() const { return dirs_; }
    TAdvGrid* Aliases() const { return aliases_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    // The processor replaces the directories and aliases while it is chosen.
    void ShowSrifChoice();
    uint8_t CheckedFlags() const;

    QLineEdit* srif_;
    QCheckBox* useSrif_;
    QCheckBox* disable_;
    QCheckBox* recursive_;
    QCheckBox* masks_;
    TAdvGrid* dirs_;
    TAdvGrid* aliases_;
    uint8_t flags_ = 0;
    uint32_t crc_ = 0;
};

// True when closed with OK; the configuration is saved only when something changed.
bool ConfigureFileRequests(QWidget* parent = nullptr);
