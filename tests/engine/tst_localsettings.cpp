// Where info.ini, the grid settings and the report templates live: beside a
// program whose folder can be written, per user beside an installed one.
#include "window/localsettings.h"
#include "framework/pub_base.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test points LocalSettings at a program folder of its own; cleanup passes an empty folder
// afterwards, so an override set by one test does not carry into the next.
class TestLocalSettings : public QObject
{
    Q_OBJECT

private:
    // One temporary tree serves the whole run: both the program folders and the per-user config
    // folder live inside it, so no test touches the real home folder.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Makes the parent folders first, then writes the content. A failed open is recorded by
    // QVERIFY, which returns from this helper only, not from the calling test.
    static void touch(const QString &file, const QByteArray &content = QByteArray())
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before any test asks for a user folder, so the per-user paths resolve inside m_dir,
        // as home/.config/tavren.
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("home/.config")).toUtf8());
    }

    void cleanup() { LocalSettings::overrideProgramFolder(QString()); }

    void writableProgramFolderKeepsEverythingBesideIt()
    {
        const QString program = path(QStringLiteral("unpacked"));
        QVERIFY(QDir().mkpath(program));
        // The second argument says the folder can be written, so info.ini, grids.ini and the
        // single report folder are all expected directly in it.
        LocalSettings::overrideProgramFolder(program, true);
        QCOMPARE(LocalSettings::infoIniPath(), program + QStringLiteral("/info.ini"));
        QCOMPARE(LocalSettings::gridSettingsPath(), program + QStringLiteral("/grids.ini"));
        QCOMPARE(LocalSettings::reportFolders(), QStringList{program + QStringLiteral("/report")});
        // Saving a login must create info.ini beside the program and leave the per-user location
        // empty.
        writelogin(QStringLiteral("王小明"));
        QVERIFY(QFile::exists(program + QStringLiteral("/info.ini")));
        QVERIFY(!QFile::exists(path(QStringLiteral("home/.config/tavren/info.ini"))));
    }

    void installedProgramKeepsSettingsPerUser()
    {
        const QString prefix = path(QStringLiteral("usr"));
        QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
        // The folder is declared read-only, so every path moves under XDG_CONFIG_HOME: info.ini
        // becomes m_dir/home/.config/tavren/info.ini.
        LocalSettings::overrideProgramFolder(prefix + QStringLiteral("/bin"), false);
        const QString own = path(QStringLiteral("home/.config/tavren"));
        QCOMPARE(LocalSettings::userFolder(), own);
        QCOMPARE(LocalSettings::infoIniPath(), own + QStringLiteral("/info.ini"));
        QCOMPARE(LocalSettings::gridSettingsPath(), own + QStringLiteral("/grids.ini"));
        // The folder is made on first use, so the login can be remembered at once.
        writelogin(QStringLiteral("clerk"));
        QCOMPARE(readlogin(), QStringLiteral("clerk"));
        QVERIFY(QFile::exists(own + QStringLiteral("/info.ini")));
        QVERIFY(!QFile::exists(prefix + QStringLiteral("/bin/info.ini")));
    }

    void templatesUserCopyFirst_data()
    {
        QTest::addColumn<QString>("installedUnder"); // relative to the program's folder
        // Each row places the installed templates somewhere else relative to the program folder;
        // both rows declare the program folder read-only.
        QTest::newRow("installed in share") << QStringLiteral("../share/tavren/report");
        QTest::newRow("unpacked beside the program, read-only") << QStringLiteral("report");
    }

    void templatesUserCopyFirst()
    {
        QFETCH(QString, installedUnder);
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("usr/bin"));
        // cleanPath resolves the "..": usr/bin/../share/tavren/report becomes
        // usr/share/tavren/report.
        const QString installed = QDir::cleanPath(program + QLatin1Char('/') + installedUnder);
        touch(installed + QStringLiteral("/客戶資料.Rtm"), "shared");
        touch(installed + QStringLiteral("/訂單.Rtm"), "shared");
        LocalSettings::overrideProgramFolder(program, false);
        const QString own = path(QStringLiteral("home/.config/tavren/report"));
        // Both data rows share the per-user config folder in m_dir, so a user copy left by the
        // first row is removed here. This also lets the test see reportSaveFolder create the
        // folder itself.
        QDir(own).removeRecursively();

        // The user's folder is listed first even before it exists, so it is searched ahead of the
        // installed templates.
        QCOMPARE(LocalSettings::reportFolders(), (QStringList{own, installed}));
        QCOMPARE(LocalSettings::findReport(QStringLiteral("客戶資料.Rtm")), installed + QStringLiteral("/客戶資料.Rtm"));
        // A name found in neither folder gives an empty string.
        QCOMPARE(LocalSettings::findReport(QStringLiteral("none.Rtm")), QString());
        // A template saved by the designer goes to the user's copy, which then wins.
        QCOMPARE(LocalSettings::reportSaveFolder(), own);
        QVERIFY(QFileInfo(own).isDir());
        touch(own + QStringLiteral("/客戶資料.Rtm"), "mine");
        QCOMPARE(LocalSettings::findReport(QStringLiteral("客戶資料.Rtm")), own + QStringLiteral("/客戶資料.Rtm"));
        // Lookup is per file: a template with no user copy still comes from the installed folder.
        QCOMPARE(LocalSettings::findReport(QStringLiteral("訂單.Rtm")), installed + QStringLiteral("/訂單.Rtm"));
    }
};

QTEST_GUILESS_MAIN(TestLocalSettings)
#include "tst_localsettings.moc"
