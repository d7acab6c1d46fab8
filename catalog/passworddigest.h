#pragma once

#include <QByteArray>
#include <QString>

/// The two forms a password takes in i_user.password, and the check of a typed
/// password against either.
///
/// Clear text is the default, because other programs reading the same catalog
/// expect it. A catalog converted with "tavren-admin protect-passwords" holds
/// salted PBKDF2-HMAC-SHA256 values instead, written as one marked text
///
///     pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
///
/// so that a clear password and a hash can never be taken for one another
/// (a clear password that happens to begin with the marker is a hash to us;
/// the converter would not touch it either). The iteration count is stored
/// with each value, so it can be raised later without breaking older values.
class PasswordDigest
{
public:
    /// The start of every hashed value.
    static QString marker() { return QStringLiteral("pbkdf2-sha256$"); }
    /// Iterations for new hashes. Qt's PBKDF2 spends about 0.17 s of processor
    /// time on these (measured on the development machine): a login stays well
    /// under a second, while every guess at a stolen value costs the same.
    static constexpr int iterations = 100000;
    /// Bytes of random salt for each new hash.
    static constexpr int saltBytes = 16;
    /// Bytes of derived key (the SHA-256 output).
    static constexpr int keyBytes = 32;
    /// Stored values that claim more iterations than this are refused rather
    /// than computed: a login must not hang on a damaged or hostile row.
    static constexpr int maxIterations = 1000000;

    /// True when \a stored (as read from the catalog) is a hashed value.
    static bool isHashed(const QString &stored);

    /// \a password hashed with a new random salt and `iterations` (or the
    /// count set with setNewHashRounds()).
    static QString hash(const QString &password);
    /// Sets the iterations of the hashes hash() makes from now on; for tests
    /// that hash hundreds of passwords, which would otherwise spend minutes
    /// under the sanitizers. Each stored value keeps its own count, so every
    /// value stays checkable.
    static void setNewHashRounds(int rounds);
    /// \a password hashed with \a salt and \a rounds; for tests and known answers.
    static QString hash(const QString &password, const QByteArray &salt, int rounds);

    /// The length of the text hash() writes: what i_user.password must hold.
    static int hashedLength();

    /// Whether \a typed is the password \a stored keeps. A hashed value is
    /// checked by recomputing it and comparing in constant time; a damaged
    /// one matches nothing. A clear value must equal \a typed exactly, case
    /// included (the caller trims both as the login has always done).
    static bool matches(const QString &stored, const QString &typed);

    /// Compares \a a and \a b in time that depends on their lengths only.
    static bool equalInConstantTime(const QByteArray &a, const QByteArray &b);
};
