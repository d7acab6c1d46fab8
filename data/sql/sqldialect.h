#pragma once

#include "sql/catalogsqlrefused.h"
#include "core/field.h"
#include "sql/procedurecall.h"
#include "sql/sqlstatement.h"
#include "sql/tableinfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

class QSqlField;

class Connection;
class ConnectionString;
class QSqlDatabase;
class QSqlQuery;
class RowStore;

/// The database products the client can talk to.
enum class Backend { SQLite, PostgreSQL, SqlServer };

/// What a connection string turns into on the Qt SQL side.
///
/// Kept as plain data so that the mapping can be checked without a server
/// (there is no SQL Server on a developer's machine).
struct ConnectionParams
{
    Backend backend = Backend::SQLite;
    QString driver;        ///< Qt driver name: QSQLITE, QPSQL or QODBC
    QString databaseName;  ///< file (SQLite), database (PostgreSQL) or ODBC connection text
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;       ///< QSqlDatabase::setConnectOptions text
    /// Seconds the client waits for one statement before it gives the connection
    /// up ("Command Timeout" in the connection string); 0 waits without limit.
    int statementDeadline = 900;
};

/// What an INSERT reads back of the row it stored (see SqlDialect::appendReadBack).
struct InsertReadBack
{
    QString table;            ///< quoted table name
    QStringList columns;      ///< quoted columns to read back, in order
    QString identity;         ///< quoted column the server numbers, empty when none
    QStringList keyColumns;   ///< quoted key columns with the values sent for them
    QVariantList keyValues;
    bool keyComplete = false; ///< every key column had a value sent
};

/// Everything that differs between the database products, one subclass per
/// product: connection strings, names, types, how a written row is read back,
/// stored procedures, the server's own catalog and the statements of the
/// catalog tool.
///
/// The rest of the program asks the connection's dialect instead of switching
/// on the product, so adding or fixing a database touches one file. Dialects
/// hold no state: one shared instance per product, picked in SqlDialect::of()
/// and SqlDialect::forProvider().
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    /// The dialect of \a backend.
    static const SqlDialect &of(Backend backend);
    /// The dialect whose provider name ("SQLite", "PostgreSQL", "SQLOLEDB.1", ...)
    /// a connection string gives; nullptr for an unknown provider.
    static const SqlDialect *forProvider(const QString &provider);
    /// What a connection speaks before it is first opened: SQLite, whose
    /// statements need no server.
    static const SqlDialect &unconnected();

    virtual Backend backend() const = 0;
    /// The catalog and demo script file of this product ("sqlite.sql", ...).
    virtual QString scriptFile() const = 0;

    // ---- Connecting ----------------------------------------------------------

    /// Whether \a provider (trimmed) names this product.
    virtual bool speaksProvider(const QString &provider) const = 0;
    /// The product's name as the setup dialog offers it ("SQL Server", "PostgreSQL", "SQLite").
    virtual QString displayName() const = 0;
    /// The provider name a connection string of this product starts with.
    virtual QString providerName() const = 0;
    /// The server's usual port, -1 where there is no server or the driver picks it.
    virtual int defaultPort() const { return -1; }
    /// The connection string that connectionParams() reads back as \a params'
    /// host, port, database, user and password: what the setup dialog stores for
    /// this product. Values holding ";" or "=" are quoted.
    virtual QString connectionString(const ConnectionParams &params) const;
    /// The Qt driver settings for a parsed connection string of this product.
    virtual ConnectionParams connectionParams(const ConnectionString &cs) const = 0;
    /// Refuses settings that cannot work before anything is opened; throws DbError(Connection).
    virtual void checkParams(const ConnectionParams &params) const;
    /// Checks a freshly opened connection and sets up its session (search path,
    /// foreign keys). Throws DbError(Connection) when the connection cannot be used.
    virtual void setUpSession(Connection &connection) const;
    /// What makes a statement that waits on the server of \a db (open) return at
    /// once with the lost-connection error. It is run from the statement
    /// watchdog's thread past the deadline; empty when the product has nothing
    /// to cut (a SQLite file waits for its busy timeout only).
    virtual std::function<void()> interrupter(const QSqlDatabase &db) const;
    /// Keeps the server's notices ("already exists, skipping") out of the administrator's way.
    virtual void muteNotices(Connection &connection) const;
    /// The statement that, run inside a transaction, keeps other writers off
    /// \a table until it ends (readers may go on); empty where the first write
    /// already locks the whole database (SQLite).
    virtual QString lockForWrites(const QString &table) const;
    /// What begins a transaction that is going to write, where the driver's own
    /// begin is not enough; empty for the driver's begin. SQLite's deferred
    /// begin lets two writers both read under a shared lock and then refuse
    /// each other's write at once; its immediate begin takes the write lock
    /// first, and a second writer waits for it (the busy timeout).
    virtual QString beginForWrites() const { return QString(); }
    /// The statement that, run inside a transaction begun for writes, reads the
    /// rows of \a table whose \a columns equal the values bound in order and
    /// keeps other writers off them until the transaction ends. Both names are
    /// quoted already. A document's lines are written, and a document deleted,
    /// only while its header is held so: a header deleted meanwhile is seen
    /// missing, and lines stored meanwhile are seen present. SQLite holds the
    /// whole database from the begin (beginForWrites()), so there it only reads.
    virtual QString lockRows(const QString &table, const QStringList &columns) const;

    // ---- Names ---------------------------------------------------------------

    /// Object name as this product wants it: "dbo.orders" stays on SQL Server and
    /// PostgreSQL (schema dbo) and becomes "orders" on SQLite.
    virtual QString qualify(const QString &name) const;
    /// False where objects have no owner and "dbo." is dropped from SQL text (SQLite).
    virtual bool hasOwners() const { return true; }
    /// One name part quoted for SQL text.
    virtual QString quoteIdentifier(const QString &part) const;
    /// A possibly owner-qualified name, qualified and quoted part by part.
    QString quoteName(const QString &name) const;
    /// \a qualified ("dbo.Customer") as the server spells the table, or empty
    /// when the server matches names itself or has no such table. Where the
    /// columns can be read in the same round trip, \a columns receives them as
    /// tableColumns() reads them (left empty otherwise): a table's name is
    /// looked up because it is about to be read and written.
    virtual QString storedTableName(Connection &connection, const QString &qualified,
                                    QVector<ColumnInfo> *columns = nullptr) const;

    // ---- Types and values ----------------------------------------------------

    /// The field type of a type name as this product spells it ("nvarchar(20)",
    /// "timestamp", "int4", ...); \a size gets the length of text types.
    virtual FieldType fieldType(const QString &typeName, int *size = nullptr) const;
    /// The fields of \a query's result (after exec(), and after the first next() when there is a row).
    virtual QVector<Field> describe(const QSqlQuery &query) const = 0;
    /// Reads every row of \a query, which stands on its first row, into \a store
    /// (one column per result column) straight from the product's own client
    /// library, and returns true; returns false, having read nothing, where
    /// QSqlQuery is the only way. Throws DbError when reading fails.
    virtual bool readRows(Connection &connection, QSqlQuery &query, RowStore &store) const;
    /// A value as it is bound for a field of \a type: booleans as bool, decimals as
    /// exact text, dates as text every server reads alike, nulls typed.
    virtual QVariant bindable(FieldType type, const QVariant &value) const;
    /// Whether dates and times given to the server as values (not through a
    /// dataset) go best as QDate/QDateTime rather than ISO text.
    virtual bool prefersTypedDates() const { return false; }

    // ---- Writing rows ----------------------------------------------------------

    /// Whether an UPDATE can require \a field to still hold \a original. A
    /// column that cannot be compared is left out, and another user's change
    /// to it cannot be noticed.
    virtual bool comparable(const Field &field, const QVariant &original) const;
    /// The term that requires column \a column (quoted) of \a field to still
    /// hold \a original (not null), appending the values it binds to \a binds:
    /// compared in the server's type at the dataset's precision, so that a value
    /// the server keeps more finely than the dataset reads is no conflict.
    virtual QString equalsOriginal(const Field &field, const QString &column, const QVariant &original,
                                   QVariantList &binds) const;
    /// Appends to \a sql (an INSERT) what reads the stored row back in the same
    /// statement or batch, with its values.
    virtual void appendReadBack(QString &sql, QVariantList &values, const InsertReadBack &row) const;
    /// The stored row's values in the order of \a row.columns after \a query ran
    /// the INSERT; empty when the server did not report them.
    virtual QVariantList readInserted(Connection &connection, QSqlQuery &query, const InsertReadBack &row) const;
    /// Whether an INSERT prepared once may be run again with new values
    /// (SqlWriter keeps the last one): many rows written in a row, as an import
    /// or a document's lines, then cost no new parse each.
    virtual bool reusesPreparedInserts() const { return false; }

    // ---- Stored procedures ------------------------------------------------------

    // Every product reports parameter names with one leading "@", as SQL Server
    // spells them, so that forms name their controls alike everywhere.

    /// The parameters of \a procedure ("dbo.name" or "name") in call order;
    /// throws DbError when it does not exist.
    virtual QList<Parameter> procedureParameters(Connection &connection, const QString &procedure) const;
    /// The statement that runs \a procedure with \a parameters bound in order, as
    /// positional "?" placeholders (Output and ReturnValue parameters excluded).
    virtual QString callStatement(Connection &connection, const QString &procedure,
                                  const QList<Parameter> &parameters) const;
    /// The statement with everything needed to read output values back: values
    /// converted to each parameter's type, and on SQL Server the ODBC call form
    /// with output placeholders when there is something to read back. A missing
    /// procedure or a value that does not convert raises DbError.
    virtual ProcedureCall procedureCall(Connection &connection, const QString &procedure,
                                        const QList<Parameter> &parameters) const;
    /// Copies output, input-output and return values into \a parameters after
    /// \a query ran \a call: from the bound output values on SQL Server, from the
    /// first row of the result on PostgreSQL (\a query on that row, or past the end).
    virtual void readOutputs(const ProcedureCall &call, const QSqlQuery &query,
                             QList<Parameter> &parameters) const;

    // ---- The server's own catalog --------------------------------------------------

    /// Columns, key and generated columns of base table \a table; empty when there is none.
    virtual QVector<ColumnInfo> tableColumns(Connection &connection, const QString &table) const = 0;
    /// Whether table or view \a name (no owner) exists.
    virtual bool tableExists(Connection &connection, const QString &name) const = 0;
    /// The column names of table \a name (no owner) in table order.
    virtual QStringList columnNames(Connection &connection, const QString &name) const = 0;
    /// The statement columnNames() sends for \a name, for reading it ahead
    /// (Connection::readAheadColumnNames()); empty where nothing is read ahead.
    virtual SqlStatement columnNamesRead(const QString &name) const;
    /// Whether stored procedure or function \a name (no owner) exists.
    virtual bool procedureExists(Connection &connection, const QString &name) const;
    /// Where the product has no stored procedures of its own (SQLite), the
    /// catalog table that keeps the queries standing in for them; empty elsewhere.
    virtual QString procedureTable() const { return QString(); }
    /// The columns of procedureTable(), in table order.
    virtual QStringList procedureTableColumns() const { return QStringList(); }

    // ---- SQL text from the catalog -----------------------------------------------------

    // Page, picker and (on SQLite) query texts are kept in catalog tables that
    // every client login can write, so a text there is nobody's reviewed code:
    // it runs as exactly one statement that can only read. The text is checked
    // first, and a refused one runs nothing at all; then, where the product
    // offers it, the server itself holds the statement to reading.

    /// Why \a sql may not run as a catalog read, in words for the administrator;
    /// empty when it may. Every product: one statement (a trailing ";" alone is
    /// allowed) that starts with SELECT or WITH.
    virtual QString readOnlyRefusal(const QString &sql) const;
    /// Runs \a sql (positional placeholders, \a values bound in order) so that
    /// it cannot change anything. Throws DbError, having run nothing, when
    /// readOnlyRefusal() refuses it or the product finds it would write; the
    /// error names why and keeps \a sql as its statement. After a successful
    /// call the caller reads the rows and then calls endReadOnly().
    virtual QSqlQuery executeReadOnly(Connection &connection, const QString &sql, const QVariantList &values) const;
    /// Ends what executeReadOnly() began once its rows are read (PostgreSQL:
    /// its read-only transaction). Never throws: nothing was written to keep.
    virtual void endReadOnly(Connection &connection) const;
    /// The error that refuses catalog text \a sql for \a reason.
    static CatalogSqlRefused refusedText(const QString &reason, const QString &sql);
    /// The one statement of \a sql, without a trailing ";"; throws
    /// refusedText() when readOnlyRefusal() refuses \a sql.
    QString readOnlyStatement(const QString &sql) const;

    // ---- Reading on demand ("Load On Demand=Yes") ---------------------------------

    /// The condition that keeps the documents not approved, for approval column
    /// \a column (quoted) of \a type: what the document window's list filter
    /// "auditing<>1" lets through, a NULL included, written in the product's
    /// own types ("(c <> 1 OR c IS NULL)"; a PostgreSQL boolean compares with true).
    virtual QString notApprovedCondition(const QString &column, FieldType type) const;
    /// The term that holds where column \a column (quoted) equals \a value, a
    /// NULL matching a NULL, appending what it binds to \a binds (\a value,
    /// already converted for the column). A value is always bound and compared
    /// with "=" (which the server answers from an index on the column); a NULL
    /// is written "IS NULL", so the term never compares a typeless parameter.
    virtual QString linkValueTerm(const QString &column, const QVariant &value, QVariantList &binds) const;
    /// Why \a statement (one statement, no parameters) cannot be read as a
    /// derived table, "SELECT * FROM (<statement>) d WHERE ...", in words for
    /// the administrator; empty when it can. Every product: a statement whose
    /// ORDER BY cannot be moved out. SQL Server also refuses WITH, and result
    /// columns without a name or under the same name twice.
    virtual QString derivedTableRefusal(const QString &statement) const;
    /// Why the columns \a names that a derived table gave are not the select's
    /// own, found once it has run; empty when they are. SQLite renames a
    /// name taken twice ("docno", "docno:1"), so a window would show other columns.
    virtual QString derivedColumnsRefusal(const QStringList &names) const;

    // ---- Approved documents a page at a time ----------------------------------------

    /// The condition that keeps the approved documents, for approval column
    /// \a column (quoted) of \a type: what notApprovedCondition() leaves out, a
    /// NULL not included ("c = 1"; a PostgreSQL boolean compares with true).
    virtual QString approvedCondition(const QString &column, FieldType type) const;
    /// The term that holds where text column \a column (quoted) contains \a text
    /// as typed, Latin letters in either case: "%", "_", the escape character
    /// (and SQL Server's "[") are matched as themselves, never as wildcards.
    /// Appends the pattern to \a binds; the text itself never enters the SQL.
    virtual QString containsTextTerm(const QString &column, const QString &text, QVariantList &binds) const;
    /// What follows an ORDER BY to read \a count rows after skipping \a offset,
    /// both bound: "LIMIT ? OFFSET ?", SQL Server's "OFFSET ? ROWS FETCH NEXT ? ROWS ONLY".
    virtual QString pageClause(int count, qint64 offset, QVariantList &binds) const;

    // ---- Scripts and the catalog tool ---------------------------------------------

    /// True where scripts are split into batches at "GO" lines (SQL Server)
    /// rather than at ";".
    virtual bool scriptsInBatches() const { return false; }
    /// Whether DDL may run inside one transaction that a failure rolls back.
    virtual bool transactionalDdl() const { return true; }
    /// "DROP ... IF EXISTS dbo.<name>" for a demo procedure; empty where there are none.
    virtual QString dropProcedureStatement(const QString &name) const;
    /// The statement that lets text column \a column of table \a table (no
    /// owner) hold \a length characters, keeping its character kind and whether
    /// it takes NULL; empty where the product does not enforce text lengths
    /// (SQLite), so there is nothing to widen.
    virtual QString widenTextColumnStatement(Connection &connection, const QString &table, const QString &column,
                                             int length) const;
    /// Whether the database is a file the client creates (SQLite).
    virtual bool isFileDatabase() const { return false; }

protected:
    /// A value converted to a parameter's type and bound the way this product wants it.
    QVariant boundParameter(const Parameter &p) const;
    /// The first column of every row of \a query.
    static QStringList firstColumn(QSqlQuery query);
    /// "dbo.checkgroup;1" -> "dbo.checkgroup": numbered procedures are looked up without the number.
    static QString withoutGroupNumber(const QString &procedure);
    [[noreturn]] static void procedureNotFound(const QString &procedure);
    /// The fields of \a query's result as its driver reports them, each typed
    /// by \a typeOf; lengths are kept for text, and for binary when \a binaryLengths.
    static QVector<Field> describeFromDriver(const QSqlQuery &query,
                                             const std::function<FieldType(const QSqlField &)> &typeOf,
                                             bool binaryLengths);
    /// The LIKE pattern that finds \a text anywhere, each character of
    /// \a special preceded by the escape character, the backslash.
    static QString containsPattern(const QString &text, const QString &special);
    /// The format of date-times and dates bound as text.
    virtual QString dateTimeFormat() const;
    virtual QString dateFormat() const;
};
