// tavren-admin: creates catalogs and the demo company, checks catalogs and
// manages the stored connection string. The work is done in AdminTool.
#include "catalog/tools/admintool.h"
#include "sql/connectionstring.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

/// Overwrites the password in every connection string of the command line
/// with '*', once the arguments are copied: on Linux /proc/<pid>/cmdline (what
/// ps shows to every user) reads these very bytes. A password typed there was
/// visible from the start until now, which is why --help advises against it.
void hidePasswords(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const auto spans = ConnectionString::passwordSpans(argument);
        const std::size_t length = std::strlen(argv[i]);
        for (const auto &[start, end] : spans) {
            const auto from = std::size_t(argument.left(start).toLocal8Bit().size());
            const auto to = std::min(length, std::size_t(argument.left(end).toLocal8Bit().size()));
            if (from < to)
                std::memset(argv[i] + from, '*', to - from);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavren-admin"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // arguments() reads argv each time it is called: copy first, then hide.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    hidePasswords(argc, argv);
    const int status = AdminTool::run(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
