#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <Qt>

/// One printable element of a band: a text, a field, an expression, a total,
/// a line, a rectangle or an image.
///
/// Geometry is in millimetres, relative to the band's top left corner at the
/// page's left margin, so that a template prints the same on any device; the
/// font size is in points. What a kind does not use stays at its default and
/// is not written to the file.
struct ReportItem
{
    enum class Kind { Text, Field, Expression, Aggregate, Line, Rect, Image };
    enum class Aggregate { Sum, Count, Average };
    /// Border sides of a text-like item.
    enum Border { NoBorder = 0, Left = 1, Top = 2, Right = 4, Bottom = 8 };

    Kind kind = Kind::Text;
    QRectF rect;                ///< mm, within the band
    QString text;               ///< Text: the words; Expression: text with [Page], [PageCount], [PrintDate], [PrintTime], [Pipeline.field]
    QString pipeline;           ///< Field, Aggregate: "DBPipeline1", "DBPipeline2" or "DBPipeline3"
    QString field;              ///< Field, Aggregate: the field's name
    Aggregate aggregate = Aggregate::Sum;
    QString format;             ///< number ("#,##0.00"), date ("yyyy/MM/dd") or boolean ("是;否") format

    // A TrueType face: the PDF writer maps its glyphs back to characters
    // reliably, so the words of a PDF can be searched and copied.
    QString fontFamily = QStringLiteral("AR PL UMing TW");
    double fontSize = 10;       ///< points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    QColor background;          ///< invalid: transparent
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    int borders = NoBorder;     ///< Border flags
    double lineWidth = 0.2;     ///< mm: borders, lines and rectangle outlines
    QByteArray image;           ///< Image: PNG or JPEG bytes, kept in the file

    /// Prints words (everything but lines, rectangles and images).
    bool isTextual() const { return kind != Kind::Line && kind != Kind::Rect && kind != Kind::Image; }
};
