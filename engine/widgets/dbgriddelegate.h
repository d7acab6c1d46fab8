#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class DBGrid;

/// The cell editors of a data grid.
///
/// A text column's editor stops at the column's declared length (FieldLimit),
/// as the form's edit boxes do. A value the dataset refuses (too many
/// decimals, not a number, not a date) is said in a message naming the field,
/// and the editor opens again on the same cell with the text typed: an item
/// view closes its editor whatever the model answers, and the typing would
/// otherwise be gone without a word.
class DBGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DBGridDelegate(DBGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    DBGrid *m_grid;
    /// The cell whose refused text the next editor opened on it gets back.
    mutable QPersistentModelIndex m_retryIndex;
    mutable QString m_retryText;
};
