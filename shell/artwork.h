#pragma once

#include <QPixmap>
#include <QSize>

/// The program's pictures, drawn in code so that the client carries no image
/// files: the main window's background, the login dialog's emblem and the
/// About box's picture.
class Artwork
{
public:
    /// Background of the main window's client area, drawn for \a size.
    static QPixmap background(const QSize &size);
    /// The small emblem at the top left of the login dialog.
    static QPixmap loginEmblem(const QSize &size);
    /// The tall picture at the left of the About box.
    static QPixmap aboutPicture(const QSize &size);
};
