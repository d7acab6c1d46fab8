/*
 * Implements the tavren-admin command line: parse turns the argument list into Options, and
 * AdminTool::run deals with parse errors, help and a missing command before handing the Options to
 * a Runner. Runner::run checks each command's arguments and flags before anything connects.
 * Database commands then go through databaseCommand, which finds the connection string (given or
 * stored), applies the password rule, prepares a missing SQLite file for creating commands, opens
 * the connection and dispatches. The connection-store commands touch only ConnectionStore. Runner
 * keeps references to the Options and both streams, so these must outlive it.
 */
#include "catalog/tools/admintool.h"

#include "catalog/tools/accountcommands.h"
#include "catalog/tools/catalogcheck.h"
#include "catalog/catalogschema.h"
#include "sql/connection.h"
#include "sql/connectionstore.h"
#include "sql/connectionstring.h"
#include "catalog/tools/democompany.h"
#include "catalog/tools/passwordsource.h"
#include "catalog/sqlscript.h"
#include "catalog/userscatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The result of parse: the first bare word is the command and every later bare word goes to
// positional, in order. A non-empty error means parsing stopped at that argument and everything
// after it was never looked at.
struct Options
{
    QString command;
    QString connection;
    // Set even by "--connection=" with an empty value, so databaseCommand then uses the empty text
    // instead of falling back on the stored string.
    bool hasConnection = false;
    bool force = false;
    bool system = false;   ///< --system: the machine's store rather than the user's own
    bool help = false;
    // None when --password never appears; when it appears more than once, the last occurrence
    // wins.
    PasswordSource::Request password = PasswordSource::Request::None;
    QStringList positional;
    QString error;
};

// One pass over the arguments; flags may stand anywhere, before or after the command. Example:
// ["--password", "-", "init"] gives StandardInput and command init, while ["--password", "init"]
// gives Terminal and command init, because only a following "-" is consumed.
Options parse(const QStringList &arguments)
{
    Options o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        // The bare word "help" counts wherever it stands, so "tavren-admin user help" shows the
        // help instead of running user.
        if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("help")) {
            o.help = true;
        } else if (a == QLatin1String("--force")) {
            o.force = true;
        } else if (a == QLatin1String("--system")) {
            o.system = true;
        } else if (a == QLatin1String("--connection")) {
            if (i + 1 >= arguments.size()) {
                o.error = QStringLiteral("--connection 後面缺少連接字串。");
                return o;
            }
            o.connection = arguments.at(++i);
            o.hasConnection = true;
        } else if (a.startsWith(QLatin1String("--connection="))) {
            // qstrlen of the prefix is 13, so mid(13) keeps everything after '='; an empty
            // remainder is accepted.
            o.connection = a.mid(int(qstrlen("--connection=")));
            o.hasConnection = true;
        } else if (a == QLatin1String("--password")) {
            // Only "-" is taken as its value: a password itself never follows.
            if (i + 1 < arguments.size() && arguments.at(i + 1) == QLatin1String("-")) {
                o.password = PasswordSource::Request::StandardInput;
                ++i;
            } else {
                o.password = PasswordSource::Request::Terminal;
            }
        } else if (a == QLatin1String("--password=-")) {
            o.password = PasswordSource::Request::StandardInput;
        } else if (a.startsWith(QLatin1String("--password="))) {
            o.error = QStringLiteral("--password 不接受寫在命令列上的密碼（本機其他使用者可以用 ps 看到）；"
                                     "請用 --password（詢問）、--password -（標準輸入）或環境變數 TAVREN_PASSWORD。");
            return o;
        } else if (a.startsWith(QLatin1String("--"))) {
            o.error = QStringLiteral("不認識的選項 %1。").arg(a);
            return o;
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            o.positional << a;
        }
    }
    return o;
}

/// The connection string without its password, for messages.
QString describe(const QString &connectionString)
{
    // Keeps only these four keys, in this order, each as key=value joined by ';'; any other key,
    // Password included, is dropped. Example: "Provider=SQLite;Data
    // Source=/tmp/a.sqlite;Password=x" becomes "Provider=SQLite;Data Source=/tmp/a.sqlite". If
    // none of the four is present the result is empty.
    const ConnectionString cs = ConnectionString::parse(connectionString);
    QStringList parts;
    for (const char *key : {"Provider", "Data Source", "Initial Catalog", "User ID"}) {
        const QString k = QLatin1String(key);
        if (cs.contains(k))
            parts << k + QLatin1Char('=') + cs.value(k);
    }
    return parts.join(QLatin1Char(';'));
}

// Checks and runs one parsed command, writing results to the out stream and messages to the err
// stream.
class Runner
{
public:
    Runner(const Options &options, QTextStream &out, QTextStream &err) : m_o(options), m_out(out), m_err(err) {}

    // The order of checks matters. The four built-in database commands and the AccountCommands
    // ones are handled first, and each refuses --system. For every other word, --connection and
    // --force are refused before the command is even recognised, so "foo --force" reports the
    // rejected flag, not an unknown command. An empty command never arrives here, because
    // AdminTool::run stops it.
    int run()
    {
        const QString &c = m_o.command;
        if (c == QLatin1String("init") || c == QLatin1String("demo") || c == QLatin1String("check")
            || c == QLatin1String("protect-passwords")) {
            if (!m_o.positional.isEmpty())
                return usage(QStringLiteral("多餘的參數 %1。").arg(m_o.positional.join(QLatin1Char(' '))));
            // init and demo take --force; check and protect-passwords refuse it.
            if (m_o.force && (c == QLatin1String("check") || c == QLatin1String("protect-passwords")))
                return usage(QStringLiteral("%1 不接受 --force。").arg(c));
            if (m_o.system)
                return usage(QStringLiteral("%1 不接受 --system。").arg(c));
            return databaseCommand();
        }
        if (AccountCommands::handles(c)) {
            const QString wrong = AccountCommands::usageError(c, m_o.positional);
            if (!wrong.isEmpty())
                return usage(wrong);
            if (m_o.force && !AccountCommands::takesForce(c))
                return usage(QStringLiteral("%1 不接受 --force。").arg(c));
            if (m_o.system)
                return usage(QStringLiteral("%1 不接受 --system。").arg(c));
            return databaseCommand();
        }
        if (m_o.hasConnection || m_o.force)
            return usage(QStringLiteral("%1 不接受 --connection 或 --force。").arg(c));
        // Only set-connection takes --password among the commands that need no database.
        if (m_o.password != PasswordSource::Request::None && c != QLatin1String("set-connection"))
            return usage(QStringLiteral("%1 不接受 --password。").arg(c));
        if (c == QLatin1String("set-connection")) {
            if (m_o.positional.size() != 1)
                return usage(QStringLiteral("set-connection 需要一個連接字串（含空白時請加引號）。"));
            return setConnection(m_o.positional.first());
        }
        if (!m_o.positional.isEmpty())
            return usage(QStringLiteral("多餘的參數 %1。").arg(m_o.positional.join(QLatin1Char(' '))));
        // clear-connection accepts --system, but show-connection refuses it: it always shows the
        // string the client would use.
        if (m_o.system && c == QLatin1String("show-connection"))
            return usage(QStringLiteral("show-connection 不接受 --system。"));
        if (c == QLatin1String("show-connection"))
            return showConnection();
        if (c == QLatin1String("clear-connection"))
            return clearConnection();
        return usage(QStringLiteral("不認識的指令 %1。").arg(c));
    }

private:
    // Every usage message is followed by a pointer to --help, and the exit status is always
    // UsageError.
    int usage(const QString &message)
    {
        m_err << QStringLiteral("tavren-admin：") << message << Qt::endl
              << QStringLiteral("用 tavren-admin --help 查看用法。") << Qt::endl;
        return AdminTool::UsageError;
    }

    /// Takes the password by the one rule every command follows (PasswordSource)
    /// into \a text; false, after saying why, when the password asked for
    /// cannot be read.
    bool applyPassword(QString &text)
    {
        // PasswordSource::apply decides the source from m_o.password. The warning is given only
        // when the password came from a connection string typed on the command line (--connection
        // or set-connection's argument). Example: a stored string with a Password and no
        // --password has origin ConnectionString, but fromCommandLine is false, so there is no
        // warning.
        const PasswordSource::Result found = PasswordSource::apply(text, m_o.password);
        if (!found.error.isEmpty()) {
            m_err << QStringLiteral("tavren-admin：") << found.error << Qt::endl;
            return false;
        }
        const bool fromCommandLine = m_o.hasConnection || m_o.command == QLatin1String("set-connection");
        if (found.origin == PasswordSource::Origin::ConnectionString && fromCommandLine)
            m_err << PasswordSource::commandLineWarning() << Qt::endl;
        text = found.connectionString;
        return true;
    }

    // The database's own message is added only when it is non-empty and not already contained in
    // the main message, so it is never printed twice.
    int fail(const DbError &e)
    {
        m_err << QStringLiteral("tavren-admin：") << e.message() << Qt::endl;
        if (!e.serverMessage().isEmpty() && !e.message().contains(e.serverMessage()))
            m_err << QStringLiteral("  資料庫的訊息：") << e.serverMessage() << Qt::endl;
        return AdminTool::Failure;
    }

    // Without --connection the stored string is used, and an empty one is a usage error. The first
    // mapToQt only validates the string, so a malformed string is reported as a usage error before
    // any password prompt.
    int databaseCommand()
    {
        QString text = m_o.connection;
        if (!m_o.hasConnection) {
            text = ConnectionStore::read();
            if (text.isEmpty())
                return usage(QStringLiteral("沒有指定連接字串：請用 --connection 指定，或先用 set-connection 儲存。"));
        }
        ConnectionParams params;
        try {
            params = Connection::mapToQt(text);
        } catch (const DbError &e) {
            return usage(e.message());
        }
        if (!applyPassword(text))
            return AdminTool::UsageError;
        params = Connection::mapToQt(text); // with the password found, for the tools backup runs

        // SQLite: init and demo create the file; check must not leave an empty one behind.
        QString createdFile;
        // Only file-based backends get this handling; server databases go straight to open.
        if (SqlDialect::of(params.backend).isFileDatabase()) {
            const QFileInfo file(params.databaseName);
            if (params.databaseName.trimmed().isEmpty())
                return usage(QStringLiteral("連接字串沒有指定資料庫檔案（Data Source）。"));
            // A missing file is refused by non-creating commands. Creating commands make its
            // folder and record the path in createdFile. An existing file leaves createdFile
            // empty, so removeCreated can never delete a file this run did not create.
            if (!file.exists()) {
                if (!createsDatabase()) {
                    m_err << QStringLiteral("tavren-admin：資料庫檔案 %1 不存在。").arg(file.filePath()) << Qt::endl;
                    return AdminTool::UsageError;
                }
                if (!QDir().mkpath(file.absolutePath())) {
                    m_err << QStringLiteral("tavren-admin：無法建立資料夾 %1。").arg(file.absolutePath()) << Qt::endl;
                    return AdminTool::Failure;
                }
                createdFile = file.absoluteFilePath();
            }
        }

        Connection connection;
        connection.setConnectionString(text);
        try {
            // A failed open returns UsageError, the status the help gives for "cannot connect",
            // and removes any file made for this run.
            connection.open();
        } catch (const DbError &e) {
            m_err << QStringLiteral("tavren-admin：無法連接資料庫 %1。").arg(describe(text)) << Qt::endl;
            if (!e.serverMessage().isEmpty())
                m_err << QStringLiteral("  資料庫的訊息：") << e.serverMessage() << Qt::endl;
            else
                m_err << QStringLiteral("  ") << e.message() << Qt::endl;
            removeCreated(connection, createdFile);
            return AdminTool::UsageError;
        }

        // Stays Failure if an exception escapes before a command returns.
        int status = AdminTool::Failure;
        try {
            // "schema already exists, skipping" and the like are no news for the administrator.
            connection.dialect().muteNotices(connection);
            // Anything not named here falls through to check; after Runner::run's filtering, only
            // check can reach that branch.
            if (m_o.command == QLatin1String("init"))
                status = init(connection, text);
            else if (m_o.command == QLatin1String("demo"))
                status = demo(connection, text);
            else if (m_o.command == QLatin1String("protect-passwords"))
                status = protectPasswords(connection);
            else if (AccountCommands::handles(m_o.command))
                status = AccountCommands::run(connection, params, m_o.command, m_o.positional, m_o.force, m_out, m_err);
            else
                status = check(connection);
        } catch (const DbError &e) {
            status = fail(e);
        } catch (const std::exception &e) {
            m_err << QStringLiteral("tavren-admin：") << QString::fromLocal8Bit(e.what()) << Qt::endl;
            status = AdminTool::Failure;
        }
        // createdFile is set only for creating commands, so this removes at most the file this run
        // made, whether the command returned a failure or threw.
        if (status != AdminTool::Success && createsDatabase())
            removeCreated(connection, createdFile);
        return status;
    }

    /// init, demo and restore make a missing SQLite file; the other commands need an existing one.
    bool createsDatabase() const
    {
        // restore is an AccountCommands command, yet it is listed here so that it may also create
        // the SQLite file it restores into.
        return m_o.command == QLatin1String("init") || m_o.command == QLatin1String("demo")
               || m_o.command == QLatin1String("restore");
    }

    /// A SQLite file this run created and then failed to fill would make the
    /// next "demo" refuse a half-made database; it goes again.
    void removeCreated(Connection &connection, const QString &file)
    {
        // The connection is closed first so the file is not held open while it is deleted.
        if (file.isEmpty())
            return;
        connection.close();
        QFile::remove(file);
    }

    // Errors from CatalogSchema::create arrive as exceptions that databaseCommand turns into
    // Failure; reaching the end always means Success. The listed names are the dialect's tables
    // plus the optional ones.
    int init(Connection &connection, const QString &text)
    {
        CatalogSchema::create(connection, m_o.force);
        const QStringList made = CatalogSchema::tableNames(connection.dialect()) + CatalogSchema::optionalTableNames();
        m_out << QStringLiteral("已建立目錄資料表：%1").arg(made.join(QStringLiteral("、")))
              << Qt::endl
              << QStringLiteral("資料庫：%1").arg(describe(text)) << Qt::endl;
        return AdminTool::Success;
    }

    // Each demo user is printed as first/second joined by '/', which the message presents as login
    // name and password. The stored-procedure note appears whenever the dialect names a procedure
    // table.
    int demo(Connection &connection, const QString &text)
    {
        DemoCompany::create(connection, m_o.force);
        m_out << QStringLiteral("已建立示範公司「永昌貿易」：%1").arg(describe(text)) << Qt::endl;
        QStringList users;
        for (const auto &user : DemoCompany::users())
            users << user.first + QLatin1Char('/') + user.second;
        m_out << QStringLiteral("示範使用者（登入名稱/密碼）：%1").arg(users.join(QStringLiteral("、"))) << Qt::endl;
        if (!connection.dialect().procedureTable().isEmpty())
            m_out << QStringLiteral("注意：SQLite 沒有預存程序，「庫存查詢」和「客戶銷售統計」是資料表 %1 中的替代查詢。")
                         .arg(connection.dialect().procedureTable())
                  << Qt::endl;
        return AdminTool::Success;
    }

    int protectPasswords(Connection &connection)
    {
        // The widening line appears only when widenedFrom is above zero, and the
        // client-compatibility note only when at least one password was converted.
        const PasswordProtection done = UsersCatalog(connection).protectPasswords();
        if (done.widenedFrom > 0)
            m_out << QStringLiteral("已把 i_user.password 從 %1 個字元加寬為 %2 個字元。")
                         .arg(done.widenedFrom)
                         .arg(UsersCatalog::protectedPasswordLength)
                  << Qt::endl;
        m_out << QStringLiteral("已加密 %1 個使用者的密碼；%2 個原已加密，保持不變。").arg(done.converted).arg(done.alreadyHashed)
              << Qt::endl;
        if (!done.changedMeanwhile.isEmpty())
            m_out << QStringLiteral("計算期間密碼被修改的使用者（以新密碼重新處理）：%1")
                         .arg(done.changedMeanwhile.join(QStringLiteral("、")))
                  << Qt::endl;
        if (done.converted > 0)
            m_out << QStringLiteral("注意：從此 i_user.password 存放的是加密值，直接讀取明文密碼的其他程式將無法比對密碼。")
                  << Qt::endl;
        // Users still holding clear-text passwords make the run fail, so a script can notice and
        // run protect-passwords again; the counts above are still printed first.
        if (!done.leftClear.isEmpty()) {
            m_err << QStringLiteral("tavren-admin：密碼一再被修改，仍是明文的使用者：%1；請稍後再執行一次 protect-passwords。")
                         .arg(done.leftClear.join(QStringLiteral("、")))
                  << Qt::endl;
            return AdminTool::Failure;
        }
        return AdminTool::Success;
    }

    /// One line on how the catalog keeps its passwords: information, not a fault.
    /// Notes, not faults: the pages that reading on demand leaves whole.
    void reportWholeReads(Connection &connection)
    {
        const QStringList pages = CatalogCheck::wholeReadPages(connection);
        if (pages.isEmpty())
            return;
        // The wording depends on whether the connection string already turns Load On Demand on.
        // Each page is printed on its own indented line to err, so out holds only the findings.
        m_err << (ConnectionString::loadsOnDemand(connection.connectionString())
                      ? QStringLiteral("已開啟 Load On Demand；下列明細頁仍整張讀取：")
                      : QStringLiteral("若開啟 Load On Demand，下列明細頁仍會整張讀取："))
              << Qt::endl;
        for (const QString &page : pages)
            m_err << QStringLiteral("  ") << page << Qt::endl;
    }

    // Printed to err, so it never mixes with the findings on out. A DbError here is swallowed
    // because check reports a missing table or column as a finding. NoUsers prints nothing.
    void reportPasswordForm(Connection &connection)
    {
        PasswordForm form = PasswordForm::NoUsers;
        try {
            form = UsersCatalog(connection).passwordForm();
        } catch (const DbError &) {
            return;  // a missing i_user or column is among the findings
        }
        switch (form) {
        case PasswordForm::NoUsers:
            break;
        case PasswordForm::ClearText:
            m_err << QStringLiteral("密碼存放方式：明文（可用 tavren-admin protect-passwords 改為加密）。") << Qt::endl;
            break;
        case PasswordForm::Hashed:
            m_err << QStringLiteral("密碼存放方式：加密（PBKDF2-SHA256，加鹽）。") << Qt::endl;
            break;
        case PasswordForm::Mixed:
            m_err << QStringLiteral("密碼存放方式：混合，部分使用者的密碼仍是明文；再執行一次 tavren-admin protect-passwords 可全部加密。")
                  << Qt::endl;
            break;
        }
    }

    // Findings go to out one per line; the password and whole-read notes never change the result.
    // Example: three findings print three lines and a count of 3, then return Failure; none
    // returns Success.
    int check(Connection &connection)
    {
        const QList<CatalogFinding> findings = CatalogCheck::run(connection);
        for (const CatalogFinding &f : findings)
            m_out << f.text << Qt::endl;
        reportPasswordForm(connection);
        reportWholeReads(connection);
        if (findings.isEmpty()) {
            m_err << QStringLiteral("目錄檢查完成，沒有發現問題。") << Qt::endl;
            return AdminTool::Success;
        }
        m_err << QStringLiteral("目錄檢查發現 %1 個問題。").arg(findings.size()) << Qt::endl;
        return AdminTool::Failure;
    }

    // Scope::System only with --system; otherwise Default.
    ConnectionStore::Scope scope() const
    {
        return m_o.system ? ConnectionStore::Scope::System : ConnectionStore::Scope::Default;
    }

    // text is taken by value because applyPassword rewrites it, and the string stored is the one
    // holding the password found. The mapToQt call only validates: its result is discarded.
    int setConnection(QString text)
    {
        try {
            Connection::mapToQt(text);
        } catch (const DbError &e) {
            return usage(e.message());
        }
        if (!applyPassword(text))
            return AdminTool::UsageError;
        const bool secret = ConnectionString::parse(text).hasPassword();
        // Group handling applies only when the string holds a password and this scope writes the
        // machine-wide file. A failure to create the group is reported, but the write still goes
        // ahead.
        const bool system = ConnectionStore::writesSystemFile(scope());
        const QString group = ConnectionStore::systemGroup();
        if (secret && system && !ConnectionStore::systemGroupExists()) {
            QString error;
            if (ConnectionStore::createSystemGroup(&error))
                m_err << QStringLiteral("已建立系統群組 %1。").arg(group) << Qt::endl;
            else
                m_err << QStringLiteral("無法建立系統群組 %1（%2）；檔案將只有 root 能讀取。").arg(group, error) << Qt::endl;
        }
        // A failed write is Failure, not UsageError: the arguments were fine, but the file could
        // not be written.
        if (!ConnectionStore::write(text, scope())) {
            m_err << QStringLiteral("tavren-admin：無法寫入 %1。").arg(ConnectionStore::location(scope())) << Qt::endl
                  << QStringLiteral("  寫入系統設定需要系統管理員權限；也可以用環境變數 TAVREN_REGISTRY 指定另一個檔案。")
                  << Qt::endl;
            return AdminTool::Failure;
        }
        m_err << QStringLiteral("已儲存連接字串到 %1（%2）。")
                     .arg(ConnectionStore::location(scope()), ConnectionStore::currentAccess(scope()))
              << Qt::endl;
        // Checks the group again after writing, so a group created just above gets the
        // group-membership advice.
        if (secret && system && ConnectionStore::systemGroupExists())
            m_err << QStringLiteral("連接字串含有密碼：只有 root 和群組 %1 的成員能讀取這個檔案。"
                                    "請用 adduser <使用者> %1 把可以使用本程式的使用者加入這個群組。")
                         .arg(group)
                  << Qt::endl;
        else if (secret && !ConnectionStore::currentAccess(scope()).isEmpty())
            m_err << QStringLiteral("連接字串含有密碼：只有檔案的擁有者能讀取這個檔案。") << Qt::endl;
        return AdminTool::Success;
    }

    // Uses the default lookup, the same one databaseCommand uses when --connection is absent. The
    // text is printed as stored, including any Password it contains.
    int showConnection()
    {
        const QString text = ConnectionStore::read();
        if (text.isEmpty()) {
            m_err << QStringLiteral("尚未儲存連接字串（%1）。").arg(ConnectionStore::location()) << Qt::endl;
            return AdminTool::Failure;
        }
        // Exactly as stored, trailing blank included: scripts compare and reuse it.
        m_out << text << Qt::endl;
        return AdminTool::Success;
    }

    // Clears only the store chosen by scope(); the other one is left as it is.
    int clearConnection()
    {
        if (!ConnectionStore::clear(scope())) {
            m_err << QStringLiteral("tavren-admin：無法清除 %1。").arg(ConnectionStore::location(scope())) << Qt::endl
                  << QStringLiteral("  修改系統設定需要系統管理員權限。") << Qt::endl;
            return AdminTool::Failure;
        }
        m_err << QStringLiteral("已清除 %1 的連接字串。").arg(ConnectionStore::location(scope())) << Qt::endl;
        return AdminTool::Success;
    }

    // References only; the caller owns the Options and both streams.
    const Options &m_o;
    QTextStream &m_out;
    QTextStream &m_err;
};

} // namespace

// %1 takes AccountCommands::helpText(), which appears between the protect-passwords and
// set-connection entries.
QString AdminTool::helpText()
{
    return QStringLiteral(
        "用法：tavren-admin <指令> [選項]\n"
        "\n"
        "企業管理系統的管理工具：建立目錄資料表與示範公司、檢查目錄、管理連接字串。\n"
        "\n"
        "指令：\n"
        "  init  [--connection \"<連接字串>\"] [--force]\n"
        "        建立七個目錄資料表、群組名稱表 sys_group、編號規則表 sys_numbering 和預設值表 sys_default；SQLite 另建 sys_procedure，存放代替預存程序的查詢。\n"
        "        資料庫已有目錄資料表時拒絕執行；加上 --force 會先刪除現有的目錄資料表\n"
        "        （其中的資料會遺失）。\n"
        "  demo  [--connection \"<連接字串>\"] [--force]\n"
        "        在空的資料庫中建立目錄與示範公司「永昌貿易」；SQLite 檔案會自動建立。\n"
        "        使用者：admin/admin（全部權限）、clerk/clerk（新增與修改）、viewer/viewer（瀏覽與列印）。\n"
        "  check [--connection \"<連接字串>\"]\n"
        "        檢查目錄：缺少的資料表或欄位、無效或重複的選單名稱、不存在或連成迴圈的上層選單、\n"
        "        既不是表單也不是命令的選單項目、不存在或無法以繫結值執行的預存程序、\n"
        "        連結欄位不在主表或明細查詢中的明細頁、\n"
        "        無法執行或導入不了任何欄位的記錄選取查詢、沒有權限的使用者。\n"
        "        每個問題一行；另在標準錯誤輸出報告密碼的存放方式（明文、加密或混合）。\n"
        "  protect-passwords [--connection \"<連接字串>\"]\n"
        "        把 i_user 的明文密碼改存為加鹽的 PBKDF2-SHA256 雜湊值：先在交易外計算，再在一個短交易中\n"
        "        寫入；計算期間被修改的密碼不會被覆蓋，而以新密碼重新計算。\n"
        "        已加密的密碼保持不變，可重複執行。i_user.password 太窄時先加寬\n"
        "        （PostgreSQL、SQL Server），無法加寬時拒絕執行，密碼不變。\n"
        "        之後用戶端以加密值比對密碼，修改密碼時也存加密值；直接讀取明文密碼的其他程式將無法比對。\n"
        "%1"
        "  set-connection \"<連接字串>\" [--system] [--password [-]]\n"
        "        儲存用戶端使用的連接字串（datastring）。一般使用者存入自己的\n"
        "        ~/.config/tavren/registry.ini；加上 --system 存入全機共用的設定（需要系統管理員權限）。\n"
        "        取得的密碼（見下）存入連接字串。\n"
        "  show-connection                顯示用戶端會使用的連接字串（自己的優先，其次是全機共用的）。\n"
        "  clear-connection [--system]    清除儲存的連接字串。\n"
        "\n"
        "連接資料庫的指令（init、demo、check、protect-passwords、user、group、rights、upgrade、backup、restore）\n"
        "也接受 --connection 和 --password [-]（見下面的「密碼」）。\n"
        "省略 --connection 時使用儲存的連接字串。連接字串的例子：\n"
        "  Provider=SQLite;Data Source=/home/user/demo.sqlite\n"
        "  Provider=PostgreSQL;Data Source=localhost:5432;Initial Catalog=erp;User ID=erp\n"
        "  Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Initial Catalog=erp;Data Source=server\n"
        "\n"
        "連接字串存放在 Windows 登錄 HKEY_LOCAL_MACHINE\\Software\\Tavren\\default 的 datastring，\n"
        "其他系統是全機共用的 /etc/tavren/registry.ini 和每個使用者自己的 ~/.config/tavren/registry.ini；\n"
        "環境變數 TAVREN_REGISTRY 可指定另一個檔案代替兩者。\n"
        "\n"
        "密碼：命令列上的一切（包括 --connection 和 set-connection 的連接字串）本機其他使用者\n"
        "都可以用 ps 看到，密碼不要寫在命令列上。每個指令依序採用：\n"
        "  --password      在終端機詢問密碼（輸入不顯示）；\n"
        "  --password -    從標準輸入讀一行作為密碼；\n"
        "  環境變數 TAVREN_PASSWORD；\n"
        "  連接字串本身的 Password（例如儲存的連接字串）。\n"
        "PostgreSQL 也可以不存密碼：使用 ~/.pgpass 檔案或 peer 認證。\n"
        "含密碼的連接字串檔案：使用者自己的只有本人能讀取（0600）；全機共用的是 0640，\n"
        "擁有者 root、群組 tavren（不存在時 set-connection --system 會建立），\n"
        "可以使用本程式的使用者須加入這個群組；不含密碼時是 0644。\n"
        "\n"
        "結束狀態：0 成功（check：沒有問題）；1 執行失敗或 check 發現問題；2 用法錯誤或無法連接資料庫。\n")
        .arg(AccountCommands::helpText());
}

// A parse error is reported before --help is considered, so "--help --bogus" ends in UsageError.
// No command prints the whole help to err with UsageError. The streams are flushed because the
// help text ends without Qt::endl. Exceptions escaping the Runner become Failure.
int AdminTool::run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Options options = parse(arguments);
    if (!options.error.isEmpty()) {
        err << QStringLiteral("tavren-admin：") << options.error << Qt::endl
            << QStringLiteral("用 tavren-admin --help 查看用法。") << Qt::endl;
        return UsageError;
    }
    if (options.help) {
        out << helpText();
        out.flush();
        return Success;
    }
    if (options.command.isEmpty()) {
        err << helpText();
        err.flush();
        return UsageError;
    }
    try {
        return Runner(options, out, err).run();
    } catch (const DbError &e) {
        err << QStringLiteral("tavren-admin：") << e.message() << Qt::endl;
        return Failure;
    } catch (const std::exception &e) {
        err << QStringLiteral("tavren-admin：") << QString::fromLocal8Bit(e.what()) << Qt::endl;
        return Failure;
    }
}
