/*
 * Turns "Key=Value;Key=Value" text into an ordered list of key/value pairs and back. The private
 * parse() overload walks the text once by index: keys end at "=" or ";", and values end at ";"
 * unless they open with a quote. The same pass can also record where each Password value stands,
 * which is what passwordSpans() uses. toString() joins the pairs with ";" and quotes values
 * through quoteValue(). The lookups go through the list in order, compare keys without regard to
 * case, and take the first match.
 */
#include "sql/connectionstring.h"

namespace {

bool needsQuotes(const QString &value)
{
    if (value.isEmpty())
        return false;
    // A value with ";" or "=" would be cut or misread by parse(), so it is quoted. A value opening
    // with a quote would be read as a quoted value, so 'x is written as "'x".
    if (value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('=')))
        return true;
    const QChar first = value.front();
    return first == QLatin1Char('"') || first == QLatin1Char('\'');
}

} // namespace

QString ConnectionString::quoteValue(const QString &value)
{
    if (!needsQuotes(value))
        return value;
    QString inner = value;
    // Inner double quotes are doubled, so a"b becomes "a""b", and parse() turns each "" back into
    // one ".
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

ConnectionString ConnectionString::parse(const QString &text)
{
    return parse(text, nullptr);
}

QList<QPair<int, int>> ConnectionString::passwordSpans(const QString &text)
{
    QList<QPair<int, int>> spans;
    parse(text, &spans);
    return spans;
}

ConnectionString ConnectionString::parse(const QString &text, QList<QPair<int, int>> *passwordSpans)
{
    ConnectionString result;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        // Key: up to '=' or ';'. Leading blanks between pairs are not part of the key.
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        const int keyStart = i;
        while (i < n && text.at(i) != QLatin1Char('=') && text.at(i) != QLatin1Char(';'))
            ++i;
        // The key is trimmed, so "Data Source = x" gives the key "Data Source". The value is not
        // trimmed, so it keeps its blanks, trailing ones included.
        const QString key = text.mid(keyStart, i - keyStart).trimmed();
        QString value;
        if (i < n && text.at(i) == QLatin1Char('=')) {
            ++i;
            const int valueStart = i;
            // Only a quote right after "=" opens a quoted value. "Key= "x"" starts with a blank,
            // so it is read literally, quotes and all.
            if (i < n && (text.at(i) == QLatin1Char('"') || text.at(i) == QLatin1Char('\''))) {
                // Quoted value: the quote character doubled stands for itself.
                const QChar quote = text.at(i++);
                // If the closing quote never comes, this loop runs to the end of the text and the
                // rest of the text becomes the value.
                while (i < n) {
                    if (text.at(i) == quote) {
                        if (i + 1 < n && text.at(i + 1) == quote) {
                            value += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text.at(i++);
                }
                // Anything between the closing quote and the next ';' is dropped.
                while (i < n && text.at(i) != QLatin1Char(';'))
                    ++i;
            } else {
                while (i < n && text.at(i) != QLatin1Char(';'))
                    ++i;
                value = text.mid(valueStart, i - valueStart);
            }
            // The span runs from just after "=" to the ";" or the end, so it covers the quotes and
            // any dropped tail. "Password=ab;" gives {9, 11}. An empty password gives no span.
            if (passwordSpans && key.compare(passwordKey(), Qt::CaseInsensitive) == 0 && i > valueStart)
                passwordSpans->append({valueStart, i});
        }
        if (i < n && text.at(i) == QLatin1Char(';'))
            ++i;
        // Pieces with no key, as in ";;" or "=x", are dropped, so empty segments vanish from the
        // list.
        if (!key.isEmpty())
            result.m_pairs.append({key, value});
    }
    return result;
}

QString ConnectionString::toString() const
{
    QStringList parts;
    parts.reserve(m_pairs.size());
    for (const Pair &pair : m_pairs)
        parts.append(pair.first + QLatin1Char('=') + quoteValue(pair.second));
    return parts.join(QLatin1Char(';'));
}

QString ConnectionString::value(const QString &key, const QString &fallback) const
{
    for (const Pair &pair : m_pairs) {
        // If a key appears twice, the first occurrence wins.
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return fallback;
}

bool ConnectionString::contains(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void ConnectionString::setValue(const QString &key, const QString &value)
{
    for (Pair &pair : m_pairs) {
        // Only the first matching pair is replaced, and it keeps its original spelling of the key.
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    m_pairs.append({key, value});
}

bool ConnectionString::isOn(const QString &key) const
{
    // The value is trimmed, so " Yes " counts as on, while "on", "2" or an absent key count as
    // off.
    const QString v = value(key).trimmed();
    return v.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}
