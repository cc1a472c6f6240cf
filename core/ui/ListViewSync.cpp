/*
 * Brings a list view in line with the wanted rows, first the number of items and then the texts
 * that differ. Every change goes through a TUpdate, which calls BeginUpdate at the first one and
 * EndUpdate on leaving, so an unchanged view is not touched.
 */
#include "core/ui/ListViewSync.h"

namespace {

class TUpdate {
public:
    explicit TUpdate(TListViewTarget& view) : view_(view) {}
    ~TUpdate() {
        if (begun_) view_.EndUpdate();
    }
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

    TListViewTarget& operator()() {
        if (!begun_) view_.BeginUpdate();
        begun_ = true;
        return view_;
    }
    bool Begun() const { return begun_; }

private:
    TListViewTarget& view_;
    bool begun_ = false;
};

} // namespace

bool SyncListView(TListViewTarget& view, const TListRows& rows) {
    TUpdate update(view);
    int wanted = static_cast<int>(rows.size());
    int count = view.ItemCount();
    if (count != wanted) {
        while (count < wanted) update().AddItem(), ++count;
        while (count > wanted) update().DeleteItem(--count);
        for (int i = 0; i < count; ++i) update().ClearSubItems(i);
    }
    for (int i = 0; i < wanted; ++i) {
        const std::vector<std::string>& row = rows[size_t(i)];
        for (size_t col = 0; col < row.size(); ++col) {
            int column = static_cast<int>(col);
            // Text is asked only for columns that exist; a missing sub-item is written even when
            // its text is empty.
            bool exists = column == 0 || column <= view.SubItemCount(i);
            if (!exists || view.Text(i, column) != row[col]) update().SetText(i, column, row[col]);
        }
    }
    return update.Begun();
}
