#pragma once

#include <QByteArray>
#include <QString>

/// Reading back what an export wrote into an .xlsx file, for the grid and
/// export tests: the file is a zip of XML parts.
namespace XlsxReading {

/// \a path's entry \a member, read with unzip; empty when it cannot be read.
QByteArray unzipped(const QString &path, const QString &member);

/// The cell \a ref ("B2") of sheet XML \a sheet, whole ("<c r=\"B2\" ...>...</c>"); empty when missing.
QString cell(const QString &sheet, const QString &ref);

} // namespace XlsxReading
