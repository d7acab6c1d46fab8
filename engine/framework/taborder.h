#pragma once

#include <QList>

class QWidget;

/// The tab sequence of the controls inside one container.
///
/// Saved layouts keep a control's place in that sequence (its `tag`); Qt keeps
/// one focus chain per window, so the container's sequence is read off that
/// chain and rebuilt with QWidget::setTabOrder when a control is placed.
namespace TabOrder {

/// The direct children of \a container that take the focus by Tab, in tab order.
QList<QWidget *> sequence(QWidget *container);
/// Puts \a widget (a direct child of \a container) at \a position of the
/// sequence; a position past the end puts it last.
void place(QWidget *container, QWidget *widget, int position);
/// The place of \a widget in the sequence, -1 when it has none.
int position(QWidget *container, QWidget *widget);

} // namespace TabOrder
