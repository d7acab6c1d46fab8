/*
 * Free functions that the data forms share instead of a base class. They copy the tool bar's
 * record moves into the form's named buttons and connect clicks and design-menu actions through
 * the guard error boundary. beforeChanges defers a loader until the first edit or insert on a
 * table or its pages. stamp writes the user and current time into a record. The design functions
 * turn on dragging, detach the focused control and save each box in turn.
 */
#include "forms/formparts.h"

#include "catalog/catalognames.h"
#include "dataset/dataset.h"
#include "framework/savesetform.h"
#include "framework/scrollbox.h"
#include "widgets/controlkind.h"
#include "widgets/singicons.h"
#include "window/guard.h"
#include "window/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace FormParts {

void takeMoves(QToolBar *bar, DatasetActions *actions, QToolButton *&first, QToolButton *&prior,
               QToolButton *&next, QToolButton *&last)
{
    // SingIcons builds the four buttons from the actions; this only copies them into the caller's
    // reference parameters.
    const SingIcons::NavigationButtons moves = SingIcons::navigationButtons(bar, actions);
    first = moves.first;
    prior = moves.prior;
    next = moves.next;
    last = moves.last;
}

void onClicks(QWidget *form, std::initializer_list<Click> clicks)
{
    // form is the context object of each connection, so the connections end when the form is
    // destroyed.
    for (const Click &click : clicks)
        QObject::connect(click.first, &QToolButton::clicked, form, guard(click.second));
}

void beforeChanges(Dataset &table, const QHash<QString, Dataset *> &pages, QObject *owner,
                   const std::function<void()> &load)
{
    // The QPointer makes the loader a no-op once owner is gone, even if a dataset outlives the
    // window and fires again.
    QPointer<QObject> guard(owner);
    const auto whileOwned = [guard, load] {
        if (guard)
            load();
    };
    // The table comes first, then the pages in QHash order, which is unspecified; nothing here
    // depends on that order.
    QList<Dataset *> all{&table};
    for (Dataset *page : pages)
        all << page;
    for (Dataset *d : std::as_const(all)) {
        // Both events on every dataset run the same loader, so it may run many times; load has to
        // guard itself, as FormulaRules does with its loaded flag.
        d->addHandler(Dataset::Event::BeforeEdit, whileOwned, owner);
        d->addHandler(Dataset::Event::BeforeInsert, whileOwned, owner);
    }
}

void stamp(Dataset *table, const QString &login)
{
    table->setValue(QString(Catalog::Business::sysuser), login);
    // The date is the local clock of this machine at the moment of the call.
    table->setValue(QString(Catalog::Business::sysdate), QDateTime::currentDateTime());
}

void connectDesignMenu(QWidget *form, QWidget *area, QMenu *menu, QAction *design, QAction *resize,
                       QAction *save, std::function<void()> onDesign, std::function<void()> onResize,
                       std::function<void()> onSave)
{
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens at the click point mapped from area's coordinates to screen coordinates.
    QObject::connect(area, &QWidget::customContextMenuRequested, form,
                     guard([area, menu](const QPoint &pos) { menu->popup(area->mapToGlobal(pos)); }));
    QObject::connect(design, &QAction::triggered, form, guard(std::move(onDesign)));
    QObject::connect(resize, &QAction::triggered, form, guard(std::move(onResize)));
    QObject::connect(save, &QAction::triggered, form, guard(std::move(onSave)));
}

void startDesign(const QList<ScrollBox *> &boxes, QAction *design, QAction *resize)
{
    for (ScrollBox *box : boxes)
        designform(box);
    // Resize becomes usable and design does not; nothing here turns design back on.
    resize->setEnabled(true);
    design->setEnabled(false);
}

void resizeFocused(QWidget *form, const QString &controlClass)
{
    QWidget *focused = QApplication::focusWidget();
    // A control can be resized only when something has the focus, that widget belongs to this form
    // and its kind is exactly controlClass. Otherwise the user gets a message and nothing is
    // detached.
    if (!focused || formOf(focused) != form || ControlKind::className(focused) != controlClass) {
        MessageBox::show(form, QStringLiteral("對不起,沒有選擇可以改變大小的控件"));
        return;
    }
    detachcontrol(focused);
}

bool saveDesign(const QString &caption, const QList<ScrollBox *> &boxes)
{
    for (ScrollBox *box : boxes) {
        // Boxes already saved before a failure stay saved; the later boxes are not tried.
        if (!saveformcontrol(caption, box))
            return false;
    }
    return true;
}

} // namespace FormParts
