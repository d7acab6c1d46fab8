#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

class Connection;
class DatasetLink;
class DatasetTable;

/// The writes a dataset holds back while it keeps changes on the client
/// (Dataset::setHoldWrites): new, changed and deleted rows, in the order they
/// were first held.
///
/// A document's lines are typed while the document itself is new or being
/// changed; written at once they would reach the database before their header
/// and outside its transaction, and could not be taken back. Held, they stay in
/// the dataset's rows (the user sees and edits them as usual) and are written
/// by apply() inside the caller's transaction. The rows keep their pending
/// state until the caller says how the transaction ended: accept() after a
/// commit forgets them, restore() after a rollback puts back every value the
/// writes changed (keys the server generated, the link values apply() filled
/// in), so the next attempt writes the same rows again and nothing typed is
/// lost. discard() gives up the changes and shows the rows as stored.
class HeldWrites
{
public:
    enum class Kind { Insert, Update, Delete };

    HeldWrites(DatasetTable &table, DatasetLink &link);

    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    int count() const { return int(m_changes.size()) - m_dropped; }
    bool isEmpty() const { return count() == 0; }
    /// Held kind of row \a rowId; false when the row holds nothing.
    bool kindOf(int rowId, Kind *kind) const;
    /// The values row \a rowId had in the database when its held change began;
    /// nullptr when it holds no change of a stored row (nothing, or new).
    const QVector<QVariant> *storedValues(int rowId) const;

    /// The edit buffer of row \a rowId is posted: a new row, or a stored row
    /// whose values before the post were \a original and whose \a changed fields differ.
    void holdInsert(int rowId);
    void holdUpdate(int rowId, const QVector<QVariant> &original, const QVector<bool> &changed);
    /// Row \a rowId (values \a original) is deleted; a held new row is simply forgotten.
    void holdDelete(int rowId, const QVector<QVariant> &original);

    /// Writes every held change in order on \a connection, new and changed
    /// rows first getting \a linkValues in the fields \a linkFields (and new
    /// rows their series numbers, DatasetTable::insertRow). Throws the first DbError; the
    /// rows written before it stay marked as written until accept() or restore().
    void apply(Connection &connection, const QVector<int> &linkFields, const QVariantList &linkValues);
    void accept();
    void restore();
    void discard();

    /// The held new rows whose link fields are empty: the lines of a new
    /// document whose key is not there yet (a number its save takes, a key
    /// the server gives), which the link index, keeping no empty key, cannot find.
    QVector<int> unlinkedInserts() const;

    /// The master's link moved from \a oldKey to its current values on the
    /// same master row: held rows under the old key follow to the new one.
    void carryLink(const QString &oldKey, const QVariantList &masterValues);

private:
    struct Change
    {
        int row = -1;
        Kind kind = Kind::Insert;
        QVector<QVariant> original;   // stored values (Update, Delete)
        QVector<bool> changed;        // fields an Update writes
        bool written = false;
        QVector<QVariant> beforeWrite; // row values before apply() touched them
    };

    /// Position of row \a rowId's change in m_changes, -1 when it holds none.
    int indexOf(int rowId) const;
    /// Forgets the change at \a i (a held new row deleted again).
    void drop(int i);
    /// Puts \a values into row \a rowId, keeping the link index in step when
    /// the row is \a inOrder (a held new or changed row always is; a deleted
    /// one being put back is not yet). Said rather than looked up: a look-up
    /// in the table order costs a scan of every row, per row written.
    void setRow(int rowId, const QVector<QVariant> &values, bool inOrder = true);
    /// Puts a deleted row back into the table order with \a values.
    void reinstate(int rowId, const QVector<QVariant> &values);

    DatasetTable &m_table;
    DatasetLink &m_link;
    bool m_on = false;
    // Changes in the order first held. A paste holds a new row per line, and
    // every post asks whether its row is held already: the index by row id
    // keeps that question constant-time, where a scan of the changes made a
    // paste of n lines cost n * n. A dropped change stays in the vector as a
    // gap (row -1), so the positions in the index never move; the gaps are
    // squeezed out once they are half of the vector.
    QVector<Change> m_changes;
    QHash<int, int> m_index;
    int m_dropped = 0;
};
