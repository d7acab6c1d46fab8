/*
 * Reads and changes, in sys_grouppo, the six rights a group holds on a menu entry. rightNames()
 * and rightColumns() line up by index, and parseRights() turns words from either list into six
 * flags. grant() and revoke() first run checkTarget(), which checks the entry name, the group, the
 * menu entry and that at most one row exists. They then insert or update, and revoke() also
 * deletes a row left with no right. writeStatements() instead replaces the row outright: delete,
 * then an optional insert.
 */
#include "catalog/rightsadmin.h"

#include "catalog/catalognames.h"
#include "catalog/useradmin.h"
#include "core/dberror.h"
#include "core/field.h"
#include "sql/connection.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

bool asBool(const QVariant &value)
{
    // A null column reads as no right.
    return !value.isNull() && value.toBool();
}

} // namespace

RightsAdmin::RightsAdmin(Connection &connection) : m_connection(connection) {}

const QStringList &RightsAdmin::rightNames()
{
    // Index i names the right stored in rightColumns().at(i). parseRights(), show() and
    // setChosen() all rely on this order.
    static const QStringList names{QStringLiteral("新增"), QStringLiteral("修改"), QStringLiteral("刪除"),
                                   QStringLiteral("瀏覽"), QStringLiteral("打印"), QStringLiteral("審核")};
    return names;
}

const QStringList &RightsAdmin::rightColumns()
{
    namespace G = Catalog::SysGrouppo;
    static const QStringList columns{QString(G::newaddop), QString(G::editop),  QString(G::delop),
                                     QString(G::browerop), QString(G::printop), QString(G::auditing)};
    return columns;
}

std::optional<std::array<bool, 6>> RightsAdmin::parseRights(const QStringList &words, QString *unknown)
{
    std::array<bool, 6> rights{};
    // An empty word list grants every right.
    if (words.isEmpty()) {
        rights.fill(true);
        return rights;
    }
    for (const QString &word : words) {
        // Display names must match exactly, column names match after lowering, and one alternate
        // spelling maps to index 4, the printop column. Example: {"editop", "DELOP"} sets indices
        // 1 and 2. Any unknown word is reported through unknown and fails the whole parse.
        int at = rightNames().indexOf(word);
        if (at < 0)
            at = rightColumns().indexOf(word.toLower());
        if (at < 0 && word == QStringLiteral("列印"))
            at = 4;
        if (at < 0) {
            if (unknown)
                *unknown = word;
            return std::nullopt;
        }
        rights[std::size_t(at)] = true;
    }
    return rights;
}

QList<EntryRights> RightsAdmin::show(const QString &group) const
{
    QSqlQuery q = m_connection.execute(
        QStringLiteral("select g.menu_name, m.menu_caption, g.newaddop, g.editop, g.delop, g.browerop, g.printop, g.auditing "
                       "from sys_grouppo g left join sys_menuitem m on m.menu_name=g.menu_name "
                       "where g.group_id=? order by g.menu_name"),
        {group});
    QList<EntryRights> list;
    while (q.next()) {
        const QString menu = q.value(0).toString();
        // Rows are ordered by menu_name, so duplicate rows for one entry are adjacent. They are
        // counted in rows, and only the first row's rights are kept.
        if (!list.isEmpty() && list.last().menuName == menu) {
            ++list.last().rows;
            continue;
        }
        EntryRights e{menu, q.value(1).toString()};
        for (int i = 0; i < 6; ++i)
            e.rights[std::size_t(i)] = asBool(q.value(2 + i));
        list.append(e);
    }
    return list;
}

int RightsAdmin::checkTarget(const QString &group, const QString &menuName) const
{
    // The name is checked before any query runs.
    UserAdmin::checkValue(menuName, QStringLiteral("選單名稱"), 0);
    UserAdmin users(m_connection);
    if (!users.groupKnown(group))
        throw DbError::refused(QStringLiteral("群組「%1」不存在；請先新增這個群組。").arg(group));
    QSqlQuery m = m_connection.execute(QStringLiteral("select count(*) from sys_menuitem where menu_name=?"), {menuName});
    if (!m.next() || m.value(0).toInt() == 0)
        throw DbError::refused(QStringLiteral("選單中沒有名稱為「%1」的項目（sys_menuitem.menu_name，大小寫須相符）。").arg(menuName));
    // Releases the first result before the second statement runs on the same connection.
    m.finish();
    QSqlQuery q = m_connection.execute(QStringLiteral("select count(*) from sys_grouppo where group_id=? and menu_name=?"),
                                       {group, menuName});
    const int rows = q.next() ? q.value(0).toInt() : 0;
    // More than one row is refused, and nothing is written.
    if (rows > 1)
        throw DbError::refused(QStringLiteral("群組「%1」在項目「%2」上有 %3 筆權限資料，這使表單沒有任何權限；"
                                              "請先刪除重複的 sys_grouppo 資料，只留一筆。資料沒有改變。")
                                   .arg(group, menuName)
                                   .arg(rows));
    return rows;
}

Connection::Statement RightsAdmin::insertStatement(const QString &group, const QString &menuName,
                                                   const std::array<bool, 6> &rights) const
{
    QVariantList values{group, menuName};
    for (bool r : rights)
        values << m_connection.dialect().bindable(FieldType::Boolean, r);
    // Eight placeholders: the group, the menu entry and the six rights in rightColumns() order.
    return {QStringLiteral("insert into sys_grouppo (group_id, menu_name, %1) values (?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(rightColumns().join(QStringLiteral(", "))),
            values};
}

void RightsAdmin::insertRow(const QString &group, const QString &menuName, const std::array<bool, 6> &rights)
{
    const Connection::Statement st = insertStatement(group, menuName, rights);
    m_connection.execute(st.sql, st.values);
}

void RightsAdmin::setChosen(const QString &group, const QString &menuName, const std::array<bool, 6> &chosen, bool value)
{
    // The same bound value is repeated for each chosen column.
    const QVariant bound = m_connection.dialect().bindable(FieldType::Boolean, value);
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < 6; ++i) {
        if (chosen[std::size_t(i)]) {
            sets << rightColumns().at(i) + QStringLiteral("=?");
            values << bound;
        }
    }
    // When no right is chosen, no statement is sent.
    if (sets.isEmpty())
        return;
    values << group << menuName;
    m_connection.execute(
        QStringLiteral("update sys_grouppo set %1 where group_id=? and menu_name=?").arg(sets.join(QStringLiteral(", "))),
        values);
}

void RightsAdmin::grant(const QString &group, const QString &menuName, const std::array<bool, 6> &rights)
{
    // The check and the write run in the same runInWriteTransaction call, so the choice between
    // insert and update uses the count read inside it.
    m_connection.runInWriteTransaction([&] {
        if (checkTarget(group, menuName) == 0)
            insertRow(group, menuName, rights);
        else
            setChosen(group, menuName, rights, true);
    });
}

bool RightsAdmin::revoke(const QString &group, const QString &menuName, const std::array<bool, 6> &rights)
{
    bool had = false;
    UserAdmin(m_connection).protectUsersRight([&] {
        had = checkTarget(group, menuName) > 0;
        // There is no row, so nothing changes and revoke() returns false.
        if (!had)
            return;
        setChosen(group, menuName, rights, false);
        const QVariant no = m_connection.dialect().bindable(FieldType::Boolean, false);
        // A row with no right left is no row: the entry reads as never granted.
        QStringList none;
        QVariantList keys{group, menuName};
        for (const QString &column : rightColumns()) {
            // Example: newaddop gives "(newaddop is null or newaddop=?)" with a bound false. The
            // row is deleted only when all six columns hold.
            none << QStringLiteral("(%1 is null or %1=?)").arg(column);
            keys << no;
        }
        m_connection.execute(
            QStringLiteral("delete from sys_grouppo where group_id=? and menu_name=? and %1").arg(none.join(QStringLiteral(" and "))),
            keys);
    });
    return had;
}

QVector<Connection::Statement> RightsAdmin::writeStatements(const QString &group, const QString &menuName,
                                                            const std::array<bool, 6> &rights) const
{
    QVector<Connection::Statement> statements{
        {QStringLiteral("delete from sys_grouppo where group_id=? and menu_name=?"), {group, menuName}}};
    // When every right is false, only the delete runs, and the entry reads as never granted.
    if (std::any_of(rights.begin(), rights.end(), [](bool r) { return r; }))
        statements << insertStatement(group, menuName, rights);
    return statements;
}

void RightsAdmin::writeRights(const QString &group, const QString &menuName, const std::array<bool, 6> &rights)
{
    // The statements run one at a time, with no transaction opened here.
    for (const Connection::Statement &st : writeStatements(group, menuName, rights))
        m_connection.execute(st.sql, st.values);
}
