#pragma once
// The file-box configuration: one row per box (the address mask, the flavour letter, the
// directory template) and the root the directories are taken against.

#include <memory>
#include <optional>
#include <string>

#include "config/records/NodeRecs.h"
#include "dialogs/DlgBase.h"

class QLineEdit;
class TAdvGrid;

class TFileBoxesForm : public TCfgDialog {
public:
    explicit TFileBoxesForm(QWidget* parent = nullptr);

    TAdvGrid* Nodes() const { return grid_; }
    QLineEdit* Root() const { return root_; }

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    // The boxes of the rows, nil with the first failure in error.
    std::unique_ptr<TFileBoxCfgColl> Build(std::string& error, int& badRow);

    TAdvGrid* grid_;
    QLineEdit* root_;
};

// True when closed with OK (the configuration is then saved).
bool ConfigureFileBoxes(QWidget* parent = nullptr);
