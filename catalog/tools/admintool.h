#pragma once

#include <QStringList>

class QTextStream;

/// The commands of tavren-admin, kept apart from main() so that tests can run
/// them directly.
///
/// Exit status: 0 success (a clean catalog for "check"); 1 the command failed
/// or "check" found problems; 2 wrong usage, or the database cannot be reached.
class AdminTool
{
public:
    enum Status { Success = 0, Failure = 1, UsageError = 2 };

    /// Runs the command line \a arguments (without the program name), writing
    /// results to \a out and messages to \a err. Never throws.
    static int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

    /// The text of "tavren-admin --help".
    static QString helpText();
};
