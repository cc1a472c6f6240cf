#pragma once
// The node passwords: a table of address lists and their session passwords on a working copy,
// and the name of the auxiliary passwords file. OK puts the copy into the configuration, saves
// it and has the auxiliary file read again, when anything changed.

#include <cstdint>
#include <memory>

#include "config/records/NodeRecs.h"
#include "dialogs/DlgBase.h"

class QLineEdit;
class TAdvGrid;

class TPwdForm : public TCfgDialog {
public:
    explicit TPwdForm(QWidget* parent = nullptr);
    ~TPwdForm() override;

protected:
    std::optional<TBadItem> FirstBadItem() override;
    bool Changed() const override;
    void Commit() override;

private:
    void Sort();
    void Import();

    std::unique_ptr<TPasswordColl> work_;
    uint32_t loadedCrc_ = 0;
    TAdvGrid* grid_;
    QLineEdit* auxFile_;
};

// True when closed with OK; the form has saved what changed.
bool ConfigureNodePasswords(QWidget* parent = nullptr);
