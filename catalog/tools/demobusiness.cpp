/*
 * Generates the demo company's business rows from a fixed seed and writes them through RowWriter,
 * one writer per table. Generator::run fills the tables in a fixed order. Later steps read what
 * earlier ones left behind: customer names, and the products still on sale. Every step draws from
 * one shared DemoRandom, so reordering steps or draws changes every value after them. Order
 * numbers come from orderNo, which the approved-order lists also call, so those lists name rows
 * the generator actually writes.
 */
#include "catalog/tools/demobusiness.h"

#include "sql/connection.h"
#include "catalog/tools/rowwriter.h"
#include "catalog/sqlscript.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace {

// Besides setting row counts, supplierCount and customerCount bound the random supplier and
// customer numbers drawn later, so every S and C number written on a product or order names a
// generated row.
constexpr int customerCount = 300;
constexpr int supplierCount = 200;
constexpr int salesOrderCount = 320;
constexpr int purchaseOrderCount = 240;
// Only the first approvedSales sales orders and the first approvedPurchases purchase orders, by
// index, are marked approved.
constexpr int approvedSales = 4;
constexpr int approvedPurchases = 3;

/// A small linear congruential generator: the same rows on every platform,
/// unlike std::rand or the distributions of <random>.
class DemoRandom
{
public:
    // The seed fixes the whole sequence: two generators built with the same seed yield the same
    // draws.
    explicit DemoRandom(quint32 seed) : m_state(seed) {}
    /// 0 <= result < n
    int next(int n)
    {
        // quint32 arithmetic is unsigned, so the state wraps modulo 2^32 instead of overflowing.
        m_state = m_state * 1103515245u + 12345u;
        // The low 8 bits, which repeat with short periods in this kind of generator, are dropped
        // before reducing to [0, n); n must be positive.
        return int((m_state >> 8) % quint32(n));
    }
    // Draws an index with next(N), where N is the array's size deduced at compile time, so a list
    // can grow without a separate count.
    template<typename T, size_t N>
    const T &pick(const T (&list)[N]) { return list[next(int(N))]; }

private:
    quint32 m_state;
};

// Name parts that personName and firmName join without separators.
const char16_t *const surnames[] = {u"陳", u"林", u"黃", u"張", u"李", u"王", u"吳", u"劉", u"蔡", u"楊",
                                    u"許", u"鄭", u"謝", u"郭", u"洪", u"曾", u"邱", u"廖", u"賴", u"周"};
const char16_t *const givenNames[] = {u"志明", u"淑芬", u"建宏", u"美玲", u"家豪", u"怡君", u"俊傑", u"雅婷",
                                      u"冠宇", u"宗翰", u"佩君", u"承恩", u"欣怡", u"柏翰", u"詩涵", u"文雄",
                                      u"麗華", u"國棟", u"秀英", u"信宏"};
const char16_t *const firmWords[] = {u"大成", u"永豐", u"宏達", u"新光", u"長榮", u"信義", u"華新", u"台益",
                                     u"東興", u"金福", u"正大", u"聯合", u"和泰", u"三福", u"興隆", u"順發",
                                     u"嘉新", u"寶島", u"福記", u"萬通"};
const char16_t *const trades[] = {u"實業", u"貿易", u"企業", u"科技", u"電子", u"食品", u"五金", u"文具",
                                  u"建材", u"百貨"};
const char16_t *const firmSuffixes[] = {u"有限公司", u"股份有限公司", u"商行"};
// Each city carries its telephone area code, which phone() uses so that a row's number and city
// agree.
struct City { const char16_t *name; const char16_t *areaCode; };
const City cities[] = {{u"台北市", u"02"}, {u"新北市", u"02"}, {u"桃園市", u"03"}, {u"新竹市", u"03"},
                       {u"台中市", u"04"}, {u"彰化縣", u"04"}, {u"嘉義市", u"05"}, {u"台南市", u"06"},
                       {u"高雄市", u"07"}, {u"屏東縣", u"08"}, {u"宜蘭縣", u"03"}, {u"基隆市", u"02"}};
const char16_t *const roads[] = {u"中山路", u"中正路", u"民生路", u"建國路", u"復興路", u"忠孝東路",
                                 u"仁愛路", u"信義路", u"和平路", u"光復路", u"民族路", u"成功路"};
// price is in whole currency units; products() turns it into cents.
struct Item { const char16_t *name; const char16_t *unit; int price; };
const Item items[] = {
    {u"原子筆", u"支", 15},     {u"筆記本", u"本", 45},     {u"釘書機", u"個", 120},   {u"資料夾", u"個", 25},
    {u"便利貼", u"本", 30},     {u"無線滑鼠", u"個", 350},  {u"鍵盤", u"個", 690},     {u"隨身碟", u"個", 280},
    {u"耳機", u"副", 890},      {u"延長線", u"條", 320},    {u"烏龍茶", u"箱", 480},   {u"鳳梨酥", u"盒", 350},
    {u"牛軋糖", u"包", 180},    {u"咖啡豆", u"包", 420},    {u"米粉", u"包", 60},      {u"螺絲起子", u"支", 150},
    {u"扳手", u"支", 260},      {u"電鑽", u"台", 2350},     {u"捲尺", u"個", 180},     {u"膠帶", u"捲", 35},
    {u"毛巾", u"條", 80},       {u"保溫瓶", u"個", 650},    {u"雨傘", u"把", 280},     {u"收納箱", u"個", 320},
    {u"衛生紙", u"串", 199}};
const char16_t *const brands[] = {u"優品", u"精選", u"經濟", u"專業", u"豪華", u"環保"};
const char16_t *const specs[] = {u"黑色", u"白色", u"紅色", u"藍色", u"大號", u"小號", u"標準型", u"加厚型"};
// Each pair holds a payment method code and its description; sales payments reuse the code, so
// they match the pay_method rows.
const char16_t *const payMethods[][2] = {{u"現金", u"當面付現"}, {u"支票", u"開立即期或遠期支票"},
                                         {u"匯款", u"匯入公司銀行帳戶"}, {u"信用卡", u"刷卡付款，手續費由本公司負擔"},
                                         {u"月結30天", u"每月結帳，次月30日前付清"}};
const char16_t *const remarks[] = {u"", u"", u"", u"請於上午送達", u"急件", u"分批出貨", u"含運費",
                                   u"發票統編另附", u"老客戶優惠"};

// Converts a null-terminated UTF-16 literal to a QString.
QString s(const char16_t *text) { return QString::fromUtf16(text); }

/// Money as exact decimal text: the value in cents never passes through a double.
QString money(qint64 cents)
{
    // The sign is split off first so the cents part is never negative: -105 gives "-1.05", and 7
    // gives "0.07".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    cents = qAbs(cents);
    return sign + QString::number(cents / 100) + QLatin1Char('.')
           + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

QString personName(DemoRandom &r)
{
    return s(r.pick(surnames)) + s(r.pick(givenNames));
}

/// Day of the \a index-th of \a count documents, spread over about 500 days from July 2025.
QDate documentDate(int index, int count)
{
    // Multiplying before dividing spreads the indexes evenly: with count 320, index 0 falls on day
    // 0 and index 319 on day 319*500/320 = 498. Integer division lets neighbouring documents share
    // a day.
    return QDate(2025, 7, 1).addDays(qint64(index) * 500 / count);
}

/// "SO202507" + a running number: unique, and sorted like the dates.
QString orderNo(const char *prefix, int index, int count)
{
    // The running number is index + 1 padded to four digits, so index 0 ends in "0001". Numbers
    // stay unique while count is below 10000, and because documentDate never decreases with index,
    // sorting the numbers also sorts by date.
    return QLatin1String(prefix) + documentDate(index, count).toString(QStringLiteral("yyyyMM"))
           + QStringLiteral("%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

QString firmName(DemoRandom &r)
{
    return s(r.pick(firmWords)) + s(r.pick(trades)) + s(r.pick(firmSuffixes));
}

/// Values of dates and times as each backend takes them best: ISO text where the
/// column type parses it unambiguously, typed values for ODBC.
class Stamp
{
public:
    // Whether values are typed is decided once per connection, at construction.
    explicit Stamp(const SqlDialect &dialect) : m_typed(dialect.prefersTypedDates()) {}
    QVariant date(const QDate &d) const
    {
        return m_typed ? QVariant(d) : QVariant(d.toString(Qt::ISODate));
    }
    QVariant dateTime(const QDateTime &dt) const
    {
        // Seconds precision, with no time zone or milliseconds.
        return m_typed ? QVariant(dt) : QVariant(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }

private:
    bool m_typed;
};

// A product kept for generating order lines; price and cost are in cents.
struct Product
{
    QString no;
    QString name;
    QString unit;
    qint64 price;
    qint64 cost;
};

class Generator
{
public:
    // The fixed seed and base moment make every run produce identical rows. m_base is the first
    // day at 09:00, the origin of every stampAt offset.
    explicit Generator(Connection &connection)
        : m_connection(connection), m_stamp(connection.dialect()), m_random(20260101u),
          m_base(QDate(2025, 7, 1), QTime(9, 0))
    {
    }

    // Order matters: products pick supplier numbers, sales orders need customer names and
    // products, and all steps share one random stream.
    void run()
    {
        payMethodsRows();
        suppliers();
        customers();
        products();
        salesOrders();
        purchaseOrders();
    }

private:
    // Table names are qualified with the dbo schema.
    QString table(const char *name) const { return QStringLiteral("dbo.") + QLatin1String(name); }

    // Adds day days and minute minutes to the base. Callers pass minute below 480, which keeps
    // times between 09:00 and 16:59; for example, stampAt(2, 479) is two days later at 16:59.
    QVariant stampAt(int day, int minute) const
    {
        return m_stamp.dateTime(m_base.addDays(day).addSecs(60 * minute));
    }

    void payMethodsRows()
    {
        RowWriter w(m_connection, table("pay_method"),
                    {QStringLiteral("pay_method"), QStringLiteral("description"), QStringLiteral("sysuser"),
                     QStringLiteral("sysdate")});
        // One row per payMethods pair, all stamped five minutes after the base.
        for (const auto &m : payMethods)
            w.insert({s(m[0]), s(m[1]), QStringLiteral("admin"), stampAt(0, 5)});
    }

    void suppliers()
    {
        RowWriter w(m_connection, table("supplier"),
                    {QStringLiteral("supp_no"), QStringLiteral("supp_name"), QStringLiteral("contact"),
                     QStringLiteral("phone"), QStringLiteral("city"), QStringLiteral("address"),
                     QStringLiteral("payment_days"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        for (int i = 1; i <= supplierCount; ++i) {
            const City &city = m_random.pick(cities);
            // A braced list's elements are evaluated left to right, so the draws for name,
            // contact, phone, address and payment days happen in that order. payment_days is 30,
            // 60 or 90.
            w.insert({QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), firmName(m_random), personName(m_random),
                      phone(city), s(city.name), address(city), 30 * (1 + m_random.next(3)), QStringLiteral("admin"),
                      stampAt(m_random.next(30), m_random.next(480))});
        }
    }

    void customers()
    {
        RowWriter w(m_connection, table("customer"),
                    {QStringLiteral("cust_no"), QStringLiteral("cust_name"), QStringLiteral("contact"),
                     QStringLiteral("phone"), QStringLiteral("city"), QStringLiteral("address"),
                     QStringLiteral("credit_limit"), QStringLiteral("vip"), QStringLiteral("remark"),
                     QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        for (int i = 1; i <= customerCount; ++i) {
            const City &city = m_random.pick(cities);
            // Credit runs from 50,000 to 1,000,000 in steps of 50,000, kept in cents. Draw 0 gives
            // 5,000,000 cents, written as "50000.00".
            const qint64 credit = qint64(50000) * (1 + m_random.next(20)) * 100;
            const bool vip = m_random.next(8) == 0;
            const QString name = firmName(m_random);
            // Index i - 1 holds customer i's name, which salesOrders copies into the order header.
            m_customerNames.append(name);
            // Non-VIP customers get a string-typed null remark rather than text; about a third of
            // rows name clerk as creator.
            w.insert({QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), name, personName(m_random),
                      phone(city), s(city.name), address(city), money(credit), vip,
                      vip ? QVariant(QStringLiteral("重要客戶，優先出貨")) : QVariant(QMetaType(QMetaType::QString)),
                      m_random.next(3) == 0 ? QStringLiteral("clerk") : QStringLiteral("admin"),
                      stampAt(m_random.next(60), m_random.next(480))});
        }
    }

    void products()
    {
        RowWriter w(m_connection, table("product"),
                    {QStringLiteral("prod_no"), QStringLiteral("prod_name"), QStringLiteral("spec"),
                     QStringLiteral("unit"), QStringLiteral("price"), QStringLiteral("cost"),
                     QStringLiteral("stock_qty"), QStringLiteral("safety_qty"), QStringLiteral("supp_no"),
                     QStringLiteral("discontinued"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        // n numbers products across all items, brands and variants: 25 items × 6 brands × 2
        // variants gives P00001 to P00300.
        int n = 0;
        for (const Item &item : items) {
            for (int b = 0; b < 6; ++b) {
                for (int v = 0; v < 2; ++v) {
                    ++n;
                    Product p;
                    p.no = QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0'));
                    p.name = s(brands[b]) + s(item.name);
                    p.unit = s(item.unit);
                    // Price in cents: the item's base price, varied by brand and variant.
                    p.price = qint64(item.price) * (80 + 10 * b + 15 * v);
                    // Price is the base price times 80% to 145%: base 15 with brand 0 and variant
                    // 0 gives 1200 cents, and brand 5 with variant 1 gives 2175. Cost is then 55%
                    // to 79% of price, truncated to whole cents, so price 1200 with draw 0 gives
                    // 660.
                    p.cost = p.price * (55 + m_random.next(25)) / 100;
                    const bool discontinued = m_random.next(12) == 0;
                    // The spec cycles through the eight specs by brand, variant and running
                    // number, with no random draw.
                    w.insert({p.no, p.name, s(specs[(b * 2 + v + n) % 8]), p.unit, money(p.price), money(p.cost),
                              m_random.next(500), 10 * (1 + m_random.next(5)),
                              QStringLiteral("S%1").arg(1 + m_random.next(supplierCount), 4, 10, QLatin1Char('0')),
                              discontinued, QStringLiteral("admin"), stampAt(m_random.next(30), m_random.next(480))});
                    // Discontinued products still get a product row but never appear on generated
                    // orders.
                    if (!discontinued)
                        m_products.append(p);
                }
            }
        }
    }

    void salesOrders()
    {
        RowWriter master(m_connection, table("sales_order"),
                         {QStringLiteral("order_no"), QStringLiteral("order_date"), QStringLiteral("cust_no"),
                          QStringLiteral("cust_name"), QStringLiteral("salesman"), QStringLiteral("total_amount"), QStringLiteral("remark"),
                          QStringLiteral("Auditing"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        RowWriter lines(m_connection, table("sales_order_line"),
                        {QStringLiteral("order_no"), QStringLiteral("prod_no"), QStringLiteral("prod_name"),
                         QStringLiteral("unit"), QStringLiteral("qty"), QStringLiteral("price"),
                         QStringLiteral("amount"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        RowWriter payments(m_connection, table("sales_payment"),
                           {QStringLiteral("order_no"), QStringLiteral("pay_date"), QStringLiteral("pay_method"),
                            QStringLiteral("amount"), QStringLiteral("note"), QStringLiteral("sysuser"),
                            QStringLiteral("sysdate")});
        // Computed once, so each order's approved flag is a list lookup.
        const QStringList approved = DemoBusiness::approvedSalesOrders();
        for (int i = 0; i < salesOrderCount; ++i) {
            const QDate date = documentDate(i, salesOrderCount);
            // Offset in days from the base, so the order's stamp falls on the order's own date.
            const int day = int(m_base.date().daysTo(date));
            const QString no = orderNo("SO", i, salesOrderCount);
            // One user per order, shared by its lines, its payments and its header.
            const QString user = m_random.next(2) ? QStringLiteral("clerk") : QStringLiteral("admin");
            const QVariant stamp = stampAt(day, m_random.next(480));
            qint64 total = 0;
            // One to five lines per order.
            const int lineCount = 1 + m_random.next(5);
            // Written after their order, which they refer to by a foreign key.
            QList<QVariantList> orderLines;
            for (int l = 0; l < lineCount; ++l) {
                // Draws only from products still on sale.
                const Product &p = m_products.at(m_random.next(int(m_products.size())));
                const int qty = 1 + m_random.next(30);
                const qint64 amount = p.price * qty;
                total += amount;
                orderLines.append({no, p.no, p.name, p.unit, qty, money(p.price), money(amount), user, stamp});
            }
            // Most orders are paid in one or two instalments; a few are still open.
            const int paymentCount = m_random.next(4) == 0 ? 0 : 1 + m_random.next(2);
            qint64 left = total;
            for (int k = 0; k < paymentCount; ++k) {
                // Each payment but the last takes half of what is left, and the last takes the
                // remainder, so the payments always sum exactly to the total. A total of 1001 paid
                // in two parts gives 500, then 501.
                const qint64 amount = k + 1 == paymentCount ? left : left / 2;
                left -= amount;
                // Payments fall 7 and 22 days after the order date; the last payment's note
                // differs from the earlier one's.
                payments.insert({no, m_stamp.date(date.addDays(7 + 15 * k)), s(m_random.pick(payMethods)[0]),
                                 money(amount), k + 1 == paymentCount ? QStringLiteral("尾款") : QStringLiteral("訂金"),
                                 user, stamp});
            }
            // The customer drawn where it always was, so the demo's other values stay the same.
            const int customer = 1 + m_random.next(customerCount);
            // cust_name is copied from the customer with the same number, so the order and the
            // customer row agree.
            master.insert({no, m_stamp.date(date), QStringLiteral("C%1").arg(customer, 4, 10, QLatin1Char('0')),
                           m_customerNames.value(customer - 1), personName(m_random), money(total), s(m_random.pick(remarks)), approved.contains(no), user,
                           stamp});
            // std::as_const keeps the range-for from detaching the list.
            for (const QVariantList &line : std::as_const(orderLines))
                lines.insert(line);
        }
    }

    void purchaseOrders()
    {
        RowWriter master(m_connection, table("purchase_order"),
                         {QStringLiteral("po_no"), QStringLiteral("po_date"), QStringLiteral("supp_no"),
                          QStringLiteral("buyer"), QStringLiteral("total_amount"), QStringLiteral("remark"),
                          QStringLiteral("Auditing"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        RowWriter lines(m_connection, table("purchase_order_line"),
                        {QStringLiteral("po_no"), QStringLiteral("prod_no"), QStringLiteral("prod_name"),
                         QStringLiteral("unit"), QStringLiteral("qty"), QStringLiteral("cost"),
                         QStringLiteral("amount"), QStringLiteral("sysuser"), QStringLiteral("sysdate")});
        const QStringList approved = DemoBusiness::approvedPurchaseOrders();
        for (int i = 0; i < purchaseOrderCount; ++i) {
            const QDate date = documentDate(i, purchaseOrderCount);
            const int day = int(m_base.date().daysTo(date));
            const QString no = orderNo("PO", i, purchaseOrderCount);
            const QVariant stamp = stampAt(day, m_random.next(480));
            qint64 total = 0;
            // One to four lines per purchase order.
            const int lineCount = 1 + m_random.next(4);
            for (int l = 0; l < lineCount; ++l) {
                const Product &p = m_products.at(m_random.next(int(m_products.size())));
                // Quantities are multiples of 10 from 10 to 200, and lines are valued at the
                // product's cost rather than its price.
                const int qty = 10 * (1 + m_random.next(20));
                const qint64 amount = p.cost * qty;
                total += amount;
                lines.insert({no, p.no, p.name, p.unit, qty, money(p.cost), money(amount), QStringLiteral("admin"), stamp});
            }
            // The supplier and buyer are drawn after the lines; every purchase order names admin
            // as creator.
            master.insert({no, m_stamp.date(date),
                           QStringLiteral("S%1").arg(1 + m_random.next(supplierCount), 4, 10, QLatin1Char('0')),
                           personName(m_random), money(total), s(m_random.pick(remarks)), approved.contains(no),
                           QStringLiteral("admin"), stamp});
        }
    }

    QString phone(const City &city)
    {
        // local runs from 2000000 to 8999999 and is split into a three-digit and a four-digit
        // part: area code 02 with local 2345678 gives "(02)234-5678".
        const int local = 2000000 + m_random.next(7000000);
        return QStringLiteral("(%1)%2-%3").arg(s(city.areaCode)).arg(local / 10000).arg(local % 10000, 4, 10, QLatin1Char('0'));
    }

    QString address(const City &city)
    {
        // Section 0 leaves the section out; sections 1 to 3 pick one of the three numeral
        // characters.
        const int section = m_random.next(4);
        return s(city.name) + s(m_random.pick(roads))
               + (section ? QStringLiteral("%1段").arg(QString(QChar(u"一二三"[section - 1]))) : QString())
               + QStringLiteral("%1號").arg(1 + m_random.next(300));
    }

    Connection &m_connection;
    Stamp m_stamp;
    DemoRandom m_random;
    QDateTime m_base;
    // Products still on sale, in product-number order; both order generators draw their lines from
    // it.
    QList<Product> m_products;
    QStringList m_customerNames; ///< by customer number - 1
};

} // namespace

QStringList DemoBusiness::tableNames()
{
    return {QStringLiteral("customer"),       QStringLiteral("supplier"),         QStringLiteral("product"),
            QStringLiteral("pay_method"),     QStringLiteral("sales_order"),      QStringLiteral("sales_order_line"),
            QStringLiteral("sales_payment"),  QStringLiteral("purchase_order"),   QStringLiteral("purchase_order_line")};
}

QStringList DemoBusiness::procedureNames()
{
    return {QStringLiteral("stock_query"), QStringLiteral("sales_by_customer")};
}

QString DemoBusiness::script(Connection &connection)
{
    // Looks up the script named demo for the connection's backend.
    return SqlScript::forBackend(QStringLiteral("demo"), connection.backend());
}

void DemoBusiness::fill(Connection &connection)
{
    // Each call builds a fresh generator, so each fill starts from the same seed and writes the
    // same rows.
    Generator(connection).run();
}

QStringList DemoBusiness::approvedSalesOrders()
{
    // Recomputed with orderNo and the same count, so the list matches the numbers salesOrders
    // writes; with approvedSales at 4, it is the first four orders.
    QStringList list;
    for (int i = 0; i < approvedSales; ++i)
        list << orderNo("SO", i, salesOrderCount);
    return list;
}

QStringList DemoBusiness::approvedPurchaseOrders()
{
    QStringList list;
    for (int i = 0; i < approvedPurchases; ++i)
        list << orderNo("PO", i, purchaseOrderCount);
    return list;
}
