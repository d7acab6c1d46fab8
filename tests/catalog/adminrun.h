#pragma once

#include "catalog/tools/admintool.h"

#include <QStringList>
#include <QTextStream>

/// What one run of the admin tool returned and wrote.
struct AdminRun
{
    int status = -1;
    QString out;
    QString err;
};

/// Runs the admin tool with \a arguments in this process, capturing its output.
inline AdminRun admin(const QStringList &arguments)
{
    AdminRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.status = AdminTool::run(arguments, out, err);
    out.flush();
    err.flush();
    return r;
}
