#pragma once

class ScrollBox;
class QWidget;

/// Where typing goes when a record is opened for changes.
namespace EditFocus {

/// The first control of \a box, in its tab order, that takes typing now: an
/// enabled, visible edit or check box that is not read-only. Null when none.
QWidget *firstEditable(ScrollBox *box);
/// Gives the focus to firstEditable(\a box); false when there is none.
bool focusFirstEditable(ScrollBox *box);

} // namespace EditFocus
