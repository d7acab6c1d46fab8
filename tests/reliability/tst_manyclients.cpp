// Eight workstations at once on the private PostgreSQL server, each a separate
// process running the real forms offscreen (tavren_client_driver): adding,
// editing and deleting customers in the single-table form and documents with
// their lines in the document form. Then two scripted workstations edit the
// same fields at the same time. Afterwards the database must hold exactly what
// the clients were told was stored: every acknowledged change with the value
// of the last acknowledged write, nothing that was not acknowledged, no line
// without its document, and every conflict shown to the user with the typing
// still on screen.

#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "journal.h"
#include "testdb.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Eight driver processes run together in the random phase, but the journal list read afterwards
// names clients 1 to 8 literally, so that list must change along with this number.
constexpr int clients = 8;
// Passed to each random driver as --operations.
constexpr int operationsPerClient = 150;
// The test waits at most this many seconds in all for the random drivers, while each driver is
// given waitSeconds - 10 = 140 as its --deadline.
constexpr int waitSeconds = 150;

// Runs after CatalogSchema::create because its last statement inserts into the catalog table
// sys_detailform, which registers orderline as the detail of the orders menu joined on ordno.
const char *const business = R"(
CREATE TABLE customer (custno varchar(12) PRIMARY KEY, name varchar(30), credit numeric(10,2), vip boolean, sysuser varchar(20), sysdate timestamp);
CREATE TABLE orders (ordno varchar(12) PRIMARY KEY, title varchar(30), "Auditing" boolean DEFAULT false, sysuser varchar(20), sysdate timestamp);
CREATE TABLE orderline (line_id serial PRIMARY KEY, ordno varchar(12) NOT NULL, item varchar(30), qty integer);
INSERT INTO sys_detailform (menu_name, tabsheetcaption, detaildataset, contact_filed, fetchdaset) VALUES ('orders', '明細', 'select * from orderline', 'ordno', 'select item from orderline');
)";

/// The last acknowledged value of one field, by the moment its save began.
struct Latest
{
    // A value of -1 means no expected value is known, and compare then skips the check for that
    // field. Seeded values are offered at time 0, so any journal entry with a later start replaces
    // them.
    qint64 at = -1;
    QString value;
    // Keeps the value whose save began latest, and only a strictly later time replaces it. For
    // example, offer(5, "a") then offer(3, "b") leaves "a". When two entries start at the same
    // moment, the one offered first stays.
    void offer(qint64 when, const QString &v)
    {
        if (when > at) {
            at = when;
            value = v;
        }
    }
};

// What one row must look like once every acknowledged journal entry has been replayed: absent if
// deleted, otherwise each field equal to its Latest value.
struct ExpectedRow
{
    // Once set, nothing in check clears it, so a key added again after an acknowledged delete is
    // still expected to be absent.
    bool deleted = false;
    QString parent; ///< a line's document
    // Field name mapped to its latest value. operator[] creates an entry with at = -1 on first
    // use.
    QMap<QString, Latest> fields;
};

bool sameNumber(const QVariant &stored, const QString &expected)
{
    return !stored.isNull() && qAbs(stored.toDouble() - expected.toDouble()) < 0.005;
}

} // namespace

// Runs eight form-driving processes against one PostgreSQL database, then two scripted ones that
// collide on purpose. It replays their journals into expected rows and compares them with the
// tables.
class TestManyClients : public QObject
{
    Q_OBJECT
private slots:
    // Skips every test function of the class when no PostgreSQL server is configured.
    void initTestCase();
    // Runs after each test function, including one that failed midway, so drivers still running
    // are stopped there.
    void cleanup();
    void manyClientsThroughTheForms();

private:
    // Opens the database and builds the catalog, the business tables and the seed rows that check
    // later expects.
    void createDatabase();
    // Starts one driver in the background. The QProcess stays owned by m_drivers, and the raw
    // pointer returned is valid until cleanup clears that list.
    QProcess *startDriver(int client, const QStringList &extra);
    /// Sends one command to a scripted driver and waits for its answer.
    void send(QProcess *driver, const QString &command);
    /// Compares the database with the journals; returns the mismatches.
    QStringList check(const QList<JournalEntry> &entries);

    // Provides the connection string, passed by startDriver to every driver, and the script
    // runner.
    TestDb m_db;
    Connection m_con;
    QString m_connectionString;
    // Holds one journal file per driver, named journal<client>.txt, which both startDriver and the
    // reading loop use.
    QTemporaryDir m_dir;
    // Owns every driver started by this test, so cleanup can kill any that are still running.
    std::vector<std::unique_ptr<QProcess>> m_drivers;
    QMap<QString, QString> m_seedLineOrder; ///< seeded line id -> document
    // Seeded line id mapped to its qty as text; these are the starting expected quantities of the
    // seeded lines.
    QMap<QString, QString> m_seedLineQty;
};

void TestManyClients::initTestCase()
{
    if (!TestDb::hasPostgres())
        QSKIP("needs the private PostgreSQL server (TAVREN_TEST_PG, set by ./test.sh)");
}

void TestManyClients::cleanup()
{
    // Only the drivers this test started, each by its own handle.
    for (auto &p : m_drivers) {
        // Only processes still running are killed. The wait of up to five seconds lets each one
        // end before clear() destroys its QProcess.
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Destroys the QProcess objects; the raw pointers handed out earlier are invalid after this.
    m_drivers.clear();
}

void TestManyClients::createDatabase()
{
    // The returned connection string is the one every driver receives through --connection.
    m_connectionString = m_db.open(m_con, QStringLiteral("postgres"));
    CatalogSchema::create(m_con, false);
    // Lets the unqualified names below resolve in dbo first, then in public.
    m_con.execute(QStringLiteral("SET search_path TO dbo, public"));
    // A user in group 1; the next loop gives group 1 add, edit, delete, browse and print on both
    // menus, with auditing off.
    m_con.execute(QStringLiteral("insert into i_user (loginname,password,username,group_id) values (?,?,?,?)"),
                  {QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"), 1});
    for (const QString &menu : {QStringLiteral("customer"), QStringLiteral("orders")})
        m_con.execute(QStringLiteral("insert into sys_grouppo (group_id,menu_name,newaddop,editop,delop,browerop,"
                                     "printop,auditing) values (?,?,?,?,?,?,?,?)"),
                      {1, menu, true, true, true, true, true, false});
    // The Unicode script text is converted from UTF-8 before it is run.
    TestDb::runScript(m_con, QString::fromUtf8(business));
    // Seeds C1..C6 with credit 100..600, and even numbers are vip. check seeds its expectations
    // with the same names and credits, so the two must change together.
    for (int i = 1; i <= 6; ++i)
        m_con.execute(QStringLiteral("insert into customer (custno,name,credit,vip) values (?,?,?,?)"),
                      {QStringLiteral("C%1").arg(i), QStringLiteral("客戶%1").arg(i), i * 100, i % 2 == 0});
    // Seeds documents S1..S4 with two lines each, qty 10 and 20, which makes eight seeded lines.
    for (int i = 1; i <= 4; ++i) {
        const QString ordno = QStringLiteral("S%1").arg(i);
        m_con.execute(QStringLiteral("insert into orders (ordno,title,\"Auditing\") values (?,?,false)"),
                      {ordno, QStringLiteral("單據%1").arg(i)});
        for (int k = 1; k <= 2; ++k)
            m_con.execute(QStringLiteral("insert into orderline (ordno,item,qty) values (?,?,?)"),
                          {ordno, QStringLiteral("件%1").arg(k), 10 * k});
    }
    // line_id is serial, so the ids the server assigned are read back to learn each seeded line's
    // document and qty.
    QSqlQuery q = m_con.execute(QStringLiteral("select line_id, ordno, qty from orderline"));
    while (q.next()) {
        m_seedLineOrder[q.value(0).toString()] = q.value(1).toString();
        m_seedLineQty[q.value(0).toString()] = q.value(2).toString();
    }
}

// Every driver gets the same connection, its own client number and journal file, and the shortened
// deadline. The extra arguments choose random or scripted mode.
QProcess *TestManyClients::startDriver(int client, const QStringList &extra)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the real forms run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    // Keeping stdout separate means send reads only the driver's answers, and stderr is left for
    // the error text shown when a driver ends.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args{QStringLiteral("--connection"), m_connectionString, QStringLiteral("--client"), QString::number(client),
                     QStringLiteral("--journal"), m_dir.filePath(QStringLiteral("journal%1.txt").arg(client)),
                     QStringLiteral("--deadline"), QString::number(waitSeconds - 10)};
    // The driver's path comes from the TAVREN_CLIENT_DRIVER macro. Start is not awaited: a driver
    // that fails shows up later as NotRunning in send or as a failed waitForFinished.
    process->start(QStringLiteral(TAVREN_CLIENT_DRIVER), args + extra);
    QProcess *p = process.get();
    m_drivers.push_back(std::move(process));
    return p;
}

// An empty command writes nothing and only waits for the first line, which is how the initial
// "ready" is consumed. Any answer other than ok or ready fails, with the command and the answer in
// the message.
void TestManyClients::send(QProcess *driver, const QString &command)
{
    if (!command.isEmpty())
        driver->write(command.toUtf8() + '\n');
    QElapsedTimer clock;
    clock.start();
    // Each command has a 30-second budget, polled in waits of 200 ms.
    while (clock.elapsed() < 30000) {
        if (driver->canReadLine()) {
            const QByteArray answer = driver->readLine().trimmed();
            // QVERIFY2 and QFAIL in this helper return only from send; the calling test function
            // carries on to its next statement.
            QVERIFY2(answer == "ok" || answer == "ready", qPrintable(command + QStringLiteral(": ") + QString::fromUtf8(answer)));
            return;
        }
        // The driver has exited, so the message reports the command it died on and whatever it
        // wrote to stderr.
        if (driver->state() == QProcess::NotRunning)
            QFAIL(qPrintable(QStringLiteral("driver ended at: ") + command + QString::fromUtf8(driver->readAllStandardError())));
        driver->waitForReadyRead(200);
    }
    QFAIL(qPrintable(QStringLiteral("no answer to: ") + command));
}

// Replays all journals into expected rows, checks edit pairs for lost updates, then compares each
// table and looks for orphan lines. It returns one message per mismatch.
QStringList TestManyClients::check(const QList<JournalEntry> &all)
{
    QList<JournalEntry> entries = all;
    // Sorts by the moment each save began. The stable sort keeps journal read order for equal
    // times, and that order decides ties in Latest::offer.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalEntry &a, const JournalEntry &b) { return a.startedUs < b.startedUs; });
    QStringList mismatches;
    QMap<QString, ExpectedRow> customers, orders, lines;
    QSqlQuery seed = m_con.execute(QStringLiteral("select custno, name, credit from customer where custno like 'C%'"));
    Q_UNUSED(seed);
    // The time-0 expectations mirror createDatabase: names and credits of C1..C6, titles of
    // S1..S4, and each seeded line's document and qty.
    for (int i = 1; i <= 6; ++i) {
        ExpectedRow &row = customers[QStringLiteral("C%1").arg(i)];
        row.fields[QStringLiteral("name")].offer(0, QStringLiteral("客戶%1").arg(i));
        row.fields[QStringLiteral("credit")].offer(0, QString::number(i * 100));
    }
    for (int i = 1; i <= 4; ++i)
        orders[QStringLiteral("S%1").arg(i)].fields[QStringLiteral("title")].offer(0, QStringLiteral("單據%1").arg(i));
    for (auto it = m_seedLineOrder.begin(); it != m_seedLineOrder.end(); ++it) {
        lines[it.key()].parent = it.value();
        lines[it.key()].fields[QStringLiteral("qty")].offer(0, m_seedLineQty[it.key()]);
    }

    for (const JournalEntry &e : std::as_const(entries)) {
        // A failed operation is a mismatch in itself and changes nothing that is expected.
        if (e.outcome == JournalEntry::Outcome::Failure) {
            mismatches << QStringLiteral("client %1 failed at %2 %3: %4").arg(e.client).arg(e.operation, e.key, e.values.join(QLatin1Char(' ')));
            continue;
        }
        // A conflict stored nothing, so it only has to show the typing still on screen.
        if (e.outcome == JournalEntry::Outcome::Conflict) {
            if (!e.typingKept)
                mismatches << QStringLiteral("client %1: typing lost after the conflict on %2 %3").arg(e.client).arg(e.operation, e.key);
            continue;
        }
        // values[0] is the name and values[1] the credit. QList::value returns an empty string
        // when an index is missing.
        if (e.operation == QLatin1String("customer-add")) {
            ExpectedRow &row = customers[e.key];
            row.fields[QStringLiteral("name")].offer(e.startedUs, e.values.value(0));
            row.fields[QStringLiteral("credit")].offer(e.startedUs, e.values.value(1));
        } else if (e.operation == QLatin1String("customer-edit")) {
            if (!customers.contains(e.key))
                mismatches << QStringLiteral("edit of unknown customer %1 acknowledged").arg(e.key);
            // subkey names the edited field. The edit is recorded even for an unknown customer,
            // which creates an expected row that compare will then look for.
            customers[e.key].fields[e.subkey].offer(e.startedUs, e.values.value(0));
        } else if (e.operation == QLatin1String("customer-delete")) {
            // Creates the expected row if the key was never seen, so the delete alone means the
            // row must be absent.
            customers[e.key].deleted = true;
        } else if (e.operation == QLatin1String("order-new")) {
            orders[e.key].fields[QStringLiteral("title")].offer(e.startedUs, e.values.value(0));
        } else if (e.operation == QLatin1String("order-delete")) {
            orders[e.key].deleted = true;
        } else if (e.operation == QLatin1String("line-add")) {
            // For lines, key is the document and subkey the line id. values[1] is the quantity on
            // add, while line-qty carries it in values[0].
            lines[e.subkey].parent = e.key;
            lines[e.subkey].fields[QStringLiteral("qty")].offer(e.startedUs, e.values.value(1));
        } else if (e.operation == QLatin1String("line-qty")) {
            if (!lines.contains(e.subkey))
                mismatches << QStringLiteral("change of unknown line %1 acknowledged").arg(e.subkey);
            lines[e.subkey].fields[QStringLiteral("qty")].offer(e.startedUs, e.values.value(0));
        } else if (e.operation == QLatin1String("line-delete")) {
            lines[e.subkey].deleted = true;
        }
    }

    // No lost update: an acknowledged edit must not have overwritten another
    // acknowledged edit of the same field that was saved entirely between
    // its read and its own save (it would have been refused as a conflict).
    QMap<QString, QList<JournalEntry>> edits;
    for (const JournalEntry &e : std::as_const(entries)) {
        // Only acknowledged edits that record a read time are grouped, one group per field:
        // operation, key and subkey.
        if (e.outcome == JournalEntry::Outcome::Ack && e.readUs > 0
            && (e.operation == QLatin1String("customer-edit") || e.operation == QLatin1String("line-qty")))
            edits[e.operation + QLatin1Char(' ') + e.key + QLatin1Char(' ') + e.subkey] << e;
    }
    int lostUpdates = 0;
    for (auto it = edits.begin(); it != edits.end(); ++it) {
        for (const JournalEntry &later : it.value()) {
            for (const JournalEntry &earlier : it.value()) {
                // Counts a lost update when "earlier" began saving after "later" read and finished
                // before "later" began saving. Example: later reads at 100, earlier saves from 120
                // to 150, later saves at 200, so it counts. Only the first ten get their own
                // message.
                if (earlier.startedUs > later.readUs && earlier.endedUs > 0 && earlier.endedUs < later.startedUs
                    && ++lostUpdates <= 10)
                    mismatches << QStringLiteral("lost update on %1: client %2 overwrote client %3's %4 with %5 unasked")
                                      .arg(it.key()).arg(later.client).arg(earlier.client)
                                      .arg(earlier.values.value(0), later.values.value(0));
            }
        }
    }
    // Beyond ten, one summary line gives the total.
    if (lostUpdates > 10)
        mismatches << QStringLiteral("%1 lost updates in all").arg(lostUpdates);

    // Each table row by row: present exactly when acknowledged and not deleted, with the last values.
    auto compare = [&](const QString &what, const QString &sql, QMap<QString, ExpectedRow> &expected,
                       const QStringList &fields, const QStringList &numeric, bool withParent) {
        QSqlQuery q = m_con.execute(sql);
        QSet<QString> seen;
        while (q.next()) {
            const QString key = q.value(0).toString();
            seen.insert(key);
            auto it = expected.find(key);
            // A stored row that no acknowledged entry explains, or that was deleted, is a mismatch
            // and its values are not checked.
            if (it == expected.end() || it->deleted) {
                mismatches << QStringLiteral("%1 %2 is stored but was %3").arg(what, key, it == expected.end() ? QStringLiteral("never acknowledged") : QStringLiteral("deleted"));
                continue;
            }
            int column = 1;
            if (withParent) {
                if (q.value(column).toString() != it->parent)
                    mismatches << QStringLiteral("%1 %2 belongs to %3, expected %4").arg(what, key, q.value(column).toString(), it->parent);
                ++column;
            }
            for (const QString &f : fields) {
                // QMap::value gives a default Latest (at -1) for a field never offered, so that
                // field is not checked.
                const Latest &latest = it->fields.value(f);
                const QVariant stored = q.value(column++);
                const bool same = numeric.contains(f) ? sameNumber(stored, latest.value) : stored.toString() == latest.value;
                if (latest.at >= 0 && !same)
                    mismatches << QStringLiteral("%1 %2.%3 is %4, last acknowledged %5").arg(what, key, f, stored.toString(), latest.value);
            }
        }
        // Every expected row that is not deleted must have come back from the query.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (!it->deleted && !seen.contains(it.key()))
                mismatches << QStringLiteral("%1 %2 was acknowledged but is missing").arg(what, it.key());
        }
    };
    // credit is compared as a number and name as text; vip and the sys columns are not checked.
    compare(QStringLiteral("customer"), QStringLiteral("select custno, name, credit from customer"), customers,
            {QStringLiteral("name"), QStringLiteral("credit")}, {QStringLiteral("credit")}, false);
    compare(QStringLiteral("order"), QStringLiteral("select ordno, title from orders"), orders, {QStringLiteral("title")}, {}, false);
    // Line keys are line_id as text, the same form used by the journal subkeys and by
    // m_seedLineOrder.
    compare(QStringLiteral("line"), QStringLiteral("select line_id, ordno, qty from orderline"), lines, {QStringLiteral("qty")},
            {QStringLiteral("qty")}, true);
    // Any line whose ordno has no document counts, including lines left behind by an acknowledged
    // document delete.
    QSqlQuery orphans = m_con.execute(QStringLiteral("select count(*) from orderline l where not exists"
                                                     " (select 1 from orders o where o.ordno = l.ordno)"));
    if (orphans.next() && orphans.value(0).toInt() != 0)
        mismatches << QStringLiteral("%1 lines without their document").arg(orphans.value(0).toInt());
    return mismatches;
}

void TestManyClients::manyClientsThroughTheForms()
{
    // The journals are written into this folder, so it must exist before any driver starts.
    QVERIFY(m_dir.isValid());
    createDatabase();
    QElapsedTimer clock;
    clock.start();

    // Eight workstations at once, each its own seed.
    QList<QProcess *> running;
    // Seeds 1001..1008 give each client a different and repeatable sequence of operations.
    for (int c = 1; c <= clients; ++c)
        running << startDriver(c, {QStringLiteral("--seed"), QString::number(1000 + c), QStringLiteral("--operations"),
                                   QString::number(operationsPerClient)});
    QStringList crashes;
    for (int c = 0; c < running.size(); ++c) {
        QProcess *p = running[c];
        // Each wait gets what is left of the 150-second budget, but never less than one second, so
        // the total wait is about 150 s plus one second for each late driver.
        const qint64 left = qMax<qint64>(1000, waitSeconds * 1000 - clock.elapsed());
        // A timeout and an abnormal or non-zero exit are reported differently; both stop the test
        // at the QVERIFY2 below.
        if (!p->waitForFinished(int(left)))
            crashes << QStringLiteral("client %1 did not finish in time").arg(c + 1);
        else if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            crashes << QStringLiteral("client %1 ended with %2: %3").arg(c + 1).arg(p->exitCode()).arg(QString::fromUtf8(p->readAllStandardError()));
    }
    QVERIFY2(crashes.isEmpty(), qPrintable(crashes.join(QLatin1Char('\n'))));
    // Used only for the summary line.
    const qint64 randomMs = clock.elapsed();

    // Deliberate collisions: two workstations type into the same field; the
    // first saves, the second must be told another user changed it.
    QProcess *first = startDriver(101, {QStringLiteral("--script")});
    QProcess *second = startDriver(102, {QStringLiteral("--script")});
    // Waits for each scripted driver's ready before sending it any command.
    send(first, QString());
    send(second, QString());
    // QMap::key returns the first id in key order that maps to S1, which is one of that document's
    // seeded lines.
    const QString lineS1 = m_seedLineOrder.key(QStringLiteral("S1"));
    const QString lineS2 = m_seedLineOrder.key(QStringLiteral("S2"));
    // Each pair edits the same field with different values, two customer fields and two line
    // quantities.
    const QList<QPair<QString, QString>> duels{
        {QStringLiteral("edit-customer C1 name duelA1"), QStringLiteral("edit-customer C1 name duelB1")},
        {QStringLiteral("edit-customer C2 credit 1111"), QStringLiteral("edit-customer C2 credit 2222")},
        {QStringLiteral("modify-line S1 %1 111").arg(lineS1), QStringLiteral("modify-line S1 %1 222").arg(lineS1)},
        {QStringLiteral("modify-line S2 %1 333").arg(lineS2), QStringLiteral("modify-line S2 %1 444").arg(lineS2)}};
    // Both drivers type before either saves, so the second read the field before the first's save.
    // That is what must make the second save a conflict.
    for (const auto &duel : duels) {
        const bool customer = duel.first.startsWith(QLatin1String("edit-customer"));
        send(first, duel.first);
        send(second, duel.second);
        send(first, customer ? QStringLiteral("save-customer") : QStringLiteral("save-order"));
        send(second, customer ? QStringLiteral("save-customer") : QStringLiteral("save-order"));
    }
    // Asks both scripted drivers to exit, then gives each up to 20 s to finish writing its
    // journal.
    first->write("quit\n");
    second->write("quit\n");
    QVERIFY(first->waitForFinished(20000));
    QVERIFY(second->waitForFinished(20000));

    QList<JournalEntry> entries;
    QStringList badLines;
    // The eight random journals plus the two scripted ones.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 101, 102})
        entries << readJournal(m_dir.filePath(QStringLiteral("journal%1.txt").arg(c)), c, &badLines);
    // readJournal collects the lines it cannot parse into badLines.
    QVERIFY2(badLines.isEmpty(), qPrintable(badLines.join(QLatin1Char('\n'))));

    // The duels: the first acknowledged, the second told of the conflict, its typing kept.
    QStringList duelFaults;
    int duelAcks = 0, duelConflicts = 0;
    // Every acknowledgement from 101 counts, and so does every conflict from 102 that kept the
    // typing. The QCOMPAREs below need exactly one of each per duel, and any acknowledgement from
    // 102 is a fault.
    for (const JournalEntry &e : std::as_const(entries)) {
        if (e.client == 101 && e.outcome == JournalEntry::Outcome::Ack)
            ++duelAcks;
        if (e.client == 102 && e.outcome == JournalEntry::Outcome::Conflict && e.typingKept)
            ++duelConflicts;
        if (e.client == 102 && e.outcome == JournalEntry::Outcome::Ack)
            duelFaults << QStringLiteral("the second workstation's %1 %2 was stored over the first's").arg(e.operation, e.key);
    }
    const QStringList mismatches = check(entries);
    int acks = 0, conflicts = 0, failures = 0;
    // Keys are "ack <operation>" or "conflict <operation>"; failures are left out. It feeds both
    // the breakdown and the coverage check below.
    QMap<QString, int> byOperation;
    for (const JournalEntry &e : std::as_const(entries)) {
        // Each comparison adds 1 or 0.
        acks += e.outcome == JournalEntry::Outcome::Ack;
        conflicts += e.outcome == JournalEntry::Outcome::Conflict;
        failures += e.outcome == JournalEntry::Outcome::Failure;
        if (e.outcome != JournalEntry::Outcome::Failure)
            ++byOperation[(e.outcome == JournalEntry::Outcome::Ack ? QStringLiteral("ack ") : QStringLiteral("conflict "))
                          + e.operation];
    }
    QStringList breakdown;
    for (auto it = byOperation.begin(); it != byOperation.end(); ++it)
        breakdown << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    qInfo().noquote() << breakdown.join(QStringLiteral(", "));
    qInfo().noquote() << QStringLiteral("many clients: %1 workstations x %2 operations in %3 s, then %4 deliberate "
                                        "collisions; %5 changes acknowledged, %6 conflicts reported (typing kept), "
                                        "%7 failures, %8 mismatches")
                             .arg(clients)
                             .arg(operationsPerClient)
                             .arg(randomMs / 1000.0, 0, 'f', 1)
                             .arg(duels.size())
                             .arg(acks)
                             .arg(conflicts)
                             .arg(failures)
                             .arg(mismatches.size());
    // Every kind of change was made and acknowledged, and both forms met conflicts.
    for (const char *op : {"ack customer-add", "ack customer-edit", "ack customer-delete", "ack order-new", "ack line-add",
                           "ack line-qty", "ack line-delete", "ack order-delete", "conflict customer-edit", "conflict line-qty"})
        QVERIFY2(byOperation.value(QString::fromLatin1(op)) > 0, op);
    QCOMPARE(duelAcks, duels.size());
    QCOMPARE(duelConflicts, duels.size());
    QVERIFY2(duelFaults.isEmpty(), qPrintable(duelFaults.join(QLatin1Char('\n'))));

    // Only the first 30 mismatches are printed, while the count appears in the summary line.
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 30).join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestManyClients)
#include "tst_manyclients.moc"
