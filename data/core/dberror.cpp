/*
 * Builds DbError values. The full constructor stores each part and hands the message to
 * std::runtime_error as UTF-8, so what() carries the same text. The named constructors only pick
 * the kind and leave the server text and the code empty.
 */
#include "core/dberror.h"

DbError::DbError(const QString &message, const QString &serverMessage, const QString &sql, Kind kind,
                 const QString &nativeCode)
    : std::runtime_error(message.toStdString()),
      m_message(message),
      m_serverMessage(serverMessage),
      m_sql(sql),
      m_kind(kind),
      m_nativeCode(nativeCode)
{
}

QString DbError::fullText() const
{
    // The server text is left out when it is empty or already appears in the message. For example,
    // a message of "儲存失敗：duplicate key" with server text "duplicate key" gives just the message.
    if (m_serverMessage.isEmpty() || m_message.contains(m_serverMessage))
        return m_message;
    return m_message + QLatin1Char('\n') + m_serverMessage;
}

DbError DbError::notConnected(const QString &sql)
{
    return DbError(QStringLiteral("尚未連接資料庫。"), QString(), sql, Kind::Connection);
}

DbError DbError::connectionFault(const QString &message, const QString &sql)
{
    return DbError(message, QString(), sql, Kind::Connection);
}

DbError DbError::conflict(const QString &message, const QString &sql)
{
    return DbError(message, QString(), sql, Kind::Conflict);
}

DbError DbError::refused(const QString &message, const QString &sql)
{
    return DbError(message, QString(), sql, Kind::Field);
}

DbError DbError::notAllowed(const QString &message, const QString &sql)
{
    return DbError(message, QString(), sql, Kind::State);
}

DbError DbError::badFilter(const QString &message)
{
    return DbError(message, QString(), QString(), Kind::Filter);
}

DbError DbError::explained(const QString &message, const DbError &server)
{
    // When the server error has no text of its own, its message stands in as the detail. The
    // statement, the code and the diagnostics are carried over, and the kind becomes Field.
    DbError error(message, server.serverMessage().isEmpty() ? server.message() : server.serverMessage(),
                  server.sql(), Kind::Field, server.nativeCode());
    error.m_diagnostics = server.m_diagnostics;
    error.m_explained = true;
    return error;
}
