/*
 * Declares two Qt adapters around one grid, which they reach by reference and which holds the
 * cells. The model answers the view's questions about counts, texts and fonts; the delegate paints
 * through the grid and returns edited text through the model. Since the counts are read from the
 * grid at each call, a change of size must stand between the matching begin and end calls, or the
 * view works with stale counts.
 */
#pragma once
// The model and the cell delegate through which the view shows and edits a grid engine's cells;
// private to the engine.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

// A forward declaration is enough, because only references to the grid are held here.
class TAdvCustomGrid;

class TAdvGridModel : public QAbstractTableModel {
public:
    // A child of the grid, freed after the view is gone.
    explicit TAdvGridModel(TAdvCustomGrid& grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The grid's counts change around these.
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    // Not owned. The grid is also the QObject parent, so it deletes the model and not the other
    // way round.
    TAdvCustomGrid& grid_;
};

// Holds no state for the cell being edited: the grid is told of the editor when it is created.
class TAdvGridDelegate : public QStyledItemDelegate {
public:
    explicit TAdvGridDelegate(TAdvCustomGrid& grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    TAdvCustomGrid& grid_;
};
