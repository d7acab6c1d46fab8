#pragma once

#include "dataset.h"
#include "filterexpression.h"
#include "linkindex.h"
#include "rowstore.h"

#include <QHash>
#include <QPointer>
#include <QSqlQuery>
#include <QVector>
#include <memory>

class SqlWriter;

/// The inside of a Dataset: fetched rows, the visible view over them, the edit
/// buffer of the current row and the master-detail link.
///
/// Rows are kept by id in a RowStore and never move. `order` lists the live
/// rows in table order (new rows go where they were inserted); `view` is what
/// the user sees after link, filter and sort, and recNo indexes it. The row being
/// edited keeps its values in `buffer` until post writes them to the server and
/// then into the store, so a failed write loses nothing.
class DatasetPrivate
{
public:
    explicit DatasetPrivate(Dataset *q);
    ~DatasetPrivate();

    struct SortKey
    {
        int field;
        bool descending;
    };

    Dataset *q;
    QPointer<Connection> connection;
    Dataset::Kind kind = Dataset::Kind::Query;
    QString tableName, sql, procedureName;
    QList<Parameter> parameters;
    bool readOnly = false;
    Dataset::State state = Dataset::State::Inactive;

    // Columns and rows.
    QVector<Field> fields;
    QVector<FieldType> types;
    QHash<QString, QString> labelOverrides;       // lower-case name -> label
    QHash<QString, Qt::Alignment> alignOverrides; // lower-case name -> alignment
    RowStore store;
    QVector<qint64> seq;  // per row id: position in table order
    QVector<int> order;   // live row ids in table order
    QVector<int> view;    // visible row ids
    int cur = -1;
    bool bof = true, eof = true;

    // Writing.
    QString baseTable;    // empty when the rows cannot be written
    QVector<bool> writable;
    std::unique_ptr<SqlWriter> writer;

    // Edit buffer of the current row.
    QVector<QVariant> buffer;
    QVector<bool> changed;
    bool modified = false;
    int editRow = -1;     // row id being edited or inserted
    QString pendingKey;   // link key the inserted row is indexed under
    int returnRow = -1;   // row id current before an insert: where a dropped new row returns to

    // Filter and sort.
    QString filterText;
    bool filtered = false;
    FilterExpression filter;
    bool filterBound = false;
    QString sortSpec;
    QVector<SortKey> sortKeys;

    // Master-detail link.
    QPointer<DataSource> masterSource;
    QPointer<Dataset> master;
    QMetaObject::Connection masterSourceLink;
    QString masterFieldsText, detailFieldsText;
    QVector<int> detailIdx;       // this dataset's link fields
    bool linkByParams = false;    // a query re-run with the master's values
    QString linkKey;              // master values last applied
    bool linkApplied = false;
    LinkIndex linkIndex;
    QList<QPointer<Dataset>> details;

    // ---- helpers (datasetprivate.cpp) ----
    /// Rewrites ":name" placeholders as "?"; \a names receives them in order.
    /// On SQLite the "dbo." owner prefix is dropped as well.
    static QString positionalSql(const QString &sql, QStringList *names, const Connection *connection = nullptr);
    static QString bareParameterName(const QString &name);
    void checkActive() const;
    void checkEditing() const;
    void checkCanModify() const;
    int currentRowId() const { return cur >= 0 && cur < view.size() ? view[cur] : -1; }
    QVector<QVariant> rowValues(int rowId) const;

    /// Runs the statement and fills the store; fields are described anew.
    void fetch();
    /// Runs \a text on \a query with \a values bound in order (directions as
    /// given, input by default). Without values the text runs unprepared: the
    /// PostgreSQL driver prepares whatever it is asked to, and the server cannot
    /// prepare CALL or DDL.
    void run(QSqlQuery &query, const QString &text, const QVariantList &values,
             const QList<QSql::ParamType> &directions = {}) const;
    void prepareWriting();
    void bindFilter();
    /// Sort keys of \a spec; with \a resolve the field names must exist (DbError naming one that does not).
    QVector<SortKey> parseSort(const QString &spec, bool resolve) const;
    /// Rebuilds the view from link, filter and sort.
    void rebuildView();
    void sortRows(QVector<int> &rows) const;
    /// A table-order position for a row inserted at \a position of `order`.
    qint64 seqBefore(int position);

    // Link.
    QStringList masterFieldNames() const;
    QVector<int> resolveDetailFields() const;
    QVariantList masterValues() const;
    QString rowLinkKey(int rowId) const;
    QString bufferLinkKey() const;
    void ensureLinkIndex();
    bool linked() const { return master && !masterFieldsText.trimmed().isEmpty(); }
    void attachMaster();
    void detachMaster();

    /// The master calls these on its details (last attached first).
    void detailsCheckBrowseMode();
    void detailsApplyLink(bool force);
    /// Follows the master's current row; \a force re-applies even an unchanged key.
    void applyLink(bool force);

    // State changes.
    void setState(Dataset::State s);
    void startEdit();
    void startInsert(bool append);
    void writePending();
    /// Drops the new row; returns the visible position it had (announced to
    /// views as about to be removed), -1 when it was not visible.
    int dropInsert();
    void finishEdit();
    void moveToPosition(int row, bool setBof, bool setEof);
    void emitReset();
    /// Completes a single-row change announced before it: rowInserted or
    /// rowRemoved, then recordChanged (the current row moved with it).
    void emitRowInserted(int row);
    void emitRowRemoved(int row);

    // Operations shared by the public methods (dataset.cpp).
    /// Stores pending rows (details first), then announces the scroll.
    void prepareMove();
    void completeMove(bool moved);
    /// Rebuilds the view after a filter, sort or link change; \a keepCurrent stays on the same row.
    void resetView(bool keepCurrent);
    int findRow(const QVector<int> &fieldIdx, const QVariantList &values, Dataset::LocateOptions options) const;
    void computeLinkMode();
    QString currentMasterKey() const;
};
