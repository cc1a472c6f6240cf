#pragma once
// The nodelist configuration: the nodelist files to compile and the phone prefixes that the
// dialling replaces. OK puts both lists into the configuration and saves it when they changed.

#include <cstdint>

#include "dialogs/DlgBase.h"

class QTabWidget;
class TAdvGrid;

class TNodeListCfgForm : public TCfgDialog {
public:
    explicit TNodeListCfgForm(QWidget* parent = nullptr);

    // Whether OK found anything changed (and saved it).
    bool Saved() const { return saved_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    bool Changed() const override;
    void Commit() override;

private:
    // CRC of the three lists as the grids hold them.
    uint32_t GridsCrc() const;

    QTabWidget* pages_;
    TAdvGrid* files_;
    TAdvGrid* phones_;
    uint32_t openedCrc_ = 0;
    bool saved_ = false;
};

// True when closed with OK.
bool ConfigureNodelist(QWidget* parent = nullptr);
