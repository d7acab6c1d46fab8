/*
 * Holds a database error's message, server text, statement and kind, and joins the two texts for
 * display.
 */
#include "dberror.h"

DbError::DbError(const QString &message, const QString &serverMessage, const QString &sql, Kind kind)
    : std::runtime_error(message.toStdString()),
      m_message(message),
      m_serverMessage(serverMessage),
      m_sql(sql),
      m_kind(kind)
{
}

QString DbError::fullText() const
{
    // The server text is skipped when empty or already inside the message, so it never shows
    // twice.
    if (m_serverMessage.isEmpty() || m_message.contains(m_serverMessage))
        return m_message;
    return m_message + QLatin1Char('\n') + m_serverMessage;
}
