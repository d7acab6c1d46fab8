#pragma once

#include "dataset/pendingedit.h"

#include <QLineEdit>
#include <QPointer>

class DataSource;
class FieldLink;

/// Data-bound edit box ("TDBEdit").
///
/// What the user types stays in the box until he leaves it, or until the
/// dataset is about to post: only then is the text written into the field
/// (commitPending()), so half-typed values ("12." in a number, "2024-0" in a
/// date) never reach the field key by key. A text the field cannot take is
/// refused with a message naming the field; the box keeps the text and the
/// focus, so nothing typed is lost.
///
/// The first key typed into a browsing dataset asks the data source to start
/// editing (auto-edit); when it cannot, the key is not taken.
///
/// A text column's box stops at the column's declared length (maxLength from
/// FieldLimit); a paste or drop that would go past it is refused with the
/// column's message and the text typed stays as it was, rather than being cut
/// short without a word.
class TDBEdit : public QLineEdit, public PendingEdit
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    void setDataField(const QString &name);
    QString dataField() const;

    /// Text typed and not yet written into the field.
    bool hasPendingText() const { return m_pending; }
    /// Writes the typed text into the field. A text the field cannot take is
    /// refused with a message box naming the field, the text and the focus stay
    /// here, and AbortError stops the step that asked (post, move, close).
    void commitPending() override;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showValue();
    /// Whether putting \a inserted in place of the selection would make the
    /// text longer than the column takes; if so, says so.
    bool refusesInsert(const QString &inserted);
    /// Paste from the clipboard, refused whole when it does not fit.
    void checkedPaste();

    FieldLink *m_link;
    QPointer<DataSource> m_registered; ///< the source this edit is registered with
    bool m_pending = false;
    bool m_startingEdit = false;
};
