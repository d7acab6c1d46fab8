/*
 * Writes and checks password values in the marked PBKDF2 form, while still accepting clear text.
 * hash() draws a random salt and writes the marker, rounds, salt and key, separated by "$".
 * matches() splits a stored value back into those three parts and refuses malformed or
 * out-of-range ones. It then recomputes the key from the typed password and compares the two in
 * constant time.
 */
#include "catalog/passworddigest.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds,
                                              PasswordDigest::keyBytes);
}

// With AbortOnBase64DecodingErrors, any bad character makes decoding fail. Failure returns an
// empty array, which matches() treats as a damaged value.
QByteArray strictBase64(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

// Process-wide and changed only by setNewHashRounds(). The hash() overload that takes explicit
// rounds does not use it.
int newHashRounds = PasswordDigest::iterations;

} // namespace

bool PasswordDigest::isHashed(const QString &stored)
{
    return stored.trimmed().startsWith(marker());
}

QString PasswordDigest::hash(const QString &password)
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return hash(password, salt, newHashRounds);
}

void PasswordDigest::setNewHashRounds(int rounds)
{
    // Clamped to 1..maxIterations, so matches() accepts every value hash() writes.
    newHashRounds = qBound(1, rounds, maxIterations);
}

QString PasswordDigest::hash(const QString &password, const QByteArray &salt, int rounds)
{
    return marker() + QString::number(rounds) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64())
        + QLatin1Char('$') + QString::fromLatin1(derive(password, salt, rounds).toBase64());
}

int PasswordDigest::hashedLength()
{
    // The base64 of saltBytes and keyBytes always has the same length, so any password and salt
    // give the same total. Only the digit count of the rounds changes it.
    return int(hash(QString(), QByteArray(saltBytes, '\0'), iterations).size());
}

bool PasswordDigest::matches(const QString &stored, const QString &typed)
{
    const QString value = stored.trimmed();
    // An unmarked value is compared untrimmed and case-sensitively.
    if (!value.startsWith(marker()))
        return stored == typed;

    const QStringList parts = value.mid(marker().size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int rounds = parts.at(0).toInt(&ok);
    if (!ok || rounds < 1 || rounds > maxIterations)
        return false;
    const QByteArray salt = strictBase64(parts.at(1));
    const QByteArray key = strictBase64(parts.at(2));
    // An empty salt is refused, and the key must decode to exactly keyBytes.
    if (salt.isEmpty() || key.size() != keyBytes)
        return false;
    return equalInConstantTime(derive(typed, salt, rounds), key);
}

bool PasswordDigest::equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
