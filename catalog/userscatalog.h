#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Connection;

/// What the login check reads of one user.
struct UserLogin
{
    QString password;  ///< i_user.password as stored (blanks around it do not count)
    QString username;  ///< i_user.username as stored: the display name
    bool disabled = false;    ///< i_user.disabled; false where the catalog has no such column
    bool mustChange = false;  ///< i_user.must_change; false where the catalog has no such column
};

/// A user and his group, as the catalog check lists them.
struct UserGroup
{
    QString loginName;  ///< i_user.loginname as stored
    QString groupId;    ///< i_user.group_id as text
};

/// What i_user says of a login name with a password.
enum class LoginCheck {
    Ok,             ///< the user exists and the password matches
    NoUser,         ///< no user has that login name, or the user is disabled
    WrongPassword,  ///< the first row of that login name keeps another password
    MustChange      ///< the password matches, and the user is to choose a new one before working
};

/// How the catalog keeps its passwords (see PasswordDigest).
enum class PasswordForm {
    NoUsers,    ///< i_user holds no row
    ClearText,  ///< every password in clear text, as other programs expect
    Hashed,     ///< every password a salted hash
    Mixed       ///< some of each: users added in clear text since the conversion
};

/// What "protect-passwords" did.
struct PasswordProtection
{
    int converted = 0;      ///< clear passwords replaced by their hashes
    int alreadyHashed = 0;  ///< rows left as they were
    int widenedFrom = 0;    ///< the column's former length when it was widened, else 0
    QStringList changedMeanwhile;  ///< users whose password changed while it was hashed: done again from the new one
    QStringList leftClear;         ///< users whose password kept changing: left in clear text for the next run
};

/// Every read and write of i_user: the users, their passwords and groups.
///
/// Login names and passwords are typed by the user, so they reach the server
/// only as bound values; the server's own comparison (its collation) decides
/// whether a login name matches, as it does for every other statement keyed by
/// it. Each function runs one statement and throws DbError when it fails.
class UsersCatalog
{
public:
    /// Works on \a connection, which must outlive this object.
    explicit UsersCatalog(Connection &connection);

    /// The row of \a loginName, the first the server returns when there are
    /// several; nothing when no user has that login name (never one with a NUL).
    std::optional<UserLogin> loginRow(const QString &loginName) const;

    /// Whether \a name logs in with \a pass (both trimmed by the caller),
    /// without a word to the user; \a username receives the display name, as
    /// stored, when they match (Ok or MustChange). Only the first row of
    /// \a name is compared. A disabled user is answered NoUser, exactly as a
    /// name nobody has, so the login tells a stranger nothing about him.
    LoginCheck verifylogin(const QString &name, const QString &pass, QString *username = nullptr) const;

    /// Stores \a password for \a loginName as given; returns the number of rows
    /// changed (0 when no user has that login name). A password holding a NUL
    /// is refused with DbError(Field) before anything is sent.
    int changePassword(const QString &loginName, const QString &password);

    /// Stores the new password \a password of \a loginName in the form the
    /// catalog uses: hashed once any password is hashed, else clear text; the
    /// user no longer has to change it (must_change, where the catalog has it).
    /// Returns the number of rows changed.
    int storePassword(const QString &loginName, const QString &password);

    /// Which form the stored passwords take.
    PasswordForm passwordForm() const;
    /// True when new passwords are to be stored hashed (Hashed or Mixed).
    bool storesHashes() const;

    /// The length i_user.password gets when it is too narrow for a hash.
    static constexpr int protectedPasswordLength = 128;

    /// Replaces every clear password by its salted hash; hashed values stay as
    /// they are, so running it again changes nothing.
    ///
    /// The hashes are slow on purpose (a tenth of a second or more each), so
    /// they are all computed before any lock is taken; then one short
    /// transaction writes them, each UPDATE keyed by the clear value it was
    /// computed from. A password changed meanwhile (a user in 修改密碼) is thus
    /// never overwritten: its row matches nothing, and it is hashed again from
    /// its new value in a next round (changedMeanwhile); one still changing
    /// after a few rounds is left as it is (leftClear). \a beforeWriting runs
    /// between hashing and each write (tests change a password there).
    ///
    /// A column too narrow for a hash is first widened to
    /// protectedPasswordLength where the server allows it; when it cannot be,
    /// throws DbError saying so and nothing is changed.
    PasswordProtection protectPasswords(const std::function<void()> &beforeWriting = {});

    /// The number of characters i_user.password holds, as the server declares
    /// it; 0 when it declares no limit.
    int passwordLength() const;

    /// Every user with his group, ordered by login name.
    QList<UserGroup> usersWithGroups() const;

    /// True when i_user has \a column (the optional disabled and must_change).
    bool hasColumn(QLatin1StringView column) const;

private:
    Connection &m_connection;
};
