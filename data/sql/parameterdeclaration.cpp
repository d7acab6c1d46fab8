/*
 * Turns a comma-separated parameter declaration into Parameter records, throwing DbError for the
 * first faulty item. declarations() cuts the text at commas outside parentheses. parse() splits
 * each piece at its first whitespace into name and type, checks the name's form, an OUTPUT suffix
 * and repeats, and reads the type with fieldTypeFromDeclaration. reportedName() and bareName() add
 * or strip the name's prefix.
 */
#include "sql/parameterdeclaration.h"

#include "core/dberror.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Never returns, so each check in parse() ends the parse at the first fault.
[[noreturn]] void refuse(const QString &part, const QString &why)
{
    throw DbError::refused(QStringLiteral("參數宣告「%1」%2").arg(part, why));
}

/// The pieces of \a text between commas that are outside parentheses, so that
/// "decimal(12, 2)" stays one type.
QStringList declarations(const QString &text)
{
    QStringList parts;
    QString current;
    // Depth never drops below zero: a stray ")" is ignored and later commas still split.
    int depth = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')') && depth > 0)
            --depth;
        if (ch == QLatin1Char(',') && depth == 0) {
            parts << current.trimmed();
            current.clear();
        } else {
            current += ch;
        }
    }
    // The last piece is appended after the loop, so "@a int," yields an empty final piece, which
    // parse() refuses.
    parts << current.trimmed();
    return parts;
}

} // namespace

QString ParameterDeclaration::reportedName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.startsWith(QLatin1Char('@')) ? trimmed : QLatin1Char('@') + trimmed;
}

QString ParameterDeclaration::bareName(const QString &name)
{
    QString n = name.trimmed();
    // Only one prefix character is removed: "@@x" becomes "@x".
    if (n.startsWith(QLatin1Char('@')) || n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n;
}

QList<Parameter> ParameterDeclaration::parse(const QString &text)
{
    QList<Parameter> list;
    if (text.trimmed().isEmpty())
        return list;
    static const QRegularExpression plainName(QStringLiteral("^@?[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression output(QStringLiteral("\\s(OUT|OUTPUT)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QSet<QString> seen;
    for (const QString &part : declarations(text)) {
        if (part.isEmpty())
            refuse(text.trimmed(), QStringLiteral("有空的項目（多了逗號？）。"));
        // Splits at the first whitespace: "@qty decimal(12, 2)" gives the name "@qty" and the type
        // "decimal(12, 2)".
        const int blank = int(part.indexOf(QRegularExpression(QStringLiteral("\\s"))));
        if (blank < 0)
            refuse(part, QStringLiteral("缺少型態，例如「@keyword nvarchar(40)」。"));
        const QString name = part.left(blank);
        const QString type = part.mid(blank).trimmed();
        if (!plainName.match(name).hasMatch())
            refuse(part, QStringLiteral("的名稱只能由英文字母、數字和底線組成，前面可以加 @。"));
        if (output.match(part).hasMatch())
            refuse(part, QStringLiteral("不能是輸出參數：替代查詢只傳回資料列。"));
        Parameter p;
        p.name = reportedName(name);
        // Compared lowercased after the "@" is added, so "qty" and "@QTY" count as the same name.
        if (seen.contains(p.name.toLower()))
            refuse(part, QStringLiteral("的名稱重複。"));
        seen.insert(p.name.toLower());
        p.type = fieldTypeFromDeclaration(type, &p.size);
        if (p.name.compare(QLatin1String("@RETURN_VALUE"), Qt::CaseInsensitive) == 0)
            p.direction = Parameter::Direction::ReturnValue;
        list << p;
    }
    return list;
}
