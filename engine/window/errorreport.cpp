/*
 * Turns a caught exception into plain report fields and formats the details from them. from()
 * rethrows the stored exception and lets the first matching catch clause decide which fields are
 * filled; detailsText() joins only the parts that are known.
 */
#include "window/errorreport.h"

#include "core/dberror.h"

#include <QStringList>

ErrorReport::ErrorReport(const QString &message, const QString &statement, const QString &nativeCode)
    : m_message(message), m_statement(statement), m_nativeCode(nativeCode)
{
}

ErrorReport ErrorReport::from(std::exception_ptr error)
{
    if (!error)
        return ErrorReport();
    // Catch clauses are tried in order, so AbortError and DbError are matched before the general
    // std::exception clause.
    try {
        std::rethrow_exception(error);
    } catch (const AbortError &) {
        return ErrorReport();
    } catch (const DbError &e) {
        // A refusal told in the user's words stands alone; the server's own
        // text goes under the details with the statement.
        ErrorReport report(e.isExplained() ? e.message() : e.fullText(), e.sql(), e.nativeCode());
        if (e.isExplained())
            report.m_serverText = e.serverMessage();
        report.m_connectionLost = e.kind() == DbError::Kind::Connection;
        return report;
    } catch (const std::exception &e) {
        return ErrorReport(QString::fromUtf8(e.what()));
    } catch (const QString &text) {
        return ErrorReport(text);
    } catch (...) {
        return ErrorReport(QStringLiteral("未知的錯誤"));
    }
}

QString ErrorReport::detailsText() const
{
    QStringList parts;
    if (!m_serverText.isEmpty())
        parts << QStringLiteral("資料庫訊息：\n") + m_serverText;
    if (!m_nativeCode.isEmpty())
        parts << QStringLiteral("資料庫錯誤代碼：") + m_nativeCode;
    if (!m_statement.isEmpty())
        parts << QStringLiteral("執行的 SQL 語句：\n") + m_statement;
    // Example: code "1205" with a statement and no server text gives the code line, a line break,
    // then the statement heading and the statement.
    return parts.join(QLatin1Char('\n'));
}
