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
    try {
        std::rethrow_exception(error);
    } catch (const AbortError &) {
        return ErrorReport();
    } catch (const DbError &e) {
        ErrorReport report(e.fullText(), e.sql(), e.nativeCode());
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
    if (!m_nativeCode.isEmpty())
        parts << QStringLiteral("資料庫錯誤代碼：") + m_nativeCode;
    if (!m_statement.isEmpty())
        parts << QStringLiteral("執行的 SQL 語句：\n") + m_statement;
    return parts.join(QLatin1Char('\n'));
}
