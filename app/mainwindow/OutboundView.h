#pragma once
// The outbound view: the window's own copy of the Outbound Manager's tree in the outline, sorted
// by one of the five columns, with its selection and its expanded nodes kept across refreshes.
// The copy is replaced at every refresh; the rows point into it.

#include <QIcon>
#include <QList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ftn/FidoAddress.h"
#include "engine/outbound/Outbound.h"

class QTreeWidget;
class QTreeWidgetItem;

// The images of the outline's rows, one per kind of node or file.
enum TOutIcon : int {
    OutIconFolder = 0,
    OutIconFolderOpen = 1,
    OutIconPacket = 2,
    OutIconFile = 3,
    OutIconArcmail = 4,
    OutIconRequest = 5,
    OutIconHrq = 6,
    OutIconBusy = 7,
    OutIconBusyOpen = 8,
    OutIconBroken = 9,
    OutIconFlag = 10,
    OutIconCount
};
// The item role that holds a row's TOutIcon (the row's TOutItem is under Qt::UserRole).
constexpr int OutIconRole = 0x0101;

// The text of the first column and the image of a file row.
struct TOutFileLook {
    std::string Text;
    TOutIcon Icon = OutIconFile;
};
TOutFileLook OutFileLook(const TOutFile& file);
// The order of two nodes, or of two files, for the sort column (1..5, negative descending).
int DoOutMgrNodeSort(const TOutItem& a, const TOutItem& b, int sortColumn);

class TOutboundView {
public:
    explicit TOutboundView(QTreeWidget* outline);
    ~TOutboundView();
    TOutboundView(const TOutboundView&) = delete;
    TOutboundView& operator=(const TOutboundView&) = delete;

    // The snapshot becomes the window's copy (nil: an empty outbound); duplicate files go and
    // every node is recalculated before the outline is filled again.
    void Refresh(std::unique_ptr<TOutNodeColl> snapshot);
    // A click on header section k (0-based): that column, descending on the second click.
    void HeaderClicked(int section);
    int SortColumn() const { return sort_; }

    // The node or file under the cursor; nil without one.
    const TOutItem* SelectedItem() const;
    // The node of the selected item (the item itself for a node).
    const TOutNode* SelectedNode() const;
    const TOutNodeColl* Nodes() const { return copy_.get(); }
    // The cursor stays at its row through the next fill, whatever the row then shows.
    void KeepCursor();
    QTreeWidget* Outline() const { return outline_; }
    const QIcon& Icon(TOutIcon icon) const { return icons_[static_cast<size_t>(icon)]; }

private:
    void SaveSelection();
    void Fill();
    // Rewrites only the rows of nodes that changed; false when the nodes or their order differ
    // from what the outline shows, which needs a fill.
    bool Patch(TOutNodeColl* next);
    static bool SameNode(const TOutNode& a, const TOutNode& b);
    QList<QTreeWidgetItem*> FileRows(const TOutNode& node) const;
    QTreeWidgetItem* NodeRow(const TOutNode& node, bool expanded) const;
    QTreeWidgetItem* FileRow(const TOutFile& file) const;
    // Row index counted over nodes and files in their order, expanded or not; -1 for none.
    int FlatIndexOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemAtFlatIndex(int index) const;
    void SetNodeIcon(QTreeWidgetItem* row, bool expanded) const;

    QTreeWidget* outline_;
    std::unique_ptr<TOutNodeColl> copy_;
    int sort_ = 1;
    std::optional<TFidoAddress> selectedAddr_;
    std::string selectedName_;
    int pendingIndex_ = -1;
    std::set<TFidoAddress, TFidoAddressOrder> expanded_;
    std::array<QIcon, OutIconCount> icons_;
};
