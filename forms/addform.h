#pragma once

#include "window/baseform.h"

#include <QPointer>
#include <QVector>

class DBGrid;
class DataSource;
class Dataset;
class QPushButton;

/// The record picker ("記錄選取"): fills detail rows of a document from a list
/// of existing records instead of typing their fields.
///
/// A document window creates one per double-click in a detail grid and calls
/// opendataset() with the page's picker query and the grid's dataset; several
/// pickers may be open at once, each importing into its own target. The window
/// stays on top, is not modal and frees itself when closed. Create it without
/// a parent: it stays open when the document window is closed.
///
/// "導入" copies the selected records into the target: fields are paired by
/// exact, case-sensitive name and copied as typed values (money, dates and
/// booleans keep their exact value, nothing passes through text). The first
/// selected record fills the target's current row, which the user started or
/// put into edit state beforehand; each further one is appended as a new row
/// of the target, so a detail dataset gives it the master's link value. The
/// picker never posts the last row: the user does, as with a typed row.
///
/// An empty target not being edited (a new document without lines) gets a
/// new row for the first record, so a document can start from the picker.
/// A double-click on a record and Enter import like 導入. Ctrl+F shows the
/// grid's quick search above the grid, which then moves down to make room.
///
/// The target is only watched, never owned: once its window (and with it the
/// dataset) is gone, an import tells the user so and touches nothing.
class Tf_addform : public Tf_baseform
{
    Q_OBJECT
public:
    explicit Tf_addform(QWidget *parent = nullptr);
    ~Tf_addform() override;

    /// Runs \a sql on the program's connection, titles the grid's columns from
    /// the caption dictionary, remembers \a target and shows the picker.
    /// A failing query throws DbError; the picker is then not shown and frees
    /// itself once control returns to the event loop.
    void opendataset(const QString &sql, Dataset *target);

    /// The dataset this picker imports into; null once it has been destroyed.
    Dataset *targetdataset() const;

    /// Moves the picker next to \a fields (the edit controls it fills) where
    /// the screen has room for it without covering them: beside the window
    /// holding them, else above or below them; without such room, into the
    /// corner of the screen where it covers least of them, if that is less
    /// than where it is.
    void placeBeside(const QWidget *fields);

    /// "導入": copies the selected records into the target (see the class comment).
    void BitBtn1Click();
    /// "放棄": closes the picker.
    void BitBtn2Click();

    // Components, named as tests and the document window know them.
    DBGrid *wwDBGrid1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    Dataset *ADODataSet1 = nullptr;
    DataSource *DataSource1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Imports the selected records, or the current one when none is selected.
    void importCurrent();
    /// For each field of ADODataSet1, the target's field of exactly the same
    /// name, or -1.
    QVector<int> pairFields() const;
    /// Copies visible row \a row of ADODataSet1 into the target's current row.
    void copyRow(int row, const QVector<int> &pairs);

    QPointer<Dataset> m_target;
};
