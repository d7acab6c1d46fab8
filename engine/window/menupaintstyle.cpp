/*
 * Paints menu bars, menus and menu items in flat colours with an icon gutter at each item's left.
 * applyTo() installs one shared style, or a window's own one set by setStyleFor(), on every menu
 * bar and menu under a window and on every submenu reachable from them. sizeFromContents()
 * enlarges items to fit the gutter, text and arrow, and drawPrimitive() and drawControl() paint
 * from the colour members, passing every other element to the base style.
 */
#include "window/menupaintstyle.h"

#include <QAction>
#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace {

// Windows' classic desktop-background colour: the menus of the old client took
// it from the desktop setting, which has no counterpart here.
const QColor desktopBackground(0x3A, 0x6E, 0xA5);
// A gutter's width is also kept free at each item's right for the submenu arrow.
constexpr int gutterWidth = 24;
// Dynamic property of a window that paints its menus with a style of its own.
constexpr char ownStyleProperty[] = "tavrenMenuStyle";

// seen ends the walk when a menu is reached twice or through a cycle; setStyle() is skipped when
// the style already matches, since each call repolishes the menu.
void styleMenuTree(QMenu *menu, QStyle *style, QSet<QMenu *> &seen)
{
    if (!menu || seen.contains(menu))
        return;
    seen.insert(menu);
    if (menu->style() != style)
        menu->setStyle(style);
    const auto actions = menu->actions();
    for (QAction *action : actions)
        styleMenuTree(action->menu(), style, seen);
}

} // namespace

// The default QProxyStyle constructor proxies the application's style; the parent destroys the
// instance with it.
MenuPaintStyle::MenuPaintStyle(QObject *parent)
    : QProxyStyle()
{
    setParent(parent);
    color = fromBgr(0x80000001u);
}

QColor MenuPaintStyle::fromBgr(quint32 value)
{
    // Any value with the high bit set maps to the one desktop colour. Otherwise the low byte is
    // red, then green, then blue: 0x00FF0000 gives pure blue.
    if (value & 0x80000000u) {
        // System colours: the menus only ever name the desktop background.
        return desktopBackground;
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void MenuPaintStyle::setStyleFor(QWidget *window, MenuPaintStyle *style)
{
    // Stored as a QObject pointer and read back by applyTo(); the window does not own the style.
    if (window)
        window->setProperty(ownStyleProperty, QVariant::fromValue(static_cast<QObject *>(style)));
}

MenuPaintStyle *MenuPaintStyle::applyTo(QWidget *window)
{
    // One shared instance owned by the application: a style must outlive every
    // widget that uses it, and menus can be rebuilt or reparented at any time.
    static QPointer<MenuPaintStyle> shared;
    // The QPointer turns null if the instance is destroyed, and a new one, again owned by qApp,
    // replaces it.
    if (!shared)
        shared = new MenuPaintStyle(qApp);
    if (!window)
        return shared;
    MenuPaintStyle *style = shared;
    // qobject_cast gives null when the property is unset or holds another object, leaving the
    // shared style.
    if (auto *own = qobject_cast<MenuPaintStyle *>(window->property(ownStyleProperty).value<QObject *>()))
        style = own;

    QSet<QMenu *> seen;
    const auto bars = window->findChildren<QMenuBar *>();
    // Bars first, then every QMenu child, which also reaches menus no bar opens; seen keeps each
    // menu from being walked twice.
    for (QMenuBar *bar : bars) {
        if (bar->style() != style)
            bar->setStyle(style);
        const auto actions = bar->actions();
        for (QAction *action : actions)
            styleMenuTree(action->menu(), style, seen);
    }
    const auto menus = window->findChildren<QMenu *>();
    for (QMenu *menu : menus)
        styleMenuTree(menu, style, seen);
    return style;
}

QSize MenuPaintStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                       const QSize &size, const QWidget *widget) const
{
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Separators keep the base size. Example with the 24-pixel gutter and text 60 pixels wide:
    // width at least 48 + 10 + 60 + 32 = 150; height at least font height plus 8.
    if (type == CT_MenuItem) {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (item && item->menuItemType != QStyleOptionMenuItem::Separator) {
            const QFontMetrics metrics(item->font);
            // '&' only marks a mnemonic and is not drawn, so it is left out of the measured width.
            const int textWidth = metrics.horizontalAdvance(QString(item->text).remove(QLatin1Char('&')));
            result.setWidth(qMax(result.width(), 2 * gutterWidth + 10 + textWidth + 32));
            result.setHeight(qMax(result.height(), metrics.height() + 8));
        }
    }
    return result;
}

void MenuPaintStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelMenuBar:
        painter->fillRect(option->rect, menuBarColor);
        return;
    case PE_PanelMenu:
        painter->fillRect(option->rect, color.lighter(185));
        return;
    case PE_FrameMenu:
        painter->save();
        painter->setPen(color.darker(130));
        // Shrunk by one pixel, since a one-pixel pen's rectangle would cover one pixel more than
        // the option's rectangle.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void MenuPaintStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case CE_MenuBarEmptyArea:
        painter->fillRect(option->rect, menuBarColor);
        return;
    case CE_MenuEmptyArea:
        painter->fillRect(option->rect, color.lighter(185));
        return;
    case CE_MenuBarItem: {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!item)
            break;
        // A pressed bar item counts as selected; a disabled one is never highlighted.
        const bool selected = item->state & (State_Selected | State_Sunken);
        const bool enabled = item->state & State_Enabled;
        painter->fillRect(item->rect, selected && enabled ? selectColor : menuBarColor);
        QPalette pal = item->palette;
        pal.setColor(QPalette::ButtonText,
                     selected && enabled ? QColor(Qt::white) : enabled ? QColor(Qt::black) : disabledColor);
        drawItemText(painter, item->rect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                     pal, true, item->text, QPalette::ButtonText);
        return;
    }
    case CE_MenuItem: {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!item)
            break;
        const QRect r = item->rect;
        // The whole item gets the panel colour, the same one as PE_PanelMenu, so items and gaps
        // match; with gradient the gutter then fades left to right from the icon colour into it.
        const QColor background = color.lighter(185);
        painter->save();
        painter->fillRect(r, background);
        QRect gutter(r.left(), r.top(), gutterWidth, r.height());
        const QColor iconBack = iconBackColor.isValid() ? iconBackColor : color;
        if (gradient) {
            QLinearGradient g(gutter.topLeft(), gutter.topRight());
            g.setColorAt(0.0, iconBack);
            g.setColorAt(1.0, background);
            painter->fillRect(gutter, g);
        } else {
            painter->fillRect(gutter, iconBack);
        }

        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->setPen(color.darker(120));
            const int y = r.center().y();
            // Restored before the early return so save() and restore() stay paired.
            painter->drawLine(r.left() + gutterWidth + 4, y, r.right() - 4, y);
            painter->restore();
            return;
        }

        const bool enabled = item->state & State_Enabled;
        // A disabled item is never drawn selected, even under the mouse.
        const bool selected = enabled && (item->state & State_Selected);
        if (selected) {
            QRect sel = r.adjusted(1, 1, -1, -1);
            if (gradient) {
                QLinearGradient g(sel.topLeft(), sel.bottomLeft());
                g.setColorAt(0.0, selectColor.lighter(140));
                g.setColorAt(1.0, selectColor);
                painter->fillRect(sel, g);
            } else {
                painter->fillRect(sel, selectColor);
            }
        }

        if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
            // The tick replaces the icon rather than sharing the gutter with it.
            const QRect box(r.left() + 4, r.center().y() - 7, 15, 15);
            painter->fillRect(box, checkedColor.lighter(170));
            painter->setPen(QPen(checkedColor, 2));
            painter->drawLine(box.left() + 3, box.center().y(), box.center().x(), box.bottom() - 3);
            painter->drawLine(box.center().x(), box.bottom() - 3, box.right() - 3, box.top() + 3);
        } else if (!item->icon.isNull()) {
            const int size = pixelMetric(PM_SmallIconSize, option, widget);
            // Centred in the gutter: a 16-pixel icon in the 24-pixel gutter starts 4 pixels in.
            const QRect iconRect(r.left() + (gutterWidth - size) / 2, r.center().y() - size / 2, size, size);
            item->icon.paint(painter, iconRect, Qt::AlignCenter,
                             enabled ? QIcon::Normal : QIcon::Disabled);
        }

        // Entries the user has no right to are greyed: the colour is chosen
        // here for every state, so the palette's own disabled colour (which
        // setColor() above all groups would overwrite) plays no part.
        const QColor ink = selected ? QColor(Qt::white) : enabled ? QColor(Qt::black) : disabledColor;
        QPalette pal = item->palette;
        pal.setColor(QPalette::Text, ink);
        QString text = item->text;
        QString shortcut;
        // Text after the first tab is the shortcut: "Save\tCtrl+S" draws "Save" left-aligned and
        // "Ctrl+S" right-aligned in the same rectangle.
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            shortcut = text.mid(tab + 1);
            text.truncate(tab);
        }
        const QRect textRect = r.adjusted(gutterWidth + 6, 0, -(gutterWidth + 4), 0);
        painter->setFont(item->font);
        drawItemText(painter, textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic | Qt::TextSingleLine,
                     pal, true, text, QPalette::Text);
        if (!shortcut.isEmpty())
            drawItemText(painter, textRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                         pal, true, shortcut, QPalette::Text);

        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
            QStyleOption arrow = *option;
            // A 10-pixel square 18 pixels from the right edge, inside the margin the text
            // rectangle leaves free, drawn in the item's text colour.
            arrow.rect = QRect(r.right() - gutterWidth + 6, r.center().y() - 5, 10, 10);
            arrow.palette.setColor(QPalette::ButtonText, ink);
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
        }
        painter->restore();
        return;
    }
    default:
        break;
    }
    // Every element not painted above, and any failed option cast, is drawn by the base style.
    QProxyStyle::drawControl(element, option, painter, widget);
}
