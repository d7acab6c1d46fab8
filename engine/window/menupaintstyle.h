#pragma once

#include <QColor>
#include <QProxyStyle>

class QWidget;

/// Flat menu painting of the base-form windows: a gradient behind the menu
/// items and fixed colours for the bar, the selected item and check marks.
/// It wraps the application's style and changes nothing but menus.
class MenuPaintStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit MenuPaintStyle(QObject *parent = nullptr);

    /// Gradient background of menu items (on by default).
    bool gradient = true;
    /// Menu background: the desktop-background system colour.
    QColor color;
    /// Check marks and checked items: blue.
    QColor checkedColor = QColor(0, 0, 255);
    /// Menu bar background: bright green.
    QColor menuBarColor = QColor(0, 255, 0);
    /// Highlighted item: red.
    QColor selectColor = QColor(255, 0, 0);
    /// Text of disabled entries: grey.
    QColor disabledColor = QColor(0x80, 0x80, 0x80);
    /// The icon column at the left of the drop-down menus; invalid means the
    /// menu colour (the base windows leave it so, the main window makes it blue).
    QColor iconBackColor;

    /// Converts a colour value as the catalog and the old resources write it
    /// ($BBGGRR, red in the low byte) to a QColor. Values with the top bit set
    /// name a system colour; only index 1 (desktop background) is known.
    static QColor fromBgr(quint32 value);

    /// Gives every menu bar and menu inside \a window its menu style: the one
    /// set with setStyleFor(), else the one shared by all windows. Returns it.
    static MenuPaintStyle *applyTo(QWidget *window);

    /// Makes \a style the menu style of \a window (for windows whose menus are
    /// painted with colours of their own). The style must outlive the window's
    /// menus; give it the application as parent.
    static void setStyleFor(QWidget *window, MenuPaintStyle *style);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    /// Menu items get room for the gradient gutter and the sub-menu arrow.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
};
