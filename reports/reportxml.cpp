/*
 * Reads report templates from XML into a Report and writes a Report back as XML. Reader wraps one
 * QXmlStreamReader. Its read() checks size, prolog, root and version, then hands page, band and
 * group elements to the read methods, which take attributes through small checked accessors.
 * Parsing faults go through fail(), which throws a ReportError with the file name and current
 * line, so a caller gets either a whole Report or an exception. The name tables translate between
 * attribute text and enum values: choice() uses them when reading and nameOf() when writing.
 * load() opens the file itself so non-regular files are refused before parsing, and save() refuses
 * output larger than load() would accept.
 */
#include "reports/reportxml.h"

#include "reports/reporterror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sizes beyond these are not a report but a broken or hostile file.
constexpr double maxLength = 5000;     // mm
constexpr double maxPageSide = 2000;   // mm: a preview of a larger page alone needs gigabytes
constexpr double maxFontSize = 500;    // pt
// Limit on the decoded bytes of one image item, checked in readItem() after base64 decoding.
constexpr qsizetype maxImageBytes = 16 * 1024 * 1024;

/// Names of the paper sizes a template may give; anything else is "Custom".
const QList<QPair<QString, QPageSize::PageSizeId>> &paperNames()
{
    // choice() matches these names exactly and case-sensitively; nameOf() returns the first name
    // whose value matches.
    static const QList<QPair<QString, QPageSize::PageSizeId>> names{
        {QStringLiteral("Letter"), QPageSize::Letter}, {QStringLiteral("Legal"), QPageSize::Legal},
        {QStringLiteral("A3"), QPageSize::A3},         {QStringLiteral("A4"), QPageSize::A4},
        {QStringLiteral("A5"), QPageSize::A5},         {QStringLiteral("B5"), QPageSize::B5},
        {QStringLiteral("Custom"), QPageSize::Custom}};
    return names;
}

// The group kinds are accepted only inside <group>; every other kind only directly under the root.
const QList<QPair<QString, ReportBand::Kind>> &bandNames()
{
    static const QList<QPair<QString, ReportBand::Kind>> names{
        {QStringLiteral("title"), ReportBand::Kind::Title},
        {QStringLiteral("pageHeader"), ReportBand::Kind::PageHeader},
        {QStringLiteral("groupHeader"), ReportBand::Kind::GroupHeader},
        {QStringLiteral("detail"), ReportBand::Kind::Detail},
        {QStringLiteral("groupFooter"), ReportBand::Kind::GroupFooter},
        {QStringLiteral("summary"), ReportBand::Kind::Summary},
        {QStringLiteral("pageFooter"), ReportBand::Kind::PageFooter}};
    return names;
}

const QList<QPair<QString, ReportItem::Kind>> &itemNames()
{
    static const QList<QPair<QString, ReportItem::Kind>> names{
        {QStringLiteral("text"), ReportItem::Kind::Text},
        {QStringLiteral("field"), ReportItem::Kind::Field},
        {QStringLiteral("expression"), ReportItem::Kind::Expression},
        {QStringLiteral("aggregate"), ReportItem::Kind::Aggregate},
        {QStringLiteral("line"), ReportItem::Kind::Line},
        {QStringLiteral("rect"), ReportItem::Kind::Rect},
        {QStringLiteral("image"), ReportItem::Kind::Image}};
    return names;
}

const QList<QPair<QString, ReportItem::Aggregate>> &aggregateNames()
{
    static const QList<QPair<QString, ReportItem::Aggregate>> names{
        {QStringLiteral("sum"), ReportItem::Aggregate::Sum},
        {QStringLiteral("count"), ReportItem::Aggregate::Count},
        {QStringLiteral("average"), ReportItem::Aggregate::Average}};
    return names;
}

// Reverse lookup for writing. A value missing from the table gives an empty string, which write()
// treats as a paper to store as Custom.
template <class T>
QString nameOf(const QList<QPair<QString, T>> &names, T value)
{
    for (const auto &pair : names) {
        if (pair.second == value)
            return pair.first;
    }
    return QString();
}

/// Reads one template; every fault throws with the line it was found on.
class Reader
{
public:
    // The stream reader parses data; read() is given data again only for the size and emptiness
    // checks.
    Reader(const QByteArray &data, const QString &fileName) : m_xml(data), m_fileName(fileName) {}

    Report read(const QByteArray &data)
    {
        // Checked before any parsing and thrown directly, since there is no line to name yet. The
        // megabyte figure uses integer division, 16 with the present limit.
        if (data.size() > ReportXml::maxFileBytes)
            throw ReportError(QStringLiteral("報表範本「%1」無效：檔案有 %2 位元組，超過 %3 MB 的上限")
                                  .arg(m_fileName)
                                  .arg(data.size())
                                  .arg(ReportXml::maxFileBytes / (1024 * 1024)));
        // Whitespace alone counts as empty, with its own message rather than a parser error.
        if (data.trimmed().isEmpty())
            fail(QStringLiteral("檔案是空的"));
        // The prolog, up to the root: a document type may come, entities may not.
        while (!m_xml.atEnd() && !m_xml.isStartElement()) {
            // Each prolog token is inspected so that a document type is checked for entities
            // before the root is reached.
            m_xml.readNext();
            if (m_xml.isDTD())
                refuseEntities();
        }
        // Reaching the end or a parse error before any element leaves the reader off a start
        // element; the parser's message is preferred when there is one.
        if (!m_xml.isStartElement())
            fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("檔案是空的"));
        if (m_xml.name() != QLatin1String("report"))
            fail(QStringLiteral("這不是報表範本（根元素是 <%1>）").arg(m_xml.name().toString()));
        // integer() truncates, so version="1.9" reads as 1. An absent version gives 0 and fails as
        // missing, and a negative or non-numeric one fails inside number().
        const int version = integer(QStringLiteral("version"), 0);
        if (version < 1)
            fail(QStringLiteral("缺少格式版本"));
        if (version > ReportXml::formatVersion)
            fail(QStringLiteral("格式版本 %1 比本程式支援的版本 %2 新，請更新程式").arg(version).arg(ReportXml::formatVersion));
        Report report;
        report.name = attribute(QStringLiteral("name"));
        // Children may come in any order and may repeat. A later band of the same kind replaces
        // the earlier one, and each <group> adds one more group.
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("page"))
                readPage(report);
            else if (name == QLatin1String("band"))
                readTopBand(report);
            else if (name == QLatin1String("group"))
                readGroup(report);
            else
                m_xml.skipCurrentElement(); // a later version's addition
        }
        // readNextStartElement() returns false on a parse error as well as at the root's end tag,
        // so the error must be checked here.
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Anything after the root (a second root, text) is not a template either.
        while (!m_xml.atEnd()) {
            // Comments and whitespace after the root pass; a second start element or a parse error
            // fails.
            m_xml.readNext();
            if (m_xml.isStartElement() || m_xml.hasError())
                fail(m_xml.hasError() ? m_xml.errorString() : QStringLiteral("根元素之後還有內容"));
        }
        return report;
    }

private:
    // Parsing faults end here, apart from the size check and refuseEntities(), which throw
    // themselves. Because it does not return, the accessors below need no return after calling it.
    [[noreturn]] void fail(const QString &fault) const
    {
        throw ReportError(QStringLiteral("報表範本「%1」無效：第 %2 行：%3")
                              .arg(m_fileName).arg(m_xml.lineNumber()).arg(fault));
    }

    /// A template needs no entities, and an internal one used many times
    /// expands to gigabytes: any declaration refuses the file, on the line
    /// the declaration stands.
    void refuseEntities()
    {
        // Either sign is enough to refuse: "<!ENTITY" in the document type's text, or a
        // declaration in the parser's list.
        const QString dtd = m_xml.text().toString();
        const qsizetype at = dtd.indexOf(QLatin1String("<!ENTITY"));
        if (at < 0 && m_xml.entityDeclarations().isEmpty())
            return;
        // The reader stands at the end of the document type: count back to the declaration.
        const qint64 line = m_xml.lineNumber() - (at < 0 ? 0 : QStringView(dtd).mid(at).count(QLatin1Char('\n')));
        throw ReportError(QStringLiteral("報表範本「%1」無效：第 %2 行：含有實體宣告（<!ENTITY>），範本不能使用實體")
                              .arg(m_fileName)
                              .arg(qMax<qint64>(1, line)));
    }

    QString attribute(const QString &name) const { return m_xml.attributes().value(name).toString(); }
    bool has(const QString &name) const { return m_xml.attributes().hasAttribute(name); }

    // An absent attribute returns fallback without a range check. A present one must parse and lie
    // in low..high, and the negated test refuses NaN too.
    double number(const QString &name, double fallback, double low, double high)
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double value = attribute(name).toDouble(&ok);
        if (!ok || !(value >= low && value <= high))
            fail(QStringLiteral("屬性 %1=\"%2\" 不是 %3 到 %4 之間的數字").arg(name, attribute(name)).arg(low).arg(high));
        return value;
    }

    // Whole numbers from 0 to 1,000,000, with the fraction dropped by the cast: "2.7" becomes 2.
    int integer(const QString &name, int fallback)
    {
        return int(number(name, fallback, 0, 1000000));
    }

    // Only "1", "true", "0" and "false", case-sensitive; "yes" or "TRUE" fail rather than fall
    // back.
    bool flag(const QString &name, bool fallback)
    {
        if (!has(name))
            return fallback;
        const QString value = attribute(name);
        if (value == QLatin1String("1") || value == QLatin1String("true"))
            return true;
        if (value == QLatin1String("0") || value == QLatin1String("false"))
            return false;
        fail(QStringLiteral("屬性 %1=\"%2\" 應為 1 或 0").arg(name, value));
    }

    // Accepts any text QColor::fromString understands, including the #AARRGGBB form write()
    // produces.
    QColor color(const QString &name, const QColor &fallback)
    {
        if (!has(name))
            return fallback;
        const QColor value = QColor::fromString(attribute(name));
        if (!value.isValid())
            fail(QStringLiteral("屬性 %1=\"%2\" 不是顏色").arg(name, attribute(name)));
        return value;
    }

    // An unknown value fails, unlike an unknown element, which is skipped.
    template <class T>
    T choice(const QList<QPair<QString, T>> &names, const QString &name, T fallback)
    {
        if (!has(name))
            return fallback;
        const QString value = attribute(name);
        for (const auto &pair : names) {
            if (pair.first == value)
                return pair.second;
        }
        fail(QStringLiteral("屬性 %1=\"%2\" 不是可用的值").arg(name, value));
    }

    void readPage(Report &report)
    {
        // The report's current paper is the fallback, so a <page> without paper keeps it.
        report.paper = choice(paperNames(), QStringLiteral("paper"), report.paper);
        // Width and height are read only for Custom. If either is absent, number() returns 0
        // without applying the 10 mm lower bound.
        if (report.paper == QPageSize::Custom)
            report.customSize = QSizeF(number(QStringLiteral("width"), 0, 10, maxPageSide),
                                       number(QStringLiteral("height"), 0, 10, maxPageSide));
        // An absent orientation sets portrait rather than keeping the previous value.
        const QString orientation = attribute(QStringLiteral("orientation"));
        if (orientation == QLatin1String("landscape"))
            report.orientation = QPageLayout::Landscape;
        else if (orientation.isEmpty() || orientation == QLatin1String("portrait"))
            report.orientation = QPageLayout::Portrait;
        else
            fail(QStringLiteral("屬性 orientation=\"%1\" 應為 portrait 或 landscape").arg(orientation));
        // Each margin must be 0 to 200 and keeps the report's value when absent.
        report.marginLeft = number(QStringLiteral("left"), report.marginLeft, 0, 200);
        report.marginTop = number(QStringLiteral("top"), report.marginTop, 0, 200);
        report.marginRight = number(QStringLiteral("right"), report.marginRight, 0, 200);
        report.marginBottom = number(QStringLiteral("bottom"), report.marginBottom, 0, 200);
        const QSizeF size = report.pageSizeMm();
        // At least 1 of printable width and height must remain. On a page 100 wide, left 50 plus
        // right 49 is 99, which reaches 100 - 1 and is refused.
        if (report.marginLeft + report.marginRight >= size.width() - 1
            || report.marginTop + report.marginBottom >= size.height() - 1)
            fail(QStringLiteral("邊界比紙張還大"));
        // Moves past the page's content and end tag so the loop in read() continues with the next
        // sibling.
        m_xml.skipCurrentElement();
    }

    void readTopBand(Report &report)
    {
        // A top-level band without kind is a detail band.
        const ReportBand::Kind kind = choice(bandNames(), QStringLiteral("kind"), ReportBand::Kind::Detail);
        ReportBand *band = nullptr;
        // Every kind is covered and the group kinds fail, so band is set whenever readBand() is
        // reached.
        switch (kind) {
        case ReportBand::Kind::Title: band = &report.title; break;
        case ReportBand::Kind::PageHeader: band = &report.pageHeader; break;
        case ReportBand::Kind::Detail: band = &report.detail; break;
        case ReportBand::Kind::Summary: band = &report.summary; break;
        case ReportBand::Kind::PageFooter: band = &report.pageFooter; break;
        case ReportBand::Kind::GroupHeader:
        case ReportBand::Kind::GroupFooter:
            fail(QStringLiteral("群組的表頭和表尾要寫在 <group> 裡"));
        }
        // readBand() replaces height and items, so a repeated band of one kind overwrites the
        // earlier one.
        readBand(*band);
    }

    void readGroup(Report &report)
    {
        ReportGroup group;
        group.field = attribute(QStringLiteral("field"));
        if (group.field.isEmpty())
            fail(QStringLiteral("群組沒有指定欄位"));
        // Non-band children are skipped. A band here must be groupHeader or groupFooter; one
        // without kind defaults to detail and therefore fails.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != QLatin1String("band")) {
                m_xml.skipCurrentElement();
                continue;
            }
            const ReportBand::Kind kind = choice(bandNames(), QStringLiteral("kind"), ReportBand::Kind::Detail);
            if (kind == ReportBand::Kind::GroupHeader)
                readBand(group.header);
            else if (kind == ReportBand::Kind::GroupFooter)
                readBand(group.footer);
            else
                fail(QStringLiteral("<group> 裡只能有 groupHeader 和 groupFooter"));
        }
        // Groups keep document order. A group without bands is still added, with default header
        // and footer.
        report.groups.append(group);
    }

    void readBand(ReportBand &band)
    {
        // An absent height is 0. Items are cleared so the band holds only what this element lists.
        band.height = number(QStringLiteral("height"), 0, 0, maxLength);
        band.items.clear();
        while (m_xml.readNextStartElement()) {
            bool known = false;
            // Unknown element names are skipped whole, so elements added by later versions do not
            // stop the load.
            for (const auto &pair : itemNames()) {
                if (m_xml.name() == pair.first) {
                    band.items.append(readItem(pair.second));
                    known = true;
                    break;
                }
            }
            if (!known)
                m_xml.skipCurrentElement();
        }
    }

    ReportItem readItem(ReportItem::Kind kind)
    {
        ReportItem item;
        item.kind = kind;
        // Width and height accept negative values within the same bounds as the position.
        item.rect = QRectF(number(QStringLiteral("x"), 0, -maxLength, maxLength),
                           number(QStringLiteral("y"), 0, -maxLength, maxLength),
                           number(QStringLiteral("width"), 0, -maxLength, maxLength),
                           number(QStringLiteral("height"), 0, -maxLength, maxLength));
        // Every attribute is read before readElementText(), which moves the reader past the end
        // tag. The element name in the missing pipeline or field message is taken while the reader
        // is still on the start tag.
        item.pipeline = attribute(QStringLiteral("pipeline"));
        item.field = attribute(QStringLiteral("field"));
        // The function attribute is read for every kind; when absent, the item's default aggregate
        // stays.
        item.aggregate = choice(aggregateNames(), QStringLiteral("function"), item.aggregate);
        item.format = attribute(QStringLiteral("format"));
        // A present but empty font="" clears the family; an absent one keeps the default.
        if (has(QStringLiteral("font")))
            item.fontFamily = attribute(QStringLiteral("font"));
        item.fontSize = number(QStringLiteral("size"), item.fontSize, 1, maxFontSize);
        // Style flags default to false, and writeItem() writes them only when true.
        item.bold = flag(QStringLiteral("bold"), false);
        item.italic = flag(QStringLiteral("italic"), false);
        item.underline = flag(QStringLiteral("underline"), false);
        item.color = color(QStringLiteral("color"), item.color);
        // An absent background is an invalid colour, which writeItem() also leaves unwritten.
        item.background = color(QStringLiteral("background"), QColor());
        item.wordWrap = flag(QStringLiteral("wrap"), false);
        item.lineWidth = number(QStringLiteral("line-width"), item.lineWidth, 0, 50);
        // Absent attributes give left and vertically centred, the two values writeItem() omits.
        item.alignment = horizontal() | vertical();
        item.borders = borders();
        if ((kind == ReportItem::Kind::Field || kind == ReportItem::Kind::Aggregate)
            && (item.pipeline.isEmpty() || item.field.isEmpty()))
            fail(QStringLiteral("<%1> 缺少 pipeline 或 field").arg(m_xml.name().toString()));
        // Child elements inside an item are skipped; only its text is kept.
        const QString body = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        if (m_xml.hasError())
            fail(m_xml.errorString());
        // Only image, text and expression items use the body; for every other kind it is read and
        // dropped.
        if (kind == ReportItem::Kind::Image) {
            // A base64 decoding error, or more than maxImageBytes after decoding, fails the file.
            const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || decoded.decoded.size() > maxImageBytes)
                fail(QStringLiteral("圖片資料不是正確的 base64"));
            item.image = *decoded;
        } else if (kind == ReportItem::Kind::Text || kind == ReportItem::Kind::Expression) {
            item.text = body;
        }
        return item;
    }

    // Absent means left; any text other than left, center or right fails.
    Qt::Alignment horizontal()
    {
        const QString value = attribute(QStringLiteral("align"));
        if (value.isEmpty() || value == QLatin1String("left"))
            return Qt::AlignLeft;
        if (value == QLatin1String("center"))
            return Qt::AlignHCenter;
        if (value == QLatin1String("right"))
            return Qt::AlignRight;
        fail(QStringLiteral("屬性 align=\"%1\" 應為 left、center 或 right").arg(value));
    }

    // Absent means middle; any text other than top, middle or bottom fails.
    Qt::Alignment vertical()
    {
        const QString value = attribute(QStringLiteral("valign"));
        if (value.isEmpty() || value == QLatin1String("middle"))
            return Qt::AlignVCenter;
        if (value == QLatin1String("top"))
            return Qt::AlignTop;
        if (value == QLatin1String("bottom"))
            return Qt::AlignBottom;
        fail(QStringLiteral("屬性 valign=\"%1\" 應為 top、middle 或 bottom").arg(value));
    }

    // Each character adds one side, and repeats are harmless. Any other character, a space
    // included, fails. "lr" gives Left | Right; an absent attribute gives no border.
    int borders()
    {
        int sides = ReportItem::NoBorder;
        for (const QChar c : attribute(QStringLiteral("border"))) {
            switch (c.unicode()) {
            case 'l': sides |= ReportItem::Left; break;
            case 't': sides |= ReportItem::Top; break;
            case 'r': sides |= ReportItem::Right; break;
            case 'b': sides |= ReportItem::Bottom; break;
            default: fail(QStringLiteral("屬性 border 只能含 l、t、r、b"));
            }
        }
        return sides;
    }

    QXmlStreamReader m_xml;
    QString m_fileName;
};

// Ten significant digits: 12.5 writes as "12.5", 1234567.891 as "1234567.891", and a whole value
// has no decimal point.
QString text(double value)
{
    return QString::number(value, 'g', 10);
}

void writeItem(QXmlStreamWriter &xml, const ReportItem &item)
{
    // A default item supplies the values that colour and line width are compared against; values
    // equal to them are left out and read back as the same defaults.
    const ReportItem plain;
    // The element name comes from the table that readBand() matches against.
    xml.writeStartElement(nameOf(itemNames(), item.kind));
    xml.writeAttribute(QStringLiteral("x"), text(item.rect.x()));
    xml.writeAttribute(QStringLiteral("y"), text(item.rect.y()));
    xml.writeAttribute(QStringLiteral("width"), text(item.rect.width()));
    xml.writeAttribute(QStringLiteral("height"), text(item.rect.height()));
    // These helpers leave out attributes the reader would default anyway: empty text, or a false
    // flag.
    const auto optional = [&xml](const QString &name, const QString &value) {
        if (!value.isEmpty())
            xml.writeAttribute(name, value);
    };
    const auto boolean = [&xml](const QString &name, bool value) {
        if (value)
            xml.writeAttribute(name, QStringLiteral("1"));
    };
    // Written only for the kinds on which the reader requires them.
    if (item.kind == ReportItem::Kind::Field || item.kind == ReportItem::Kind::Aggregate) {
        xml.writeAttribute(QStringLiteral("pipeline"), item.pipeline);
        xml.writeAttribute(QStringLiteral("field"), item.field);
    }
    if (item.kind == ReportItem::Kind::Aggregate)
        xml.writeAttribute(QStringLiteral("function"), nameOf(aggregateNames(), item.aggregate));
    optional(QStringLiteral("format"), item.format);
    // Font, size, style, alignment and borders are written only for textual items. Reading any
    // other item restores their defaults.
    if (item.isTextual()) {
        // Font and size are always written for textual items; the style flags only when set.
        xml.writeAttribute(QStringLiteral("font"), item.fontFamily);
        xml.writeAttribute(QStringLiteral("size"), text(item.fontSize));
        boolean(QStringLiteral("bold"), item.bold);
        boolean(QStringLiteral("italic"), item.italic);
        boolean(QStringLiteral("underline"), item.underline);
        boolean(QStringLiteral("wrap"), item.wordWrap);
        // Left and middle are left out, since the reader takes an absent align and valign as
        // those.
        const Qt::Alignment h = item.alignment & Qt::AlignHorizontal_Mask;
        if (h == Qt::AlignHCenter)
            xml.writeAttribute(QStringLiteral("align"), QStringLiteral("center"));
        else if (h == Qt::AlignRight)
            xml.writeAttribute(QStringLiteral("align"), QStringLiteral("right"));
        const Qt::Alignment v = item.alignment & Qt::AlignVertical_Mask;
        if (v == Qt::AlignTop)
            xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("top"));
        else if (v == Qt::AlignBottom)
            xml.writeAttribute(QStringLiteral("valign"), QStringLiteral("bottom"));
        QString sides;
        // Letters go in l, t, r, b order; with no borders the attribute is left out.
        for (const auto &[flag, letter] : {std::pair{ReportItem::Left, 'l'}, {ReportItem::Top, 't'},
                                           {ReportItem::Right, 'r'}, {ReportItem::Bottom, 'b'}}) {
            if (item.borders & flag)
                sides += QLatin1Char(letter);
        }
        optional(QStringLiteral("border"), sides);
    }
    if (item.color != plain.color)
        xml.writeAttribute(QStringLiteral("color"), item.color.name(QColor::HexArgb));
    if (item.background.isValid())
        xml.writeAttribute(QStringLiteral("background"), item.background.name(QColor::HexArgb));
    if (!qFuzzyCompare(item.lineWidth, plain.lineWidth))
        xml.writeAttribute(QStringLiteral("line-width"), text(item.lineWidth));
    // The body is base64 for images and plain text for text and expression items; other kinds get
    // none.
    if (item.kind == ReportItem::Kind::Image)
        xml.writeCharacters(QString::fromLatin1(item.image.toBase64()));
    else if (item.kind == ReportItem::Kind::Text || item.kind == ReportItem::Kind::Expression)
        xml.writeCharacters(item.text);
    xml.writeEndElement();
}

/// Writes \a band as a band of kind \a kind: the place in the report decides
/// the kind, whatever the band itself says.
void writeBand(QXmlStreamWriter &xml, const ReportBand &band, ReportBand::Kind kind)
{
    xml.writeStartElement(QStringLiteral("band"));
    xml.writeAttribute(QStringLiteral("kind"), nameOf(bandNames(), kind));
    xml.writeAttribute(QStringLiteral("height"), text(band.height));
    // Items are written in band order, which readBand() restores.
    for (const ReportItem &item : band.items)
        writeItem(xml, item);
    xml.writeEndElement();
}

} // namespace

Report ReportXml::read(const QByteArray &data, const QString &fileName)
{
    // A new Reader for each call, so no parsing state carries over between templates.
    return Reader(data, fileName).read(data);
}

Report ReportXml::load(const QString &fileName)
{
    // Opened without waiting, and read only when it is a regular file: an
    // ordinary open of a FIFO waits for a writer forever, a device never ends.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing file gets its own message; any other open error reports the system text for errno.
    if (fd < 0 && errno == ENOENT)
        throw ReportError(QStringLiteral("找不到報表範本檔案「%1」。").arg(fileName));
    if (fd < 0)
        throw ReportError(QStringLiteral("報表範本檔案「%1」無法開啟：%2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    QFile file;
    // The QFile takes the descriptor with AutoCloseHandle before the checks, so each throw below
    // closes it when file is destroyed.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat info;
    // FIFOs, devices, directories and sockets fail here; O_NONBLOCK only kept the open itself from
    // waiting.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw ReportError(QStringLiteral("報表範本檔案「%1」不是一般檔案，不能使用。").arg(fileName));
    // One byte past the limit is enough for read() to refuse it.
    const QByteArray data = file.read(maxFileBytes + 1);
    // Only a read error fails here; content past the limit is left for read() to refuse.
    if (file.error() != QFileDevice::NoError)
        throw ReportError(QStringLiteral("報表範本檔案「%1」無法讀取：%2").arg(fileName, file.errorString()));
    return read(data, fileName);
}

QByteArray ReportXml::write(const Report &report)
{
    QByteArray data;
    // The writer appends to data; auto-formatting indents nested elements by two spaces.
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    xml.writeAttribute(QStringLiteral("version"), QString::number(formatVersion));
    if (!report.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), report.name);
    xml.writeStartElement(QStringLiteral("page"));
    // A paper missing from the table is written as Custom, with its size in millimetres from
    // QPageSize, so reading back gives the same size.
    xml.writeAttribute(QStringLiteral("paper"), nameOf(paperNames(), report.paper).isEmpty()
                                                    ? QStringLiteral("Custom") : nameOf(paperNames(), report.paper));
    if (report.paper == QPageSize::Custom || nameOf(paperNames(), report.paper).isEmpty()) {
        const QSizeF size = report.paper == QPageSize::Custom ? report.customSize
                                                              : QPageSize(report.paper).size(QPageSize::Millimeter);
        xml.writeAttribute(QStringLiteral("width"), text(size.width()));
        xml.writeAttribute(QStringLiteral("height"), text(size.height()));
    }
    // Orientation and all four margins are written every time.
    xml.writeAttribute(QStringLiteral("orientation"), report.orientation == QPageLayout::Landscape
                                                          ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("left"), text(report.marginLeft));
    xml.writeAttribute(QStringLiteral("top"), text(report.marginTop));
    xml.writeAttribute(QStringLiteral("right"), text(report.marginRight));
    xml.writeAttribute(QStringLiteral("bottom"), text(report.marginBottom));
    xml.writeEndElement();
    // Bands are written in a fixed order (title, page header, groups, detail, summary, page
    // footer), empty ones included; the reader accepts any order.
    writeBand(xml, report.title, ReportBand::Kind::Title);
    writeBand(xml, report.pageHeader, ReportBand::Kind::PageHeader);
    for (const ReportGroup &group : report.groups) {
        xml.writeStartElement(QStringLiteral("group"));
        xml.writeAttribute(QStringLiteral("field"), group.field);
        writeBand(xml, group.header, ReportBand::Kind::GroupHeader);
        writeBand(xml, group.footer, ReportBand::Kind::GroupFooter);
        xml.writeEndElement();
    }
    writeBand(xml, report.detail, ReportBand::Kind::Detail);
    writeBand(xml, report.summary, ReportBand::Kind::Summary);
    writeBand(xml, report.pageFooter, ReportBand::Kind::PageFooter);
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

void ReportXml::save(const Report &report, const QString &fileName)
{
    const QByteArray data = write(report);
    // Checked on the written bytes, so a saved template never exceeds what load() accepts.
    if (data.size() > maxFileBytes) // the next load would refuse it
        throw ReportError(QStringLiteral("報表範本無法儲存到「%1」：範本有 %2 位元組，超過 %3 MB 的上限（圖片太大）。")
                              .arg(fileName)
                              .arg(data.size())
                              .arg(maxFileBytes / (1024 * 1024)));
    QSaveFile file(fileName);
    // A failure to open, write or commit throws with the save file's error string.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) < 0 || !file.commit())
        throw ReportError(QStringLiteral("報表範本無法儲存到「%1」：%2").arg(fileName, file.errorString()));
}
