/*
 * Edits grid cells with the base delegate's editors, capping a text editor's length by the field's
 * limit. When the dataset model refuses a typed value, it shows the model's reason and reopens the
 * same cell with the typed text. setModelData stores the refused cell and text in mutable members,
 * because the overrides are const. setEditorData hands them to the next editor opened on that cell
 * and clears them, so the text comes back once only.
 */
#include "widgets/dbgriddelegate.h"

#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "widgets/dbgrid.h"
#include "core/fieldlimit.h"
#include "window/guard.h"
#include "window/messagebox.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

DBGridDelegate::DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
{
}

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    Dataset *ds = m_grid->datasetModel()->dataset();
    if (line && ds && ds->isActive() && index.column() < ds->fieldCount()) {
        const Field &field = ds->field(index.column());
        const int limit = FieldLimit::maxCharacters(field);
        if (limit > 0)
            line->setMaxLength(qMax(limit, int(index.data(Qt::EditRole).toString().size())));
        line->setAccessibleName(field.label());
    }
    return editor;
}

void DBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (line && m_retryIndex.isValid() && m_retryIndex == index) {
        line->setText(m_retryText);
        m_retryIndex = QPersistentModelIndex();
        m_retryText.clear();
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    auto *datasetModel = qobject_cast<DatasetModel *>(model);
    if (!line || !datasetModel) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    QString reason;
    // The model's reason is caught only during this one setData call; the connection is dropped
    // right after it.
    const QMetaObject::Connection refused = connect(
        datasetModel, &DatasetModel::valueRefused, this,
        [&reason](const QModelIndex &, const QString &message) { reason = message; });
    const QString typed = line->text();
    const bool taken = model->setData(index, typed, Qt::EditRole);
    disconnect(refused);
    // An accepted value, or a refusal that gives no reason, ends here and stores nothing to
    // restore.
    if (taken || reason.isEmpty())
        return;
    // Said once the editor has closed, then the same cell opens again with the text.
    m_retryIndex = index;
    m_retryText = typed;
    QPointer<DBGrid> grid(m_grid);
    const QPersistentModelIndex cell(index);
    // Deferred until the view has closed the editor. The grid is held by QPointer and the cell by
    // a persistent index, because either may be gone by the time the timer fires.
    QTimer::singleShot(0, m_grid, guard([grid, cell, reason] {
        if (!grid)
            return;
        MessageBox::show(grid, reason);
        // The grid is checked again after the message, since it may have gone while the message
        // box was open.
        if (grid && cell.isValid()) {
            grid->setCurrentIndex(cell);
            grid->edit(cell);
        }
    }));
}
