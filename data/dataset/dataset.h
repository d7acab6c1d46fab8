#pragma once

#include "core/dberror.h"
#include "core/field.h"
#include "dataset/numberseries.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class DataSource;

/// A client-side cursor over a table, a query or a stored procedure's result.
///
/// Opening fetches every row into memory (forward-only on the wire, typed
/// column storage here); navigation, filter, sort, locate and the master-detail
/// link then work on those rows without asking the server again. Writing goes
/// back row by row: post sends one INSERT, UPDATE or DELETE with bound values,
/// keyed by the primary key, and an UPDATE or DELETE that finds no row raises a
/// DbError(Conflict) and keeps what the user typed.
///
/// States: Inactive (closed), Browse, Edit (changing the current row) and
/// Insert (a new row not yet posted). Moving to another row, refreshing or
/// closing first posts a modified row, or drops a new row nobody typed into.
///
/// EOF and BOF follow the classic cursor rules the forms rely on: next() on the
/// last row sets eof() without moving, last() sets eof(), first() sets bof(),
/// and moving to a row by position clears both.
///
/// Events: handlers added with addHandler() are called before anything
/// changes (before...) and once bound controls and linked details have followed
/// (after...). A before-handler may throw AbortError to stop the operation
/// silently, or DbError to stop it with a message; nothing has changed then.
/// The signal of the same name follows the handlers, for observers: a slot
/// must not throw (an exception would unwind through Qt's signal code), so a
/// veto belongs in a handler. Field names are matched without regard to case.
///
/// The parts live in classes of their own, each in its own file: the statement
/// and its parameters (DatasetStatement), fetching (DatasetFetcher), columns and
/// rows (DatasetTable), the edit buffer (DatasetEditBuffer), the row view with
/// filter and sort (DatasetView), the master-detail link (DatasetLink) and the
/// handlers (DatasetHandlers). This class holds them together and runs the
/// operations in the order the events promise.
class Dataset : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Table, Query, StoredProc };
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { NoLocateOptions = 0, CaseInsensitive = 1, PartialKey = 2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)
    enum class Event {
        BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeScroll, AfterScroll, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
        AfterRefresh, NewRecord
    };

    explicit Dataset(Connection *connection, QObject *parent = nullptr);
    ~Dataset() override;

    Connection *connection() const;
    void setConnection(Connection *connection);

    // ---- Event handlers -------------------------------------------------------
    /// Adds \a handler for \a event; handlers are called in the order they were
    /// added, before the signal of the same name. A handler of a before-event or
    /// of NewRecord may throw AbortError (silent stop) or DbError (stop with a
    /// message): the operation stops cleanly and the exception reaches the
    /// caller of the operation. With \a context the handler is removed when
    /// \a context is destroyed. Returns an id for removeHandler().
    int addHandler(Event event, std::function<void()> handler, QObject *context = nullptr);
    void removeHandler(int id);

    // ---- What to open -------------------------------------------------------
    Kind kind() const;
    /// A table, all columns in table order; "dbo." is handled by the connection.
    void setTableName(const QString &name);
    QString tableName() const;
    /// SQL text; parameters are written ":name" and filled from parameters().
    void setSql(const QString &sql);
    /// SQL text read from the catalog (a page's lines, a picker's rows): like
    /// setSql(), but it runs only as one statement that can only read
    /// (SqlDialect::executeReadOnly()); another text is refused with DbError
    /// at open and nothing runs. Writing the rows back is not affected.
    void setCatalogSql(const QString &sql);
    QString sql() const;
    /// A stored procedure, "dbo.name" or "name".
    void setProcedureName(const QString &name);
    QString procedureName() const;

    // ---- Parameters (queries and stored procedures) -------------------------
    QList<Parameter> parameters() const;
    void setParameters(const QList<Parameter> &parameters);
    /// Parameter by name; the leading ":" or "@" may be left out. Throws DbError(Field) if unknown.
    QVariant parameterValue(const QString &name) const;
    void setParameterValue(const QString &name, const QVariant &value);
    /// Reads a stored procedure's parameters (name, type, direction, size) from the server.
    void refreshParameters();
    /// Runs a query or procedure that returns no rows.
    void execute();

    // ---- Open and close ------------------------------------------------------
    void open();
    void close();
    bool isActive() const;
    void setActive(bool active);
    /// Fetches the rows again, keeping the current row where it can (by key).
    void refresh();

    State state() const;
    bool isEditing() const; ///< Edit or Insert
    /// The current row has changes that post() would send.
    bool modified() const;
    /// The rows can be written: a single base table that can be keyed.
    bool canModify() const;
    /// The table whose rows this dataset reads; empty when none can be named
    /// (a join, a procedure).
    QString baseTableName() const;
    /// Whether that table holds a row, now, whose \a fields ("a;b", fields of
    /// this dataset) equal \a values, asked of the server by a statement of the
    /// program's own with the values bound: it may run inside a write
    /// transaction, where a catalog text may not (setCatalogSql()). The rows
    /// held here are not looked at. Throws DbError(State) without a base table.
    bool storedRowExists(const QString &fields, const QVariantList &values) const;
    /// Allows writing to be switched off for a dataset that could be written.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    // ---- Fields --------------------------------------------------------------
    int fieldCount() const;
    const Field &field(int index) const;
    /// Index of the field named \a name (case-insensitive), -1 if none.
    int fieldIndex(const QString &name) const;
    /// Like fieldIndex() but throws DbError(Field) naming the field when it is missing.
    int requireField(const QString &name) const;
    QStringList fieldNames() const;
    void setDisplayLabel(const QString &fieldName, const QString &label);
    void setAlignment(const QString &fieldName, Qt::Alignment alignment);
    /// Marks a field as computed by a formula (Field::computed): grids and
    /// bound edits do not let it be typed into; it is written like any other.
    void setComputed(const QString &fieldName, bool computed = true);

    // ---- Current record ------------------------------------------------------
    QVariant value(int field) const;
    QVariant value(const QString &fieldName) const;
    /// Changes a value of the current row; the dataset must be in Edit or Insert state.
    void setValue(int field, const QVariant &value);
    void setValue(const QString &fieldName, const QVariant &value);
    /// The current row's value of \a field as the database holds it: before the
    /// edit buffer's change and before any change held for a later write
    /// (setHoldWrites). Empty for a row not stored yet (a new row, held or not).
    std::optional<QVariant> storedValue(int field) const;
    /// Value of visible row \a row (0-based, in current sort and filter order);
    /// the row being edited shows its edited values.
    QVariant valueAt(int row, int field) const;
    /// The values of \a field in every row held for the master's current row
    /// (every row without a master), whatever the filter and the quick search
    /// show: held new and changed rows included, deleted ones left out, the
    /// row being edited with its edits. What a document's total adds up.
    QVariantList linkedValues(int field) const;

    // ---- Navigation ----------------------------------------------------------
    int recordCount() const;   ///< visible rows (after filter and master link)
    bool isEmpty() const;
    int recNo() const;         ///< current visible row, 0-based; -1 when empty
    bool bof() const;
    bool eof() const;
    void first();
    void prior();
    void next();
    void last();
    /// Moves to visible row \a row (clears BOF and EOF).
    void moveTo(int row);

    // ---- Editing -------------------------------------------------------------
    void edit();     ///< starts editing the current row; on an empty dataset starts an insert
    void append();   ///< new row at the end
    void insert();   ///< new row before the current one
    void post();
    void cancel();
    void remove();   ///< deletes the current row on the server and here
    /// Posts a modified row, or drops an unmodified new row; nothing in Browse state.
    /// Bound controls first write their pending text (updateRecord()).
    void checkBrowseMode();
    /// Asks every bound control (each PendingEdit of each DataSource on this
    /// dataset) to write the text typed but not yet written into its field. A
    /// refused value throws DbError(Field) and leaves the state and every value
    /// typed as they were. post() does this first.
    void updateRecord();

    // ---- Searching -----------------------------------------------------------
    /// Moves to the first visible row whose \a fields ("a;b") equal \a values.
    /// PartialKey: the last field's string value only has to start with the value.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = NoLocateOptions);
    /// Value(s) of \a resultFields in the first visible row matching, without moving;
    /// null when none. Several result fields give a QVariantList.
    QVariant lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultFields) const;

    // ---- Filter and sort -----------------------------------------------------
    /// Filter text such as "auditing<>1" or "qty > 5 and (name = 'x' or not done)".
    /// Throws DbError(Filter) naming the text when it cannot be parsed.
    void setFilter(const QString &text);
    QString filter() const;
    void setFiltered(bool on);
    bool filtered() const;
    /// "field", "field ASC|DESC", comma separated; stable; nulls first ascending.
    /// Text columns order as text (case-sensitive, by character code), all others by value.
    void setSort(const QString &spec);
    QString sort() const;
    /// A grid's quick search on top of the filter and the link: only rows where
    /// one of \a fields shows text containing \a text (case, full-width and
    /// half-width alike; see RowSearch). Works on the rows held, never fetches;
    /// empty \a text shows every row the filter lets through again. The filter
    /// itself is left as it is. The current row stays when it still shows.
    void setSearch(const QString &text, const QVector<int> &fields);
    QString search() const;

    // ---- Master-detail link --------------------------------------------------
    /// Shows only the rows whose link fields equal the master's current values.
    void setMasterSource(DataSource *master);
    DataSource *masterSource() const;
    /// "a;b": fields of the master; by default the detail's fields of the same names.
    void setMasterFields(const QString &fields);
    QString masterFields() const;
    /// The detail's own link fields, when named differently from the master's.
    void setDetailFields(const QString &fields);
    QString detailFields() const;

    // ---- Reading on demand -----------------------------------------------------
    /// A detail linked to its master by rows reads, from its next open, only
    /// the lines of the first documents its master lists and then each other
    /// document's the first time the master stands on it (DetailOnDemand); a
    /// document visited again costs no statement. refresh() re-reads the
    /// current document's lines. A statement that cannot be read so is read
    /// whole, as without it (wholeReadReason()).
    void setReadOnDemand(bool on);
    bool readOnDemand() const;
    /// Whether the open dataset reads on demand.
    bool readsOnDemand() const;
    /// Why the dataset reads whole though asked to read on demand; empty when it does not.
    QString wholeReadReason() const;
    /// A table's rows narrowed at the server, from the next open: \a condition
    /// is SQL the program writes (a dialect's condition, never a typed or
    /// catalog value), \a values are bound in order. Empty reads every row.
    void setServerCondition(const QString &condition, const QVariantList &values = {});
    /// A table's rows ordered and cut at the server, from the next open: \a order
    /// is SQL the program writes after the condition ("ORDER BY ..." and a
    /// dialect's page clause), \a values are bound after the condition's.
    /// Empty reads the rows in the server's order.
    void setServerOrder(const QString &order, const QVariantList &values = {});

    // ---- Held writes -----------------------------------------------------------
    /// While on, post() and remove() keep new, changed and deleted rows on the
    /// client instead of writing them; applyHeld() writes them later, inside the
    /// caller's transaction. Switching off with changes still held throws DbError(State).
    void setHoldWrites(bool hold);
    bool holdWrites() const;
    /// Rows held and not yet accepted (the row being edited is not counted).
    int heldChanges() const;
    /// Posts the row being edited, then writes every held change in the order it
    /// was made; new and changed rows first get \a values in \a fields ("a;b"),
    /// the master's link. Throws the first DbError; call acceptHeld() after the
    /// commit or restoreHeld() after the rollback.
    void applyHeld(const QString &fields = QString(), const QVariantList &values = {});
    /// The transaction was committed: the rows are stored and nothing is held.
    void acceptHeld();
    /// The transaction was rolled back: the rows written by applyHeld() hold
    /// their values from before it again and stay held for the next attempt.
    void restoreHeld();
    /// Cancels the row being edited and gives up every held change: the rows
    /// show what is stored.
    void discardHeld();

    // ---- Numbering ---------------------------------------------------------------
    /// Fields whose new rows are numbered when written (NumberSeries): a new
    /// row written with such a field empty gets the series' next number in
    /// the transaction of its INSERT. A row posted outside a transaction is
    /// written in one begun for writes (Connection::runInWriteTransaction);
    /// held rows are numbered by applyHeld() in the caller's.
    void setNumberSeries(const QVector<NumberSeries> &series);
    QVector<NumberSeries> numberSeries() const;

signals:
    // The events, after their handlers (see addHandler()). Slots must not throw.
    void beforeOpen();
    void afterOpen();
    void beforeClose();
    void afterClose();
    void beforeScroll();
    void afterScroll();
    void beforeInsert();
    void afterInsert();
    void beforeEdit();
    void afterEdit();
    void beforePost();
    void afterPost();
    void beforeCancel();
    void afterCancel();
    void beforeDelete();
    void afterDelete();
    void afterRefresh();
    /// A new row was started (state Insert): set default values here.
    void newRecord();

    void stateChanged();
    /// The current row moved or was reloaded.
    void recordChanged();
    /// One value of the current row changed.
    void fieldChanged(int field);
    /// The set or order of visible rows changed as a whole (open, close,
    /// refresh, sort, filter, master link): views rebuild.
    void rowsReset();
    /// One visible row is about to appear at \a row (append or insert); the
    /// rows do not show it yet. Always followed by rowInserted(row).
    ///
    /// Single-row changes come as pairs so that a view can announce the change
    /// before it happens and follow it afterwards (what Qt's models need),
    /// instead of rebuilding and losing its current cell, selection and scroll
    /// position. A slot of the first signal sees the rows as they were, a slot
    /// of the second as they are now; the other rows keep their order.
    void rowAboutToBeInserted(int row);
    /// The new visible row is now at \a row and current (state Insert).
    void rowInserted(int row);
    /// Visible row \a row is about to disappear (delete, cancel or drop of a
    /// new row); it is still there. Always followed by rowRemoved(row).
    void rowAboutToBeRemoved(int row);
    /// Visible row \a row is gone; the rows after it moved up by one.
    void rowRemoved(int row);
    /// One visible row changed its values.
    void rowChanged(int row);
    /// A field's display label or alignment changed: titles and cells show it anew.
    void fieldDisplayChanged(int field);

private:
    friend class DataSource; // registers itself, for updateRecord()
    struct Parts;

    /// Calls the handlers of \a event, then emits its signal.
    void notify(Event event);
    void checkActive() const;
    void checkEditing() const;
    void checkCanModify() const;
    void setState(State state);

    /// Runs the statement and fills the rows; fields are described anew.
    void fetch();
    /// Drops every row (close and fetch).
    void resetRows();
    /// Shows the rows of the link, filter and sort.
    void rebuildView();
    /// Rebuilds the view after a filter, sort or link change; \a keepCurrent stays on the same row.
    void resetView(bool keepCurrent);
    int findRow(const QVector<int> &fields, const QVariantList &values, LocateOptions options) const;

    /// Stores pending rows (details first), then announces the scroll.
    void prepareMove();
    void completeMove(bool moved);
    void moveToPosition(int row, bool bof, bool eof);

    /// append() and insert(): a new row at the end or before the current one.
    void startNewRow(bool atEnd);
    void startEdit();
    void startInsert(bool atEnd);
    /// Writes the edited or new row to the server, then into the rows.
    void writePending();
    /// Drops the new row; returns the visible position it had (announced to
    /// views as about to be removed), -1 when it was not visible.
    int dropInsert();
    void finishEdit();
    /// Emits rowAboutToBeRemoved(\a row); moves asked for meanwhile are ignored.
    void announceRemoval(int row);

    void emitReset();
    /// Completes a single-row change announced before it: rowInserted or
    /// rowRemoved, then recordChanged (the current row moved with it).
    void emitRowInserted(int row);
    void emitRowRemoved(int row);

    // The master-detail link, seen from both ends.
    void attachMaster();
    void detachMaster();
    /// Settles the details' pending rows (last attached first, theirs before them).
    void detailsCheckBrowseMode();
    void detailsApplyLink(bool force);
    /// Follows the master's current row; \a force re-applies even an unchanged key.
    void applyLink(bool force);

    // Reading on demand (datasetondemand.cpp).
    /// Opens with the lines of the documents the master lists first; reads
    /// whole instead when the wrapped statement fails.
    void openOnDemand();
    /// Reads the lines of \a documents (their values, converted for binding)
    /// whose link keys are \a keys; \a opening: the first read, which gives
    /// the columns and replaces every row.
    void readDocuments(const QVector<QVariantList> &documents, const QSet<QString> &keys, bool opening);
    /// Reads the lines of the master's current document when they have not been read.
    void loadDocument(const QString &key);
    /// For DataSource: the sources whose pending edits updateRecord() collects.
    void addSource(DataSource *source);
    void removeSource(DataSource *source);

    std::unique_ptr<Parts> m;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Dataset::LocateOptions)
