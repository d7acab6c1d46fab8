#pragma once

#include <QString>
#include <QVariantList>

/// One statement to send: its text with "?" placeholders and the values bound to them in order.
struct SqlStatement
{
    QString sql;
    QVariantList values;
};
