#pragma once
// Showing rows of texts in a list view (column 0 the caption, the rest the sub-items) with as
// few changes as possible. The GUI implements the target on its widget.

#include <string>
#include <vector>

class TListViewTarget {
public:
    virtual ~TListViewTarget() = default;
    virtual int ItemCount() const = 0;
    virtual void AddItem() = 0; // appends an item without texts
    virtual void DeleteItem(int index) = 0;
    virtual void ClearSubItems(int index) = 0;
    virtual int SubItemCount(int index) const = 0;
    virtual std::string Text(int index, int column) const = 0;
    // column may be one past the last sub-item, which appends it.
    virtual void SetText(int index, int column, const std::string& text) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
};

using TListRows = std::vector<std::vector<std::string>>;

// Adds or deletes items to match the rows, clears every item's sub-items when the count changed,
// writes only the texts that differ, all inside one update; true when anything changed.
bool SyncListView(TListViewTarget& view, const TListRows& rows);
