#pragma once

#include <QList>
#include <QPair>
#include <QString>

/// An OLE DB style connection string: "Key=Value;Key=Value".
///
/// Keys keep their order and spelling, so a string read from the store and
/// written back is unchanged. Keys are looked up without regard to case.
/// Values that hold ";" or "=" (or start with a quote or blank) are written in
/// double quotes with inner double quotes doubled, and read back the same way;
/// anything else is taken literally, including blanks at the end, which the
/// setup dialog's strings carry.
class ConnectionString
{
public:
    using Pair = QPair<QString, QString>;

    ConnectionString() = default;
    /// Parses \a text; pieces without "=" are kept as keys with empty values.
    static ConnectionString parse(const QString &text);

    /// Builds the text again, quoting values where needed.
    QString toString() const;

    /// Value of \a key (case-insensitive), or \a fallback when absent.
    QString value(const QString &key, const QString &fallback = QString()) const;
    bool contains(const QString &key) const;
    /// Replaces the value of \a key or appends the pair.
    void setValue(const QString &key, const QString &value);

    const QList<Pair> &pairs() const { return m_pairs; }

    /// Quotes \a value when it would otherwise change the meaning of the string.
    static QString quoteValue(const QString &value);

private:
    QList<Pair> m_pairs;
};
