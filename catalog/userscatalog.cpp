#include "catalog/userscatalog.h"

#include "catalog/catalogerror.h"
#include "catalog/catalognames.h"
#include "sql/connection.h"
#include "dataset/dataset.h"
#include "core/dberror.h"
#include "filter/fieldvalues.h"
#include "catalog/passworddigest.h"
#include "sql/sqldialect.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace {

/// Servers keep text NUL-free, and PostgreSQL's driver cuts a value at a NUL
/// into an unterminated literal.
bool hasNul(const QString &text)
{
    return text.contains(QChar(0));
}

void refuseNul(const QString &password)
{
    if (hasNul(password))
        throw DbError::refused(QStringLiteral("密碼不能含有空字元（NUL, U+0000）；密碼沒有改變。"
                                              "請刪除這個不可見的字元後再試。"));
}

} // namespace

UsersCatalog::UsersCatalog(Connection &connection) : m_connection(connection) {}

std::optional<UserLogin> UsersCatalog::loginRow(const QString &loginName) const
{
    // No stored login name holds a NUL; sent, it would only break the statement.
    if (hasNul(loginName))
        return std::nullopt;
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::i_user)}, [&] {
        // Every column: the optional flags are read where the catalog has
        // them, without a second statement to ask which columns it has.
        return m_connection.execute(QStringLiteral("select * from i_user where loginname=?"), {loginName});
    });
    const QSqlRecord row = q.record();
    CatalogError::requireColumns(row, QString(Catalog::i_user),
                                 {QString(Catalog::IUser::password), QString(Catalog::IUser::username)});
    if (!q.next())
        return std::nullopt;
    const auto flag = [&](QLatin1StringView column) {
        const int at = row.indexOf(QString(column));
        return at >= 0 && !q.value(at).isNull() && q.value(at).toBool();
    };
    UserLogin user{q.value(QString(Catalog::IUser::password)).toString(),
                   q.value(QString(Catalog::IUser::username)).toString()};
    user.disabled = flag(Catalog::IUser::disabled);
    user.mustChange = flag(Catalog::IUser::must_change);
    return user;
}

LoginCheck UsersCatalog::verifylogin(const QString &name, const QString &pass, QString *username) const
{
    const std::optional<UserLogin> user = loginRow(name);
    // Disabled or unknown: the same answer, so a login cannot probe for names.
    if (!user || user->disabled)
        return LoginCheck::NoUser;
    // Passwords are kept in clear text (other programs on the same database
    // read them so), only blanks around them not counting, or as salted
    // hashes once the administrator protected them.
    if (!PasswordDigest::matches(FieldValues::trimmedText(user->password), pass))
        return LoginCheck::WrongPassword;
    if (username)
        *username = user->username;
    return user->mustChange ? LoginCheck::MustChange : LoginCheck::Ok;
}

int UsersCatalog::changePassword(const QString &loginName, const QString &password)
{
    refuseNul(password);
    QSqlQuery q = CatalogError::checked(m_connection, {QString(Catalog::i_user)}, [&] {
        return m_connection.executeNamed(
            QStringLiteral("update i_user set password=:password where loginname=:loginname"),
            {{QStringLiteral("password"), password}, {QStringLiteral("loginname"), loginName}});
    });
    return q.numRowsAffected();
}

int UsersCatalog::storePassword(const QString &loginName, const QString &password)
{
    refuseNul(password);
    return CatalogError::checked(m_connection, {QString(Catalog::i_user)}, [&] {
        const int rows = changePassword(loginName, storesHashes() ? PasswordDigest::hash(password) : password);
        if (rows > 0 && hasColumn(Catalog::IUser::must_change))
            m_connection.execute(QStringLiteral("update i_user set must_change=? where loginname=?"),
                                 {m_connection.dialect().bindable(FieldType::Boolean, false), loginName});
        return rows;
    });
}

bool UsersCatalog::hasColumn(QLatin1StringView column) const
{
    return m_connection.columnNames(QString(Catalog::i_user)).contains(QString(column), Qt::CaseInsensitive);
}

PasswordForm UsersCatalog::passwordForm() const
{
    QSqlQuery q = m_connection.execute(QStringLiteral("select password from i_user"));
    int hashed = 0;
    int clear = 0;
    while (q.next())
        ++(PasswordDigest::isHashed(q.value(0).toString()) ? hashed : clear);
    if (hashed == 0 && clear == 0)
        return PasswordForm::NoUsers;
    if (hashed == 0)
        return PasswordForm::ClearText;
    return clear == 0 ? PasswordForm::Hashed : PasswordForm::Mixed;
}

bool UsersCatalog::storesHashes() const
{
    const PasswordForm form = passwordForm();
    return form == PasswordForm::Hashed || form == PasswordForm::Mixed;
}

PasswordProtection UsersCatalog::protectPasswords(const std::function<void()> &beforeWriting)
{
    PasswordProtection result;
    const int needed = PasswordDigest::hashedLength();
    const int length = passwordLength();
    QString widen;
    if (length > 0 && length < needed) {
        widen = m_connection.dialect().widenTextColumnStatement(m_connection, QStringLiteral("i_user"),
                                                                QStringLiteral("password"), protectedPasswordLength);
        if (!widen.isEmpty())
            result.widenedFrom = length;
    }
    auto widenColumn = [&] {
        if (widen.isEmpty())
            return;
        try {
            m_connection.execute(widen);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("i_user.password 只能存放 %1 個字元，加密後的密碼需要 %2 個，而資料庫不允許加寬這個欄位。"
                                         "密碼沒有改變；請由資料庫管理員把 i_user.password 改為至少 %2 個字元後再執行。")
                              .arg(length)
                              .arg(needed),
                          e.serverMessage(), e.sql(), e.kind(), e.nativeCode());
        }
    };

    // Where DDL cannot be rolled back (SQL Server), the column is widened first:
    // a wider column holding the same clear passwords harms nobody.
    const bool ddlInTransaction = m_connection.dialect().transactionalDdl();
    if (!ddlInTransaction)
        widenColumn();

    // The clear values to convert; identical rows of one login name (catalogs
    // without the key) are one entry that expects as many rows changed.
    struct Pending
    {
        QString login;
        QVariant stored;
        int rows = 0;
        QString hashed;
    };
    auto collect = [&](QSqlQuery &q, QList<Pending> &pending) {
        while (q.next()) {
            const QVariant stored = q.value(1);
            if (PasswordDigest::isHashed(stored.toString())) {
                ++result.alreadyHashed;
                continue;
            }
            const QString login = q.value(0).toString();
            auto same = std::find_if(pending.begin(), pending.end(), [&](const Pending &p) {
                return p.login == login && p.stored.isNull() == stored.isNull() && p.stored.toString() == stored.toString();
            });
            if (same != pending.end())
                ++same->rows;
            else
                pending.append({login, stored, 1, QString()});
        }
        q.finish();
    };
    QList<Pending> pending;
    {
        QSqlQuery q = m_connection.execute(QStringLiteral("select loginname, password from i_user"));
        collect(q, pending);
    }

    constexpr int rounds = 3;
    for (int round = 0; round < rounds && (!pending.isEmpty() || (round == 0 && ddlInTransaction && !widen.isEmpty()));
         ++round) {
        // The login compares the stored value without its surrounding blanks;
        // the hash keeps exactly that password.
        for (Pending &p : pending)
            p.hashed = PasswordDigest::hash(FieldValues::trimmedText(p.stored.toString()));
        if (beforeWriting)
            beforeWriting();

        QList<Pending> changed;
        int written = 0;
        m_connection.runInTransaction([&] {
            changed.clear();
            written = 0;
            if (round == 0 && ddlInTransaction)
                widenColumn();
            for (const Pending &p : std::as_const(pending)) {
                // The old value in the key: a row whose password changed since
                // it was read matches nothing and keeps its new password.
                QSqlQuery q = p.stored.isNull()
                    ? m_connection.execute(QStringLiteral("update i_user set password=? where loginname=? and password is null"),
                                           {p.hashed, p.login})
                    : m_connection.execute(QStringLiteral("update i_user set password=? where loginname=? and password=?"),
                                           {p.hashed, p.login, p.stored.toString()});
                const int rows = q.numRowsAffected();
                written += rows;
                if (rows != p.rows)
                    changed.append(p);
            }
        });
        result.converted += written;
        if (changed.isEmpty()) {
            pending.clear();
            break;
        }

        // Read the changed users again: what is still clear is hashed anew.
        pending.clear();
        for (const Pending &p : std::as_const(changed)) {
            if (!result.changedMeanwhile.contains(p.login))
                result.changedMeanwhile.append(p.login);
            if (std::any_of(pending.cbegin(), pending.cend(), [&](const Pending &q) { return q.login == p.login; }))
                continue;
            QSqlQuery q = m_connection.execute(QStringLiteral("select loginname, password from i_user where loginname=?"),
                                               {p.login});
            // Rows of this login that this run hashed are no news.
            QList<Pending> again;
            const int hashedBefore = result.alreadyHashed;
            collect(q, again);
            result.alreadyHashed = hashedBefore;
            pending.append(again);
        }
    }
    for (const Pending &p : std::as_const(pending)) {
        if (!result.leftClear.contains(p.login))
            result.leftClear.append(p.login);
    }
    return result;
}

int UsersCatalog::passwordLength() const
{
    // The length comes from the column's declaration as the result describes
    // it, the same way every dataset learns its field sizes, so it is the
    // database's own column and not the length our catalog script would give
    // it: catalogs created by other tools keep shorter passwords.
    Dataset dataset(&m_connection);
    dataset.setSql(QStringLiteral("select password from i_user where 1=0"));
    dataset.open();
    const int length = dataset.fieldCount() > 0 ? dataset.field(0).size : 0;
    dataset.close();
    return length;
}

QList<UserGroup> UsersCatalog::usersWithGroups() const
{
    QSqlQuery q = m_connection.execute(QStringLiteral("SELECT loginname, group_id FROM i_user ORDER BY loginname"));
    QList<UserGroup> users;
    while (q.next())
        users.append({q.value(0).toString(), q.value(1).toString()});
    return users;
}
