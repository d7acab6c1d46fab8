/*
 * Builds, for each field of an open dataset, the rule that gives a new row its starting value, and
 * applies those rules when a new record begins. The constructor takes a declared expression first
 * and otherwise the base table's column default as read from the connection. evaluate() turns a
 * declared expression into a value, and apply() fills only fields that are still null. install()
 * hooks a copy of the rules onto the dataset's NewRecord event, so every new row gets them without
 * further calls.
 */
#include "dataset/rowdefaults.h"

#include "core/dberror.h"
#include "dataset/dataset.h"
#include "dataset/datasource.h"
#include "sql/columndefault.h"
#include "sql/connection.h"

#include <QDate>
#include <QDateTime>

RowDefaults::RowDefaults(const Dataset &dataset, const QVector<Declared> &declared)
{
    // Without a base table or a connection the column list stays empty, and only declared rules
    // can apply.
    QVector<ColumnInfo> columns;
    const QString table = dataset.baseTableName();
    if (!table.isEmpty() && dataset.connection())
        columns = dataset.connection()->tableColumns(table);
    for (int f = 0; f < dataset.fieldCount(); ++f) {
        const QString name = dataset.field(f).name;
        Rule rule;
        rule.field = name;
        bool found = false;
        // The loop does not stop at a match, so when two declarations name the same field the last
        // one wins; the declared name is trimmed and compared without case.
        for (const Declared &d : declared) {
            if (d.field.trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                rule.expression = d.expression;
                found = true;
            }
        }
        if (!found) {
            // Only the first column with a matching name is looked at: every path through the body
            // ends with break.
            for (const ColumnInfo &c : std::as_const(columns)) {
                if (c.name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                // What the server numbers or computes is never guessed here.
                if (c.autoValue || c.computed || c.defaultText.trimmed().isEmpty())
                    break;
                const ColumnDefault parsed = ColumnDefault::parse(c.defaultText);
                // A default that ColumnDefault cannot read as a constant or a current date or time
                // (Kind::None) gives the field no rule at all.
                if (parsed.kind != ColumnDefault::Kind::None) {
                    // The kind is kept as a plain int in Rule and cast back to ColumnDefault::Kind
                    // in apply().
                    rule.kind = int(parsed.kind);
                    rule.databaseDefault = parsed.constant;
                    found = true;
                }
                break;
            }
        }
        if (found)
            m_rules.append(rule);
    }
}

QVariant RowDefaults::evaluate(const QString &expression, const Dataset &dataset, const QString &login)
{
    const QString e = expression.trimmed();
    if (e.compare(QLatin1String("{today}"), Qt::CaseInsensitive) == 0)
        return QDate::currentDate();
    if (e.compare(QLatin1String("{now}"), Qt::CaseInsensitive) == 0)
        return QDateTime::currentDateTime();
    if (e.compare(QLatin1String("{login}"), Qt::CaseInsensitive) == 0)
        return login;
    if (e.startsWith(QLatin1String("{master."), Qt::CaseInsensitive) && e.endsWith(QLatin1Char('}'))) {
        // The eight-character prefix "{master." and the closing brace are cut off: "{master.QTY}"
        // has 12 characters, and mid(8, 3) leaves "QTY".
        const QString field = e.mid(8, e.size() - 9).trimmed();
        const DataSource *source = dataset.masterSource();
        const Dataset *master = source ? source->dataset() : nullptr;
        if (!master || !master->isActive())
            throw DbError::notAllowed(QStringLiteral("預設值「%1」要取表頭的欄位，但這些資料沒有表頭。").arg(e));
        return master->value(master->requireField(field));
    }
    // Any other text comes back untrimmed, exactly as declared.
    return expression;
}

void RowDefaults::apply(Dataset &dataset, const QString &login) const
{
    for (const Rule &rule : m_rules) {
        const int f = dataset.fieldIndex(rule.field);
        // A field the dataset lacks, or one that already holds a value (such as a link field a new
        // detail row was given), is skipped.
        if (f < 0 || !dataset.value(f).isNull())
            continue;
        QVariant value;
        // A rule with a non-null expression was declared; the others carry the database default's
        // kind and constant, rebuilt here into a ColumnDefault.
        if (!rule.expression.isNull()) {
            value = evaluate(rule.expression, dataset, login);
        } else {
            ColumnDefault d;
            d.kind = ColumnDefault::Kind(rule.kind);
            d.constant = rule.databaseDefault;
            value = d.value();
        }
        // A null result leaves the field as it is.
        if (!value.isNull())
            dataset.setValue(f, value);
    }
}

void RowDefaults::install(Dataset &dataset, const QVector<Declared> &declared, const QString &login)
{
    const RowDefaults defaults(dataset, declared);
    // With no rules, no handler is added.
    if (defaults.rules().isEmpty())
        return;
    // No context: the handler lives exactly as long as the dataset that holds it.
    dataset.addHandler(Dataset::Event::NewRecord, [&dataset, defaults, login] { defaults.apply(dataset, login); });
}
