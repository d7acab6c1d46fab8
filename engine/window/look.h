#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLineEdit;
class QWidget;

/// The colours and fonts the program's windows share, the shell's dialogs and
/// the data forms alike. The colour names are the ones the window layouts use
/// ("sky blue", "money green", ...), kept in one place so every window paints
/// the same shade.
class Look
{
public:
    static QColor skyBlue();        ///< the sky-blue of the login and password dialogs and the status bar
    static QColor moneyGreen();     ///< the login panel
    static QColor buttonFace();     ///< plain dialog background
    static QColor activeBorder();   ///< background of the About title
    static QColor gradientActiveCaption(); ///< background of the setup dialog
    static QColor blue();
    static QColor green();
    static QColor red();

    /// A font of \a family at \a pixels pixels high (the families fall back to
    /// installed equivalents through the application's font substitutions).
    static QFont font(const QString &family, int pixels, bool bold = false);

    /// Fills \a widget's background with \a colour.
    static void setBackground(QWidget *widget, const QColor &colour);
    /// Sets the text colour of \a widget.
    static void setTextColour(QWidget *widget, const QColor &colour);
    /// Makes \a edit a password field that shows "*" for every typed character.
    static void makePasswordField(QLineEdit *edit);
};
