// tavren-admin: creates catalogs and the demo company, checks catalogs and
// manages the stored connection string. The work is done in AdminTool.
#include "admintool.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavren-admin"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const int status = AdminTool::run(arguments, out, err);
    out.flush();
    err.flush();
    return status;
}
