#pragma once
// The override ways of one node as a table: the direct item (or the nodelist entry that gives
// it), the flags, and the online time that the flags hold, shown apart as time ranges.

#include "config/records/NodeRecs.h"
#include "core/coll/Collections.h"
#include "core/ftn/FidoAddress.h"
#include "dialogs/DlgBase.h"

class TAdvGrid;

enum class TOvrKind { Ip = 0, Dialup = 1 };

class TOvrExplainForm : public TCfgDialog {
public:
    // ways holds TOvrData; it is changed only by Commit.
    TOvrExplainForm(TColl& ways, TOvrKind kind, const TFidoAddress& addr, QWidget* parent = nullptr);

protected:
    std::optional<TBadItem> FirstBadItem() override;
    void Commit() override;

private:
    TColl& ways_;
    TOvrKind kind_;
    TColl rebuilt_;
    TAdvGrid* grid_;
};

// True when closed with OK; the ways are then those of the table, in its order.
bool EditNodeOverrides(TColl& ways, TOvrKind kind, const TFidoAddress& addr, QWidget* parent = nullptr);

// The "Edit" of the node-override tables: the table is checked into working (its messages shown,
// nothing done on a bad row), then the ways of the current row's override are edited and
// written back into its cell. False when nothing was changed.
bool EditOverrideRow(TAbsNodeOvrColl& working, TAdvGrid& grid, TOvrKind kind, QWidget* parent);
