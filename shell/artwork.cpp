/*
 * Paints the program's pictures with QPainter onto new pixmaps of the caller's size, first grown
 * to at least 1×1 so that an empty or negative size still gives something to paint on. The
 * drawSkyline helper stands a row of rectangular buildings with grids of lit windows on the bottom
 * edge of a given rectangle. background uses it twice as a back and a front layer, and
 * aboutPicture uses it once. Every position and size is a fraction of the pixmap's width or
 * height, so each picture scales with the size asked for.
 */
#include "shell/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

/// A row of office buildings standing on the bottom edge of \a area.
void drawSkyline(QPainter &p, const QRectF &area, const QColor &colour)
{
    // Relative widths and heights of the buildings, left to right.
    static const double widths[] = {0.07, 0.05, 0.09, 0.06, 0.08, 0.05, 0.1, 0.07, 0.06, 0.09, 0.05, 0.08, 0.06, 0.09};
    // The widths add up to exactly 1.0, so the fourteen buildings span the whole area. A height of
    // 1.0 reaches the area's top.
    static const double heights[] = {0.35, 0.55, 0.8, 0.45, 1.0, 0.6, 0.7, 0.9, 0.5, 0.75, 0.4, 0.65, 0.85, 0.5};
    double x = area.left();
    p.setPen(Qt::NoPen);
    // The loop ends at the last building or at the area's right edge, whichever comes first.
    for (int i = 0; i < int(sizeof widths / sizeof widths[0]) && x < area.right(); ++i) {
        const double w = widths[i] * area.width();
        const double h = heights[i] * area.height();
        // Each building is drawn at 92% of its slot, leaving a gap before the next one. For a
        // 640-wide area the first slot is 44.8 px and its block 41.2 px.
        const QRectF block(x, area.bottom() - h, w * 0.92, h);
        p.setBrush(colour);
        p.drawRect(block);
        // Lit windows in a regular grid.
        p.setBrush(QColor(255, 236, 170, 160));
        // The window cell is a fifth of the slot width but at least 4 px. For a 50 px slot, cell
        // is 10: windows 6×8 px, rows every 16 px, columns every 14 px.
        const double cell = qMax(4.0, w / 5.0);
        for (double wy = block.top() + cell; wy < block.bottom() - cell; wy += cell * 1.6)
            for (double wx = block.left() + cell * 0.6; wx < block.right() - cell; wx += cell * 1.4)
                p.drawRect(QRectF(wx, wy, cell * 0.6, cell * 0.8));
        // x advances by the full slot width, not the drawn width, so the gaps stay inside each
        // slot.
        x += w;
    }
}

} // namespace

QPixmap Artwork::background(const QSize &size)
{
    QPixmap pix(size.expandedTo(QSize(1, 1)));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(pix.size()));

    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(0x1c, 0x3f, 0x6e));
    sky.setColorAt(0.55, QColor(0x5b, 0x8f, 0xc7));
    sky.setColorAt(1.0, QColor(0xd8, 0xe8, 0xf6));
    p.fillRect(r, sky);

    // A low sun behind the city.
    QRadialGradient sun(QPointF(r.width() * 0.72, r.height() * 0.62), r.height() * 0.35);
    sun.setColorAt(0.0, QColor(255, 244, 200, 230));
    sun.setColorAt(1.0, QColor(255, 244, 200, 0));
    p.fillRect(r, sun);

    // The back layer starts at 45% of the height and is paler. The darker front layer starts at
    // 62% and is shifted right by 3% of the width, so its buildings do not sit exactly over the
    // back row's.
    drawSkyline(p, QRectF(0, r.height() * 0.45, r.width(), r.height() * 0.55), QColor(0x23, 0x34, 0x4d, 235));
    drawSkyline(p, QRectF(r.width() * 0.03, r.height() * 0.62, r.width(), r.height() * 0.38), QColor(0x12, 0x1d, 0x2e, 245));

    // The program's name, large and faint, in the upper part.
    QFont f(QStringLiteral("標楷體"));
    // The title is a ninth of the picture's height, at least 12 px; a 720 px tall background gets
    // an 80 px font.
    f.setPixelSize(qMax(12, int(r.height() / 9)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 150));
    p.drawText(QRectF(0, r.height() * 0.08, r.width(), r.height() * 0.25), Qt::AlignCenter,
               QStringLiteral("Tavren 企業管理系統"));
    return pix;
}

QPixmap Artwork::loginEmblem(const QSize &size)
{
    QPixmap pix(size.expandedTo(QSize(1, 1)));
    // Transparent first, so the corners outside the rounded rectangle stay see-through.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(pix.size()));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x2f, 0x6d, 0xb5));
    g.setColorAt(1, QColor(0x12, 0x36, 0x66));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x0b, 0x24, 0x47), 1));
    // A half-pixel inset keeps the 1 px border inside the pixmap.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // A key: ring and bit.
    p.setPen(QPen(QColor(0xff, 0xd7, 0x5e), qMax(2.0, r.height() / 10)));
    p.setBrush(Qt::NoBrush);
    const double d = r.height() * 0.42;
    // The ring is 42% of the height across, centred vertically, with its left edge at 16% of the
    // width. For 48×48 that is a 20.16 px ring at (7.68, 13.92).
    const QRectF ring(r.width() * 0.16, (r.height() - d) / 2, d, d);
    p.drawEllipse(ring);
    const double y = r.center().y();
    // The shaft runs from the ring to 86% of the width. The two teeth hang at 74% and 84%, 16% and
    // 12% of the height long.
    p.drawLine(QPointF(ring.right(), y), QPointF(r.width() * 0.86, y));
    p.drawLine(QPointF(r.width() * 0.74, y), QPointF(r.width() * 0.74, y + r.height() * 0.16));
    p.drawLine(QPointF(r.width() * 0.84, y), QPointF(r.width() * 0.84, y + r.height() * 0.12));
    return pix;
}

QPixmap Artwork::aboutPicture(const QSize &size)
{
    QPixmap pix(size.expandedTo(QSize(1, 1)));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(pix.size()));
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(0x2a, 0x52, 0x8a));
    sky.setColorAt(1, QColor(0xb9, 0xd4, 0xef));
    p.fillRect(r, sky);
    drawSkyline(p, QRectF(0, r.height() * 0.35, r.width(), r.height() * 0.65), QColor(0x16, 0x25, 0x3b));
    QFont f(QStringLiteral("標楷體"));
    // The name is sized from the width, a 4.5th of it and at least 10 px, so the word fits across
    // the narrow picture.
    f.setPixelSize(qMax(10, int(r.width() / 4.5)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, r.height() * 0.06, r.width(), r.height() * 0.25), Qt::AlignCenter, QStringLiteral("Tavren"));
    return pix;
}
