#pragma once
// A dialling-restriction scheme: the lines of which one must match a node and the lines of which
// none may, and the explanation of both in words.

#include <string>

#include "config/records/DialupRecs.h"
#include "dialogs/DlgBase.h"

class QLineEdit;
class TAdvGrid;

class TRestrictCfgForm : public TCfgDialog {
public:
    TRestrictCfgForm(TRestrictionRec& scheme, QWidget* parent = nullptr);

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    // Both grids' lines; false (their message shown, the bad row brought forward) when invalid.
    bool GridsToData(TRestrictionData& lines);
    void Explain();

    TRestrictionRec& scheme_;
    QLineEdit* name_;
    TAdvGrid* required_;
    TAdvGrid* forbidden_;
};

bool EditRestrictionScheme(TRestrictionRec& scheme, QWidget* parent = nullptr);
