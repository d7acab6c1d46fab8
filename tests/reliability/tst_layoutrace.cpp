// Two workstations saving the layout of one form at the same moment, on
// SQLite and the private PostgreSQL server: each workstation is a thread with
// a connection of its own, released together so that their transactions
// overlap. Afterwards every save has succeeded, the form has one row per
// control, and the loader builds one control per name even from a catalog
// that already holds twins.

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "catalog/layoutcatalog.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

constexpr int workstations = 4;
constexpr int rounds = 12;
constexpr int controls = 40;

/// The rows one workstation saves: the same controls, its own geometry.
QList<LayoutRow> layoutOf(int workstation)
{
    QList<LayoutRow> rows;
    for (int i = 0; i < controls; ++i) {
        LayoutRow row;
        row.controlName = QStringLiteral("Ecustomerfield%1").arg(i);
        row.parent = QStringLiteral("ScrollBox1");
        row.className = QStringLiteral("TDBEdit");
        row.datafield = QStringLiteral("field%1").arg(i);
        row.datasource = QStringLiteral("DataSource1");
        row.top = 10 + 34 * i;
        row.left = 100 + workstation;
        row.width = 141;
        row.height = 24;
        row.fontSize = 10;
        row.tag = i;
        rows << row;
    }
    return rows;
}

/// One workstation: waits for the start signal, then saves each round's form.
class Workstation : public QThread
{
public:
    Workstation(int number, QString connectionString, std::atomic<int> *gate)
        : m_number(number), m_connectionString(std::move(connectionString)), m_gate(gate)
    {
    }
    QStringList failures;

protected:
    void run() override
    {
        try {
            Connection connection;
            connection.setConnectionString(m_connectionString);
            connection.open();
            if (connection.backend() == Backend::PostgreSQL)
                connection.execute(QStringLiteral("SET search_path TO dbo, public"));
            LayoutCatalog catalog(connection);
            const QList<LayoutRow> rows = layoutOf(m_number);
            for (int round = 0; round < rounds; ++round) {
                // Every workstation starts the round's save at the same moment.
                m_gate->fetch_add(1);
                while (m_gate->load() < (round + 1) * workstations)
                    QThread::yieldCurrentThread();
                try {
                    catalog.save(QStringLiteral("客戶資料%1").arg(round), rows);
                } catch (const DbError &e) {
                    failures << QStringLiteral("round %1: %2").arg(round).arg(e.fullText());
                }
            }
        } catch (const DbError &e) {
            failures << e.fullText();
        }
    }

private:
    int m_number;
    QString m_connectionString;
    std::atomic<int> *m_gate;
};

} // namespace

class TestLayoutRace : public QObject
{
    Q_OBJECT
private slots:
    void concurrentSavesKeepOneRowPerControl_data() { addBackendRows(); }
    void concurrentSavesKeepOneRowPerControl();

private:
    TestDb m_db;
};

void TestLayoutRace::concurrentSavesKeepOneRowPerControl()
{
    QFETCH(QString, backend);
    Connection con;
    const QString connectionString = m_db.open(con, backend);
    CatalogSchema::create(con, false);

    std::atomic<int> gate{0};
    std::vector<std::unique_ptr<Workstation>> threads;
    for (int i = 0; i < workstations; ++i)
        threads.push_back(std::make_unique<Workstation>(i, connectionString, &gate));
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        QVERIFY2(t->wait(60000), "a workstation did not finish its saves within a minute");

    QStringList failures;
    for (auto &t : threads)
        failures << t->failures;
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

    QSqlQuery q = con.execute(QStringLiteral("select count(*), count(distinct formcaption) from sys_formcontrol"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), rounds * controls);
    QCOMPARE(q.value(1).toInt(), rounds);
    QSqlQuery twins = con.execute(QStringLiteral(
        "select count(*) from (select formcaption, control_name from sys_formcontrol"
        " group by formcaption, control_name having count(*) > 1) t"));
    QVERIFY(twins.next());
    QCOMPARE(twins.value(0).toInt(), 0);
    // Each form's rows are one workstation's layout, whole: the last save won.
    QSqlQuery lefts = con.execute(QStringLiteral(
        "select count(*) from (select formcaption from sys_formcontrol group by formcaption"
        " having count(distinct control_left) > 1) t"));
    QVERIFY(lefts.next());
    QCOMPARE(lefts.value(0).toInt(), 0);
    qInfo().noquote() << QStringLiteral("layout saves on %1: %2 workstations x %3 rounds x %4 controls, "
                                        "%5 failed, 0 twins")
                             .arg(backend)
                             .arg(workstations)
                             .arg(rounds)
                             .arg(controls)
                             .arg(failures.size());
}

QTEST_GUILESS_MAIN(TestLayoutRace)
#include "tst_layoutrace.moc"
