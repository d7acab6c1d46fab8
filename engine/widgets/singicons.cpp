/*
 * Supplies the data forms' tool-bar icons and the buttons and band that carry them. icon() asks
 * the desktop theme for the standard icon name themeName() gives a role, with a 16×16 pixmap from
 * drawn() as the fallback. toolButton() puts such an icon on a button with caption, tip and
 * accessible name, either directly or through a QAction it fills in. navigationButtons() adds the
 * four record-moving buttons, and toolBand() builds the framed strip and tool bar they go on.
 */
#include "widgets/singicons.h"

#include "widgets/datasetactions.h"

#include <QAction>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace SingIcons {

namespace {

const char *themeName(Role role)
{
    switch (role) {
    case First: return "go-first";
    case Prior: return "go-previous";
    case Next: return "go-next";
    case Last: return "go-last";
    case Insert: return "list-add";
    case Delete: return "edit-delete";
    case Edit: return "document-edit";
    case Post: return "document-save";
    case Cancel: return "edit-undo";
    case Refresh: return "view-refresh";
    case Print: return "document-print";
    case Help: return "help-about";
    case Exit: return "application-exit";
    case Approve: return "emblem-default";
    }
    // Reached only for a value outside the Role enum.
    return "";
}

// A filled triangle 7 wide and 10 high, from x to x+7 and rows 3 to 13 with its point on row 8;
// right points it to the right.
void triangle(QPainter &p, bool right, int x)
{
    QPainterPath path;
    if (right) {
        path.moveTo(x, 3);
        path.lineTo(x + 7, 8);
        path.lineTo(x, 13);
    } else {
        path.moveTo(x + 7, 3);
        path.lineTo(x, 8);
        path.lineTo(x + 7, 13);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(30, 90, 170));
}

QPixmap drawn(Role role)
{
    QPixmap pm(16, 16);
    // The transparent fill means only the drawn strokes show over the button.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(30, 90, 170), green(30, 140, 50), red(190, 40, 40), grey(80, 80, 80);
    switch (role) {
    case First:
        // A bar at x 3–4 and a left-pointing triangle from 6 to 13 together fill x 3 to 13.
        p.fillRect(3, 3, 2, 10, blue);
        triangle(p, false, 6);
        break;
    // Single triangles sit at 4–11 and 5–12, near the middle of the 16-pixel width.
    case Prior: triangle(p, false, 4); break;
    case Next: triangle(p, true, 5); break;
    case Last:
        // Last mirrors First: triangle 3–10, then the bar at 11–12.
        triangle(p, true, 3);
        p.fillRect(11, 3, 2, 10, blue);
        break;
    case Insert:
        // Two 3-pixel bars crossing at 7–9 make a plus; Delete keeps only the horizontal bar.
        p.fillRect(7, 2, 3, 12, green);
        p.fillRect(2, 7, 12, 3, green);
        break;
    case Delete:
        p.fillRect(2, 7, 12, 3, red);
        break;
    case Edit:
        p.setPen(QPen(grey, 2.5));
        p.drawLine(4, 12, 12, 4);
        p.setPen(QPen(QColor(200, 150, 40), 2.5));
        p.drawLine(11, 5, 13, 3);
        break;
    case Post:
        p.setPen(QPen(green, 2.5));
        p.drawLine(3, 8, 7, 12);
        p.drawLine(7, 12, 13, 4);
        break;
    case Cancel:
        p.setPen(QPen(red, 2.5));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case Refresh:
        p.setPen(QPen(green, 2));
        // Angles are in sixteenths of a degree: the arc starts at 30° and spans 280°, leaving an
        // 80° gap on the right, and the square sits at the arc's 30° end, top right.
        p.drawArc(QRect(3, 3, 10, 10), 30 * 16, 280 * 16);
        p.fillRect(10, 2, 4, 4, green);
        break;
    case Print:
        // A white sheet above a grey body, with a white output sheet in front of it.
        p.fillRect(4, 2, 8, 5, Qt::white);
        p.setPen(grey);
        p.drawRect(4, 2, 8, 5);
        p.fillRect(2, 7, 12, 5, grey);
        p.fillRect(4, 10, 8, 4, Qt::white);
        p.drawRect(4, 10, 8, 4);
        break;
    case Help:
        p.setPen(QPen(blue, 2));
        p.drawEllipse(QRect(2, 2, 12, 12));
        p.setFont(QFont(QStringLiteral("Sans"), 8, QFont::Bold));
        p.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case Exit:
        // A door outline with an arrow whose tip is at (14, 8), pointing out of it.
        p.setPen(QPen(grey, 1.5));
        p.drawRect(3, 2, 7, 12);
        p.setPen(QPen(red, 2));
        p.drawLine(8, 8, 14, 8);
        p.drawLine(12, 6, 14, 8);
        p.drawLine(12, 10, 14, 8);
        break;
    case Approve:
        // A seal with a tick: the document is approved.
        p.setPen(QPen(red, 1.5));
        p.drawEllipse(QRect(2, 2, 12, 12));
        p.setPen(QPen(red, 2));
        p.drawLine(5, 8, 7, 11);
        p.drawLine(7, 11, 11, 5);
        break;
    }
    return pm;
}

} // namespace

QIcon icon(Role role)
{
    // drawn() is evaluated on every call, even when the theme supplies the icon.
    return QIcon::fromTheme(QLatin1String(themeName(role)), QIcon(drawn(role)));
}

QToolButton *toolButton(QToolBar *bar, const QString &name, const QString &caption, const QString &hint, Role role,
                        QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    // With an action, the action holds text, tip and icon and the button shows them; the tip falls
    // back to the caption when the hint is empty.
    if (action) {
        action->setText(caption);
        action->setToolTip(hint.isEmpty() ? caption : hint);
        action->setIcon(icon(role));
        button->setDefaultAction(action);
    } else {
        button->setText(caption);
        button->setIcon(icon(role));
        if (!hint.isEmpty())
            button->setToolTip(hint);
    }
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(16, 16));
    button->setMinimumSize(49, 36);
    // The caption without its mnemonic and trailing blank is what a screen reader says.
    QString spoken = caption;
    spoken.remove(QLatin1Char('&'));
    button->setAccessibleName(spoken.trimmed().remove(QChar(0x3000)));
    bar->addWidget(button);
    return button;
}

QFrame *toolBand(QWidget *form, QToolBar **bar)
{
    auto *band = new QFrame(form);
    band->setObjectName(QStringLiteral("sing_tool"));
    band->setFrameShape(QFrame::StyledPanel);
    // The band's 49 leaves room for the bar's 41 plus 2 + 2 of margins.
    band->setMinimumHeight(49);
    auto *layout = new QVBoxLayout(band);
    layout->setContentsMargins(2, 2, 2, 2);
    *bar = new QToolBar(band);
    (*bar)->setObjectName(QStringLiteral("ToolBar1"));
    (*bar)->setMinimumHeight(41);
    layout->addWidget(*bar);
    return band;
}

NavigationButtons navigationButtons(QToolBar *bar, DatasetActions *actions)
{
    using A = DatasetActions;
    // The buttons join the bar in the order first, prior, next, last; each takes its action from
    // actions, which must not be null.
    return {toolButton(bar, QStringLiteral("firstrecord"), QStringLiteral("第一條"), QStringLiteral("First"), First,
                       actions->action(A::First)),
            toolButton(bar, QStringLiteral("lastrecord"), QStringLiteral("上一條"), QStringLiteral("Prior"), Prior,
                       actions->action(A::Prior)),
            toolButton(bar, QStringLiteral("nextrecord"), QStringLiteral("下一條"), QStringLiteral("Next"), Next,
                       actions->action(A::Next)),
            toolButton(bar, QStringLiteral("endrecord"), QStringLiteral("末條"), QStringLiteral("Last"), Last,
                       actions->action(A::Last))};
}

} // namespace SingIcons
