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
    if (m_serverMessage.isEmpty() || m_message.contains(m_serverMessage))
        return m_message;
    return m_message + QLatin1Char('\n') + m_serverMessage;
}
