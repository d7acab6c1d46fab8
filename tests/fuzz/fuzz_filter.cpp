// Fuzz target: the filter language, parsed, bound to a few columns and matched
// against rows of every value type a dataset hands over; and, held in a row
// store, the same rows must be kept whether the filter reads the store in
// place or through a QVariant per cell.

#include "core/dberror.h"
#include "filter/filterexpression.h"
#include "rows/rowstore.h"

#include <QDateTime>
#include <cstdlib>

namespace {

const QStringList columns{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price"),
                          QStringLiteral("rate"), QStringLiteral("done"), QStringLiteral("sysdate")};

const QList<QVariantList> rows{
    {1, QStringLiteral("Apple "), QStringLiteral("12.50"), 0.5, true, QDateTime(QDate(2024, 1, 15), QTime(10, 30))},
    {qlonglong(-9223372036854775807LL - 1), QStringLiteral("中文"), QStringLiteral("-0.001"), 1e300, false,
     QDate(1999, 12, 31)},
    {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
};

/// The rows as a dataset holds them.
const RowStore &store()
{
    static RowStore held;
    if (held.columnCount() == 0) {
        held.reset({FieldType::Integer, FieldType::String, FieldType::Decimal, FieldType::Float, FieldType::Boolean,
                    FieldType::DateTime});
        for (const QVariantList &row : rows) {
            const int id = held.addRow();
            for (int c = 0; c < row.size(); ++c)
                held.setValue(id, c, row.at(c));
        }
    }
    return held;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        FilterExpression filter = FilterExpression::parse(text);
        filter.fieldNames();
        filter.bind([](const QString &name) { return int(columns.indexOf(name.toLower())); });
        for (const QVariantList &row : rows)
            filter.matches([&row](int i) { return row.at(i); });
        const RowStore &held = store();
        for (int row = 0; row < held.rowCount(); ++row) {
            if (filter.matches(held, row) != filter.matches([&](int i) { return held.value(row, i); }))
                std::abort();
        }
    } catch (const DbError &) {
    }
    return 0;
}
