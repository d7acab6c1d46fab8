/*
 * Builds small xlsx workbooks in memory for the import tests. workbook writes the XML parts of a
 * one-sheet workbook, with shared strings, number formats and cell styles taken from its
 * arguments, and passes them to zipOf. zipOf packs every part into a deflated zip held in memory
 * and returns its bytes. The caller supplies only the sheet's rows, as raw XML placed inside
 * sheetData.
 */
#pragma once

// Small workbooks for the import tests, packed with libzip as Excel packs them.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <zip.h>

namespace XlsxBuilder {

using Parts = QList<QPair<QString, QByteArray>>;

/// A zip of \a parts (name, content), deflated.
inline QByteArray zipOf(const Parts &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into an in-memory buffer source that starts empty, and ZIP_TRUNCATE
    // opens it as a new archive.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // An extra reference keeps the buffer alive after zip_close, which otherwise frees the source
    // the archive was opened on, so the written bytes can be read back.
    zip_source_keep(buffer);
    for (const auto &part : parts) {
        // The content must live until the archive is closed: libzip reads it then.
        auto *copy = static_cast<char *>(malloc(size_t(part.second.size()) + 1));
        memcpy(copy, part.second.constData(), size_t(part.second.size()));
        // The final argument 1 hands the copy to libzip, which frees it once it is done with it.
        zip_source_t *s = zip_source_buffer(archive, copy, zip_uint64_t(part.second.size()), 1);
        // ZIP_FL_OVERWRITE lets a later part with the same name replace the earlier one.
        const zip_int64_t index = zip_file_add(archive, part.first.toUtf8().constData(), s, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    }
    // Closing writes the whole archive into the buffer, and only then are the part copies read.
    zip_close(archive);
    QByteArray out;
    zip_source_open(buffer);
    // Seeking to the end and telling gives the archive's size in bytes, then the whole archive is
    // read from the start in one call.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(int(size));
    zip_source_read(buffer, out.data(), zip_uint64_t(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

/// A workbook whose first sheet's <sheetData> holds \a sheetData, with
/// \a shared strings and cell styles whose number formats are \a xfFormats
/// (custom formats from 164 as \a customFormats give them).
inline QByteArray workbook(const QByteArray &sheetData, const QStringList &shared = {},
                           const QList<int> &xfFormats = {0}, const QStringList &customFormats = {},
                           bool date1904 = false)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rns = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The workbookPr element appears only when date1904 is set, switching the workbook to the 1904
    // date base.
    QByteArray wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + ns + " " + rns + ">"
                    + (date1904 ? "<workbookPr date1904=\"1\"/>" : "")
                    + "<sheets><sheet name=\"工作表1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // These ids tie the sheet, shared strings and styles parts to the workbook, and rId1 is the
    // one the sheet entry points at.
    QByteArray rels = "<?xml version=\"1.0\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/styles\" Target=\"styles.xml\"/></Relationships>";
    // Each shared string is XML-escaped, and xml:space="preserve" keeps its leading and trailing
    // blanks; a cell refers to it by its position in shared.
    QByteArray sst = "<?xml version=\"1.0\"?><sst " + ns + ">";
    for (const QString &s : shared)
        sst += "<si><t xml:space=\"preserve\">" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    sst += "</sst>";
    QByteArray styles = "<?xml version=\"1.0\"?><styleSheet " + ns + "><numFmts>";
    // Custom formats are numbered from 164 in the order given, so with customFormats {"0.00%"}
    // that format gets id 164, and xfFormats {0, 164} makes style 1 use it.
    for (int i = 0; i < customFormats.size(); ++i)
        styles += "<numFmt numFmtId=\"" + QByteArray::number(164 + i) + "\" formatCode=\""
                  + customFormats[i].toHtmlEscaped().toUtf8() + "\"/>";
    styles += "</numFmts><cellStyleXfs><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs>";
    // Each entry of xfFormats becomes one cell style, in order, so a cell's s attribute picks the
    // format at that index; the default {0} gives a single general style.
    for (int f : xfFormats)
        styles += "<xf numFmtId=\"" + QByteArray::number(f) + "\" applyNumberFormat=\"1\"/>";
    styles += "</cellXfs></styleSheet>";
    const QByteArray sheet = "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + sheetData
                             + "</sheetData></worksheet>";
    // The content types part is only a bare root element.
    return zipOf({{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                  {QStringLiteral("xl/workbook.xml"), wb},
                  {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                  {QStringLiteral("xl/sharedStrings.xml"), sst},
                  {QStringLiteral("xl/styles.xml"), styles},
                  {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
}

} // namespace XlsxBuilder
