#pragma once
// The outline (tree list) that accepts files dropped from the desktop: it keeps the drop point
// and the names and tells its handler, who takes the names over.

#include <QPoint>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "core/coll/StringColl.h"

class TxOutlin : public QTreeWidget {
public:
    explicit TxOutlin(QWidget* parent = nullptr);

    // In the outline's viewport coordinates.
    QPoint DropPoint;
    std::unique_ptr<TStringColl> DroppedFiles;
    std::function<void()> OnApiDropFiles;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
