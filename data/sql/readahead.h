#pragma once

#include "sql/sqlstatement.h"

#include <QList>
#include <QSqlQuery>
#include <optional>
#include <vector>

/// Reads a user action is about to make, sent early so that they share a
/// round trip with the action's first statement, and their answers until
/// asked for.
///
/// Opening a window reads its layout, captions, pages and rights one after the
/// other, each waiting on the server: over a branch office's line that is most
/// of the wait. The window knows all of them before its first statement, so
/// it names them here (Connection::readAhead()); the connection sends them
/// with its next read and hands out each answer when the same text with the
/// same values is executed. What is asked and in which order stays as the code
/// reads it; only when the statements travel changes.
///
/// An answer is only as good as the data it read: a write to a table drops the
/// answers whose text names that table, and anything else that may change
/// data (a write transaction's begin, a commit, DDL, a procedure call) drops
/// them all. Answers that fail are not kept: the statement then runs again
/// where it is asked for and fails there as it always did.
class ReadAhead
{
public:
    using Read = SqlStatement;

    /// Adds \a read to those waiting to be sent; one already waiting or answered is not added twice.
    void want(const Read &read);
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    /// The reads waiting to be sent, except \a sending (about to be sent anyway); none wait afterwards.
    QList<Read> takeWaiting(const Read &sending);
    /// Keeps \a answer, \a read's whole result, until take() asks for it.
    void keep(const Read &read, QSqlQuery &&answer);
    /// The kept answer to exactly \a read, handed out once.
    std::optional<QSqlQuery> take(const Read &read);
    /// Drops what \a sql, about to be sent, may make stale.
    void sending(const QString &sql);
    void clear();

private:
    struct Answer
    {
        Read read;
        QSqlQuery query;
    };
    QList<Read> m_waiting;
    std::vector<Answer> m_answers; // QSqlQuery is moved, not copied
};
