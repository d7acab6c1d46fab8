#include "sql/derivedtable.h"

#include "sql/sqldialect.h"
#include "sql/sqlscanner.h"

#include <QRegularExpression>

namespace {

/// \a sql with everything that is not code blanked out, positions kept: a
/// quoted name becomes a run of "Q" (a word, as it is one to the parser),
/// quoted text a run of quote marks (a literal is still there), comments and
/// bodies blanks.
QString codeMask(const QString &sql)
{
    QString mask = sql;
    const QVector<SqlScanner::Token> tokens = SqlScanner::tokens(sql);
    for (const SqlScanner::Token &t : tokens) {
        if (t.kind == SqlScanner::Kind::Code)
            continue;
        // Text stays something (a quote mark), so that a literal is an item.
        const QChar fill = t.kind == SqlScanner::Kind::Name ? QLatin1Char('Q')
            : t.kind == SqlScanner::Kind::Text             ? QLatin1Char('\'')
                                                           : QLatin1Char(' ');
        for (int i = t.start; i < t.start + t.length; ++i)
            mask[i] = fill;
    }
    return mask;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#')
        || c == QLatin1Char('@');
}

struct Word
{
    int start;
    int end;
    int depth; ///< parentheses open before it
};

/// The words of \a mask with their parenthesis depth; commas and dots count
/// as one-character words, so that lists and qualifiers can be read.
QVector<Word> words(const QString &mask)
{
    QVector<Word> out;
    int depth = 0;
    int i = 0;
    const int n = int(mask.size());
    while (i < n) {
        const QChar c = mask[i];
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (isWordChar(c)) {
            const int start = i;
            while (i < n && isWordChar(mask[i]))
                ++i;
            out.append({start, i, depth});
        } else if (c.isSpace()) {
            ++i;
        } else {
            out.append({i, i + 1, depth});
            ++i;
        }
    }
    return out;
}

bool is(const QString &mask, const Word &w, const char *word)
{
    return QStringView(mask).mid(w.start, w.end - w.start).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

/// A name as the server reads it: quotes and brackets taken off.
QString unquoted(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && ((name.front() == QLatin1Char('"') && name.back() == QLatin1Char('"'))
                             || (name.front() == QLatin1Char('[') && name.back() == QLatin1Char(']')))) {
        const QChar close = name.back();
        name = name.mid(1, name.size() - 2);
        name.replace(QString(2, close), QString(close));
    }
    return name;
}

} // namespace

bool DerivedTable::split(const QString &statement, QString *inner, QString *orderBy)
{
    const QString mask = codeMask(statement);
    const QVector<Word> list = words(mask);
    int order = -1;
    for (int i = 0; i + 1 < list.size(); ++i) {
        if (list[i].depth == 0 && is(mask, list[i], "order") && is(mask, list[i + 1], "by"))
            order = i;
    }
    *inner = statement.trimmed();
    orderBy->clear();
    if (order < 0)
        return true;
    // Anything but the items after it (LIMIT, OFFSET, FETCH, FOR, a set
    // operator) belongs to the ORDER BY's own statement.
    static const char *const after[] = {"limit", "offset", "fetch", "for", "union", "except", "intersect", "option"};
    for (int i = order + 2; i < list.size(); ++i) {
        if (list[i].depth != 0)
            continue;
        for (const char *word : after) {
            if (is(mask, list[i], word))
                return false;
        }
    }
    if (order + 2 >= list.size())
        return false; // "ORDER BY" and nothing after it
    const int from = list[order + 2].start;
    // Qualifiers go: outside, the columns belong to the derived table.
    QString items;
    const int end = int(statement.size());
    int copied = from;
    for (int i = order + 2; i + 2 < list.size(); ++i) {
        const Word &w = list[i];
        const Word &dot = list[i + 1];
        if (!isWordChar(mask[w.start]) || mask[w.start].isDigit() || dot.end - dot.start != 1 || mask[dot.start] != QLatin1Char('.'))
            continue;
        const Word &name = list[i + 2];
        if (!isWordChar(mask[name.start]))
            continue;
        items += statement.mid(copied, w.start - copied);
        copied = name.start;
    }
    items += statement.mid(copied, end - copied);
    *orderBy = items.trimmed();
    *inner = statement.left(list[order].start).trimmed();
    return true;
}

QStringList DerivedTable::selectListNames(const QString &statement)
{
    const QString mask = codeMask(statement);
    const QVector<Word> list = words(mask);
    int select = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (is(mask, list[i], "select")) {
            select = i;
            break;
        }
    }
    if (select < 0)
        return {};
    const int depth = list[select].depth;
    // The items run to the FROM (or the end) at the select's own depth.
    QVector<QVector<Word>> items(1);
    for (int i = select + 1; i < list.size(); ++i) {
        const Word &w = list[i];
        if (w.depth < depth)
            break;
        if (w.depth == depth && (is(mask, w, "from") || is(mask, w, "into") || is(mask, w, "where")))
            break;
        if (w.depth == depth && w.end - w.start == 1 && mask[w.start] == QLatin1Char(',')) {
            items.append(QVector<Word>());
            continue;
        }
        if (items.last().isEmpty() && w.depth == depth
            && (is(mask, w, "distinct") || is(mask, w, "all") || is(mask, w, "top")))
            continue;
        items.last().append(w);
    }
    QStringList names;
    for (const QVector<Word> &item : std::as_const(items)) {
        if (item.isEmpty())
            continue;
        auto text = [&](const Word &w) { return statement.mid(w.start, w.end - w.start); };
        auto isSymbol = [&](const Word &w, char c) { return w.end - w.start == 1 && mask[w.start] == QLatin1Char(c); };
        auto isName = [&](const Word &w) {
            return w.depth == depth && isWordChar(mask[w.start]) && !mask[w.start].isDigit()
                && !is(mask, w, "end") && !is(mask, w, "null");
        };
        const Word &last = item.last();
        if (last.depth == depth && isSymbol(last, '*')) {
            names << QStringLiteral("*"); // "*" or "t.*"
            continue;
        }
        // "name = expression", SQL Server's own way to name an item.
        if (item.size() >= 3 && isName(item[0]) && isSymbol(item[1], '=')) {
            names << unquoted(text(item[0]));
            continue;
        }
        if (!isName(last)) {
            names << QString();
            continue;
        }
        if (item.size() == 1) {
            names << unquoted(text(last)); // a column
            continue;
        }
        // The word before the last decides: "AS", a qualifier's dot, the end of
        // an operand or of a call make the last word a name; an operator makes
        // it an operand of an expression that has none.
        const Word &before = item[item.size() - 2];
        const bool named = before.depth > depth || isSymbol(before, '.') || isWordChar(mask[before.start]);
        names << (named ? unquoted(text(last)) : QString());
    }
    return names;
}

QString DerivedTable::select(const QString &inner, const QString &orderBy, const QString &condition)
{
    // Each on a line of its own: a comment closing the select's last line ends there.
    QString sql = QStringLiteral("SELECT * FROM (\n") + inner + QStringLiteral("\n) d WHERE ") + condition;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

QString DerivedTable::anyOf(const SqlDialect &dialect, const QStringList &columns,
                            const QVector<QVariantList> &documents, QVariantList &binds)
{
    if (documents.isEmpty() || columns.isEmpty())
        return QStringLiteral("1 = 0");
    QStringList alternatives;
    for (const QVariantList &values : documents) {
        QStringList terms;
        for (int c = 0; c < columns.size(); ++c)
            terms << dialect.linkValueTerm(QStringLiteral("d.") + columns[c], values.value(c), binds);
        alternatives << (terms.size() == 1 ? terms.first() : QLatin1Char('(') + terms.join(QStringLiteral(" AND ")) + QLatin1Char(')'));
    }
    return alternatives.join(QStringLiteral(" OR "));
}
