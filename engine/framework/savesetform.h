#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class CaptionDictionary;
class Connection;
class DataSource;
class QWidget;
class ScrollBox;

/// The connection that holds the catalog (the data module's connection).
/// Throws DbError when there is none.
Connection &catalogConnection();

/// The form that \a widget belongs to (a data form inside the frame, not the
/// frame around it): names of generated controls are unique within it.
QWidget *formOf(QWidget *widget);

/// Names of the three controls a generator makes for a field.
struct FieldEditNaming
{
    std::function<QString(const QString &field)> label;
    std::function<QString(const QString &field)> edit;
    std::function<QString(const QString &field)> check;
};

/// Lays out a caption label and an editor for every field of the dataset
/// behind \a source in \a box, three pairs to a row in a page \a width pixels
/// wide: labels width div 7 wide and 24 high at the lefts 10,
/// (width - 10) div 3 + 10 and 2 * ((width - 10) div 3) + 10 and the tops
/// 10 + 34 * row; the editor right of its label, a check box 15 wide for a
/// boolean field, else an edit box (width - 20) div 3 - label width -
/// \a editShrink wide, its field aligned left. Captions come from \a captions
/// (registering unknown names). Everything comes out read-only.
/// Throws DbError when a name is no identifier or already used in the form.
void generatefieldedits(ScrollBox *box, DataSource *source, int width, int editShrink,
                        const FieldEditNaming &naming, CaptionDictionary &captions);

/// Re-creates the controls that the saved rows of \a formcaption hold for
/// \a box, bound to \a source, in ascending tag order (which rebuilds the tab
/// sequence). Rows of unknown class, and rows whose name is no identifier or
/// already used in the form, are skipped. Returns the rows skipped because
/// they name a field the dataset does not have ("name (field)"), for the
/// caller to report once.
QStringList loadformcontrol(const QString &formcaption, ScrollBox *box, DataSource *source);

/// Generates the controls of \a box from its data source's fields, laid out
/// in the box's own width; names: form name + the container name's last three
/// characters + field for labels, "E" + form + suffix + field for edit boxes,
/// "C" + suffix + form + field for check boxes.
void createfieldedit(ScrollBox *box, DataSource *source, const QString &formName, CaptionDictionary &captions);

/// Opens or locks the bound controls of \a box for typing; the stamp fields
/// sysuser and sysdate stay read-only, the program fills them.
void setBoundControlsWritable(ScrollBox *box, bool writable);

/// Design mode for \a box: its controls follow the mouse, and it takes in
/// controls dropped on it.
void designform(ScrollBox *box);

/// Writes one layout row per control of \a box under \a formcaption, all in
/// one transaction, and leaves design mode. False (design mode stays on,
/// nothing written) when the write fails.
bool saveformcontrol(const QString &formcaption, ScrollBox *box);

/// Detaches \a control from its container into a small floating window of
/// its own, in which it can be resized and from which it can be dragged back.
void detachcontrol(QWidget *control);

/// The container's controls' rows as saveformcontrol() would write them
/// (without writing), for tests and for the save itself.
struct LayoutRow;
QList<LayoutRow> layoutrows(const QString &formcaption, ScrollBox *box);
