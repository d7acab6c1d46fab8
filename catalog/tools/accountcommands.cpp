/*
 * Carries out tavren-admin's user, group, rights, upgrade, backup and restore commands on an open
 * connection. The shapes table lists every command, sub-command and argument count, and handles()
 * and usageError() read it. run() takes arguments by position and sends anything a command's
 * earlier branches do not match to its last branch, so its arguments must already fit a shape. The
 * work itself goes to UserAdmin, RightsAdmin, SchemaUpgrade and DatabaseBackup. New passwords come
 * through Readers, a set of functions that systemReaders() fills from the environment, standard
 * input and the terminal.
 */
#include "catalog/tools/accountcommands.h"

#include "catalog/tools/databasebackup.h"
#include "catalog/tools/passwordsource.h"
#include "catalog/rightsadmin.h"
#include "catalog/tools/schemaupgrade.h"
#include "catalog/useradmin.h"
#include "sql/connection.h"

#include <QTextStream>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// The environment variable newPassword() reads first; the error message listing the password
// sources names it.
const QString newPasswordVariable = QStringLiteral("TAVREN_NEW_PASSWORD");

/// Sub-command and the number of arguments after it (minimum, maximum; -1 no limit).
struct Shape
{
    const char *command;
    const char *sub;  ///< nullptr: the command has no sub-command
    // least and most count the arguments after the sub-command, or after the command itself when
    // sub is nullptr.
    int least;
    int most;
    const char *usage;
};

// Read in order: usageError() lists a command's usage lines in this order, and handles() accepts
// any command named here. Example: "rights grant" needs a group and an entry, with any number of
// right names after them.
const Shape shapes[] = {
    {"user", "list", 0, 0, "user list"},
    {"user", "add", 3, 3, "user add 登入名稱 使用者名稱 群組"},
    {"user", "disable", 1, 1, "user disable 登入名稱"},
    {"user", "enable", 1, 1, "user enable 登入名稱"},
    {"user", "reset-password", 1, 1, "user reset-password 登入名稱"},
    {"user", "set-group", 2, 2, "user set-group 登入名稱 群組"},
    {"group", "list", 0, 0, "group list"},
    {"group", "add", 1, 2, "group add 群組 [群組名稱]"},
    {"rights", "show", 1, 1, "rights show 群組"},
    {"rights", "grant", 2, -1, "rights grant 群組 選單名稱 [新增 修改 刪除 瀏覽 打印 審核]"},
    {"rights", "revoke", 2, -1, "rights revoke 群組 選單名稱 [新增 修改 刪除 瀏覽 打印 審核]"},
    {"upgrade", nullptr, 0, 0, "upgrade"},
    {"backup", nullptr, 1, 1, "backup 檔案"},
    {"restore", nullptr, 1, 1, "restore 檔案 [--force]"},
};

QString flagText(const AdminUser &u)
{
    QStringList flags;
    if (u.disabled)
        flags << QStringLiteral("停用");
    if (u.mustChange)
        flags << QStringLiteral("須改密碼");
    // Example: a disabled user who must change his password shows "停用,須改密碼"; with neither flag
    // set, "正常".
    return flags.isEmpty() ? QStringLiteral("正常") : flags.join(QLatin1Char(','));
}

/// Reads the new password of \a login by the rule in the class comment;
/// nothing, after saying why on \a err, when none can be read.
std::optional<QString> newPassword(const AccountCommands::Readers &readers, const QString &login, QTextStream &err)
{
    // The environment wins whenever it is non-empty; an empty value falls through to the next
    // source.
    const QString fromEnvironment = readers.environment ? readers.environment() : QString();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Standard input is read only when it is not a terminal; a missing inputIsTerminal counts as a
    // terminal.
    if (readers.inputIsTerminal && !readers.inputIsTerminal()) {
        // The first line of piped input is the password. No line means failure, never a terminal
        // prompt.
        if (auto line = readers.standardInput ? readers.standardInput() : std::nullopt)
            return line;
        err << QStringLiteral("tavren-admin：標準輸入沒有密碼。") << Qt::endl;
        return std::nullopt;
    }
    // A missing terminal reader counts as no answer.
    const auto first = readers.terminal ? readers.terminal(QStringLiteral("%1 的新密碼：").arg(login)) : std::nullopt;
    if (!first) {
        err << QStringLiteral("tavren-admin：無法讀取新密碼；請在終端機執行，或用環境變數 %1 或標準輸入提供。")
                   .arg(newPasswordVariable)
            << Qt::endl;
        return std::nullopt;
    }
    // terminal is surely set here, since first came from it. A missing or differing second answer
    // leaves the password unchanged.
    const auto again = readers.terminal(QStringLiteral("再輸入一次："));
    if (!again || *again != *first) {
        err << QStringLiteral("tavren-admin：兩次輸入的密碼不同，密碼沒有改變。") << Qt::endl;
        return std::nullopt;
    }
    return first;
}

QString rightsText(const std::array<bool, 6> &rights)
{
    QStringList words;
    // One word per right in rightNames() order, with a dash pair for each right not held. Example:
    // add and delete alone give "新增 －－ 刪除 －－ －－ －－".
    for (int i = 0; i < 6; ++i)
        words << (rights[std::size_t(i)] ? RightsAdmin::rightNames().at(i) : QStringLiteral("－－"));
    return words.join(QLatin1Char(' '));
}

} // namespace

AccountCommands::Readers AccountCommands::systemReaders()
{
    // The standard-input and terminal readers come from PasswordSource; only the environment and
    // the terminal test are set here.
    const PasswordSource::Readers base = PasswordSource::systemReaders();
    Readers r;
    r.environment = [] { return qEnvironmentVariable("TAVREN_NEW_PASSWORD"); };
#ifdef Q_OS_UNIX
    // isatty on standard input decides whether the password is taken as piped. Elsewhere input
    // always counts as a terminal, so the password is asked for there.
    r.inputIsTerminal = [] { return ::isatty(STDIN_FILENO) != 0; };
#else
    r.inputIsTerminal = [] { return true; };
#endif
    r.standardInput = base.standardInput;
    r.terminal = base.terminal;
    return r;
}

bool AccountCommands::handles(const QString &command)
{
    // True for a command named in any shape, whatever its arguments.
    for (const Shape &s : shapes) {
        if (command == QLatin1String(s.command))
            return true;
    }
    return false;
}

bool AccountCommands::takesForce(const QString &command)
{
    return command == QLatin1String("restore");
}

QString AccountCommands::usageError(const QString &command, const QStringList &positional)
{
    // Collects the command's usage lines until a shape fits. Example: "rights" with ["grant", "G",
    // "menu"] skips show on its sub-command; grant then counts 3 - 1 = 2 arguments, at least 2
    // with no limit, and returns empty.
    QStringList forms;
    for (const Shape &s : shapes) {
        if (command != QLatin1String(s.command))
            continue;
        forms << QString::fromUtf8(s.usage);
        const bool hasSub = s.sub != nullptr;
        if (hasSub && (positional.isEmpty() || positional.first() != QLatin1String(s.sub)))
            continue;
        // The sub-command word is not counted as an argument.
        const int count = int(positional.size()) - (hasSub ? 1 : 0);
        if (count >= s.least && (s.most < 0 || count <= s.most))
            return QString();
    }
    // No shape fitted: every usage line of the command, each on its own line and indented under
    // the first.
    return QStringLiteral("用法：tavren-admin %1").arg(forms.join(QStringLiteral("\n      tavren-admin ")));
}

int AccountCommands::run(Connection &connection, const ConnectionParams &params, const QString &command,
                         const QStringList &positional, bool force, QTextStream &out, QTextStream &err,
                         const Readers &readers)
{
    // value() yields an empty string past the end, so absent arguments read as empty. backup and
    // restore have no sub-command, so their file arrives here as sub.
    const QString sub = positional.value(0);
    const QString a1 = positional.value(1);
    const QString a2 = positional.value(2);
    const QString a3 = positional.value(3);
    UserAdmin users(connection);

    if (command == QLatin1String("user")) {
        if (sub == QLatin1String("list")) {
            out << QStringLiteral("登入名稱\t使用者名稱\t群組\t狀態") << Qt::endl;
            for (const AdminUser &u : users.users())
                out << u.login << '\t' << u.name << '\t' << u.group << '\t' << flagText(u) << Qt::endl;
            return 0;
        }
        if (sub == QLatin1String("add") || sub == QLatin1String("reset-password")) {
            // The names are checked before the password is asked for.
            if (sub == QLatin1String("add")) {
                UserAdmin::checkValue(a1, QStringLiteral("登入名稱"), 0);
                // An unknown group is refused with a hint to create it first.
                if (!users.groupKnown(a3))
                    throw DbError::refused(QStringLiteral("群組「%1」不存在；請先用 tavren-admin group add 建立。").arg(a3));
            }
            const std::optional<QString> password = newPassword(readers, a1, err);
            // Exit code 1 means no password could be read, and newPassword() has already said why
            // on err.
            if (!password)
                return 1;
            if (sub == QLatin1String("add")) {
                users.addUser(a1, a2, a3, *password);
                out << QStringLiteral("已新增使用者「%1」（群組 %2）。").arg(a1, a3) << Qt::endl;
            } else {
                users.resetPassword(a1, *password);
                out << QStringLiteral("已重設「%1」的密碼；他下次登入時須先設定新密碼。").arg(a1) << Qt::endl;
            }
            return 0;
        }
        if (sub == QLatin1String("disable") || sub == QLatin1String("enable")) {
            const bool disable = sub == QLatin1String("disable");
            users.setDisabled(a1, disable);
            out << (disable ? QStringLiteral("已停用使用者「%1」：他不能再登入。") : QStringLiteral("已啟用使用者「%1」。")).arg(a1)
                << Qt::endl;
            return 0;
        }
        // Any other user sub-command lands here; the shapes table lists set-group as the only one
        // left.
        users.setGroup(a1, a2);
        out << QStringLiteral("使用者「%1」已改到群組 %2。").arg(a1, a2) << Qt::endl;
        return 0;
    }

    if (command == QLatin1String("group")) {
        if (sub == QLatin1String("list")) {
            out << QStringLiteral("群組\t群組名稱\t使用者數") << Qt::endl;
            for (const AdminGroup &g : users.groups())
                out << g.id << '\t' << g.name << '\t' << g.members << Qt::endl;
            return 0;
        }
        // a2 is empty when the group name was omitted.
        users.addGroup(a1, a2);
        out << QStringLiteral("已新增群組 %1。").arg(a1) << Qt::endl;
        return 0;
    }

    if (command == QLatin1String("rights")) {
        RightsAdmin rights(connection);
        if (sub == QLatin1String("show")) {
            // Checked here so that an unknown group is refused rather than shown with no rows.
            if (!users.groupKnown(a1))
                throw DbError::refused(QStringLiteral("群組「%1」不存在。").arg(a1));
            out << QStringLiteral("選單名稱\t標題\t權限") << Qt::endl;
            for (const EntryRights &e : rights.show(a1)) {
                out << e.menuName << '\t' << e.caption << '\t' << rightsText(e.rights);
                // An entry with more than one row gives its forms no rights, so the count is
                // shown.
                if (e.rows > 1)
                    out << QStringLiteral("\t（%1 筆重複的資料：表單沒有權限）").arg(e.rows);
                out << Qt::endl;
            }
            return 0;
        }
        QString unknown;
        // Right words start after the sub-command, the group and the entry; none given means all
        // six.
        const auto chosen = RightsAdmin::parseRights(positional.mid(3), &unknown);
        if (!chosen) {
            err << QStringLiteral("tavren-admin：不認識的權限「%1」；可用的權限：%2。")
                       .arg(unknown, RightsAdmin::rightNames().join(QLatin1Char(' ')))
                << Qt::endl;
            // Exit code 2 for an unrecognised right word, with the valid names listed.
            return 2;
        }
        if (sub == QLatin1String("grant")) {
            rights.grant(a1, a2, *chosen);
            out << QStringLiteral("已給群組 %1 在「%2」上的權限：%3。").arg(a1, a2, rightsText(*chosen)) << Qt::endl;
        } else if (rights.revoke(a1, a2, *chosen)) {
            out << QStringLiteral("已收回群組 %1 在「%2」上的權限：%3。").arg(a1, a2, rightsText(*chosen)) << Qt::endl;
        } else {
            out << QStringLiteral("群組 %1 在「%2」上本來就沒有權限。").arg(a1, a2) << Qt::endl;
        }
        return 0;
    }

    if (command == QLatin1String("upgrade")) {
        // The names of the columns and tables it added; an empty list means nothing was missing.
        const QStringList added = SchemaUpgrade::run(connection);
        if (added.isEmpty())
            out << QStringLiteral("目錄已是最新，沒有需要加入的欄位或資料表。") << Qt::endl;
        else
            out << QStringLiteral("已加入：%1。").arg(added.join(QStringLiteral("、"))) << Qt::endl;
        return 0;
    }

    // Of the commands in the shapes table, only backup and restore are left here. The report lines
    // are printed once the work has finished.
    DatabaseBackup backup(connection, params);
    QStringList report;
    if (command == QLatin1String("backup"))
        backup.backup(sub, report);
    else
        backup.restore(sub, force, report);
    for (const QString &line : std::as_const(report))
        out << line << Qt::endl;
    return 0;
}

QString AccountCommands::helpText()
{
    // The password order described here matches the one newPassword() follows.
    return QStringLiteral(
        "  user list | add 登入名稱 使用者名稱 群組 | disable 登入名稱 | enable 登入名稱\n"
        "       | reset-password 登入名稱 | set-group 登入名稱 群組\n"
        "        管理使用者。停用的使用者登入時得到的回答和不存在的名稱一樣。reset-password 之後\n"
        "        使用者下次登入須先設定新密碼。新密碼不從命令列取得：依序採用環境變數\n"
        "        TAVREN_NEW_PASSWORD、標準輸入（不是終端機時）的第一行，或在終端機詢問兩次。\n"
        "        目錄已加密時，新密碼也加密存放。\n"
        "  group list | add 群組 [群組名稱]\n"
        "        群組就是 i_user 和 sys_grouppo 的 group_id；名稱存在 sys_group。\n"
        "  rights show 群組 | grant 群組 選單名稱 [權限...] | revoke 群組 選單名稱 [權限...]\n"
        "        權限：新增 修改 刪除 瀏覽 打印 審核；不寫就是全部六種。\n"
        "        不能停用、移走或收回最後一個能使用「users」（使用者與權限）的使用者或群組。\n"
        "  upgrade\n"
        "        為較舊的目錄加入 i_user.disabled、i_user.must_change、sys_group、sys_numbering 和 sys_default；可重複執行。\n"
        "  backup 檔案\n"
        "        備份整個資料庫：SQLite 用線上備份（用戶端可繼續工作）並做完整性檢查；\n"
        "        PostgreSQL 用 pg_dump --format=custom（需要 postgresql-client）；\n"
        "        SQL Server 用 BACKUP DATABASE，檔案寫在伺服器的電腦上。\n"
        "  restore 檔案 [--force]\n"
        "        先檢查備份檔案，再以它取代資料庫的內容；資料庫已有資料表時須加 --force。\n");
}
