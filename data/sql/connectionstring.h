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

    /// The key of the password in every string this program reads.
    static QString passwordKey() { return QStringLiteral("Password"); }
    /// True when the string holds a password that is not empty.
    bool hasPassword() const { return !value(passwordKey()).isEmpty(); }

    /// The key that turns reading on demand on: "Load On Demand=Yes". The
    /// document window then reads its list with the approval condition at the
    /// server and each document's lines when it is first visited, instead of
    /// every table whole. Off when absent.
    static QString loadOnDemandKey() { return QStringLiteral("Load On Demand"); }
    /// Whether \a key holds a yes: "Yes", "True" or "1", in any case.
    bool isOn(const QString &key) const;
    /// Whether the connection string \a text asks for reading on demand.
    static bool loadsOnDemand(const QString &text) { return parse(text).isOn(loadOnDemandKey()); }

    /// Where the password's values stand in \a text, as [start, end) character
    /// ranges (the value as written, quotes included), so that a caller can
    /// blank them where the text is visible to others (a command line).
    static QList<QPair<int, int>> passwordSpans(const QString &text);

private:
    static ConnectionString parse(const QString &text, QList<QPair<int, int>> *passwordSpans);

    QList<Pair> m_pairs;
};
