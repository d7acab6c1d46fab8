// Fuzz target: saved layout rows on their way from sys_formcontrol to the
// controls. The input becomes a few rows of any class name, control name,
// parent, geometry numbers, colour, font size and tag, stored in a SQLite
// catalog, partly as text where numbers belong, as another tool could have
// written them. They are read back through LayoutCatalog::rows, as the
// layout loader reads them, and each is fitted into the container through
// LayoutFit, as the loader does before it makes a control. Checked: only the
// rows of the exact caption and container come back, in ascending tag order;
// every fitted control lies inside the container with edges that do not
// overflow; fonts stay within their limit. The widgets themselves are left
// out: they need a screen and take what LayoutFit gives them.

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "core/dberror.h"
#include "catalog/layoutcatalog.h"
#include "catalog/layoutfit.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <limits>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

namespace {

Connection *catalog = nullptr;
const QString caption = QStringLiteral("銷售");
const QString container = QStringLiteral("ScrollBox1");

QString text(FuzzedDataProvider &in, size_t most)
{
    return QString::fromUtf8(QByteArray::fromStdString(in.ConsumeRandomLengthString(most)));
}

/// One column value: a number of any size, or (rarely) a text or NULL where a
/// number belongs; no text in \a ordered columns, which the server sorts.
QVariant number(FuzzedDataProvider &in, bool ordered = false)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
        if (ordered)
            return in.ConsumeIntegral<int>();
        return text(in, 12);
    case 1:
        return QVariant();
    case 2:
        return in.ConsumeIntegral<qint64>();
    case 3:
        return in.ConsumeFloatingPoint<double>();
    default:
        return in.ConsumeIntegral<int>();
    }
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/tavren-fuzz-layout-%1").arg(getpid());
    QDir().mkpath(dir);
    QFile::remove(dir + QStringLiteral("/catalog.sqlite"));
    catalog = new Connection;
    catalog->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + dir + QStringLiteral("/catalog.sqlite"));
    catalog->open();
    CatalogSchema::create(*catalog, false);
    catalog->execute(QStringLiteral("PRAGMA synchronous=OFF"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    catalog->execute(QStringLiteral("DELETE FROM sys_formcontrol"));
    static const char *const classes[] = {"TLabel", "TDBEdit", "TEdit", "TDBCheckBox", "TCheckBox", "TPanel", "tlabel", ""};
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        const bool ours = in.ConsumeBool();
        const QString cls = in.ConsumeBool() ? QString::fromLatin1(classes[in.ConsumeIntegralInRange(0, 7)]) : text(in, 16);
        const QVariantList values{ours ? caption : text(in, 8),
                                  text(in, 24),
                                  ours && in.ConsumeBool() ? container : text(in, 12),
                                  cls,
                                  text(in, 24),
                                  number(in), number(in), number(in), number(in), number(in), number(in), number(in, true)};
        try {
            catalog->execute(QStringLiteral("INSERT INTO sys_formcontrol (formcaption, control_name, parent, class_name, "
                                            "datafield, control_top, control_left, control_width, control_heigh, "
                                            "controlcolor, font_size, tag) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                             values);
        } catch (const DbError &) {
            // A second row of one caption and name: the key refuses it, as it should.
        }
    }

    const QList<LayoutRow> rows = LayoutCatalog(*catalog).rows(caption, container);
    int lastTag = std::numeric_limits<int>::min();
    for (const LayoutRow &row : rows) {
        check(row.formcaption == caption && row.parent == container);
        check(row.tag >= lastTag);
        lastTag = row.tag;
        const QRect fitted = LayoutFit::geometry(row);
        check(fitted.x() >= 0 && fitted.y() >= 0);
        check(fitted.width() >= LayoutFit::minSize && fitted.height() >= LayoutFit::minSize);
        check(qint64(fitted.x()) + fitted.width() <= LayoutFit::maxExtent);
        check(qint64(fitted.y()) + fitted.height() <= LayoutFit::maxExtent);
        const int points = LayoutFit::fontPoints(row.fontSize);
        check(points >= 0 && points <= LayoutFit::maxFontPoints);
    }
    return 0;
}
